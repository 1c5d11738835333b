import { describe, expect, it } from 'vitest';
import { emptyDocument } from '../project/model/document';
import { newProjectFile, type ProjectFile } from '../project/model/projectFile';
import { emptyFolders, type ProjectFolders } from '../project/store/projectFolders';
import { chooseSort, DEFAULT_SORT, folderCards, renameTarget, runBulk, visibleProjects } from './homeModel';

const project = (id: string, name: string, updatedAt: number, durationSec?: number): ProjectFile => ({
  ...newProjectFile(id, name, emptyDocument(), 0),
  updatedAt,
  ...(durationSec === undefined ? {} : { listSummary: { durationSec, kind: 'video', stillSource: null } }),
});

describe('what the home shows', () => {
  const projects = [
    project('a', 'Alpha', 5, 30),
    project('b', 'beta', 9, 10),
    project('c', 'Gamma', 1),
    project('d', 'Delta', 3),
    project('e', 'Echo', 7),
  ];
  const folders: ProjectFolders = {
    version: 1,
    folders: [{ id: 'A', name: 'Folder A' }],
    assignments: { c: 'A', d: 'A', e: 'A' },
  };

  it('counts 2 at the top level beside folder A with its 3 projects', () => {
    expect(visibleProjects(projects, folders, null, '', DEFAULT_SORT).map((p) => p.id)).toEqual(['b', 'a']);
    expect(folderCards(projects, folders, '')).toEqual([{ id: 'A', name: 'Folder A', count: 3 }]);
    expect(visibleProjects(projects, folders, 'A', '', DEFAULT_SORT).map((p) => p.id)).toEqual(['e', 'd', 'c']);
  });

  it('searches by a trimmed, case-blind part of the name and sorts by each key', () => {
    const top = emptyFolders();
    expect(visibleProjects(projects, top, null, '  TA ', DEFAULT_SORT).map((p) => p.name)).toEqual(['beta', 'Delta']);
    const byName = chooseSort(DEFAULT_SORT, 'name');
    expect(byName).toEqual({ key: 'name', direction: 'asc' });
    expect(visibleProjects(projects, top, null, '', byName).map((p) => p.id)).toEqual(['a', 'b', 'd', 'e', 'c']);
    expect(chooseSort(byName, 'name')).toEqual({ key: 'name', direction: 'desc' });
    const byDuration = chooseSort(byName, 'duration');
    // Unknown durations count as 0; ties newest first.
    expect(visibleProjects(projects, top, null, '', byDuration).map((p) => p.id)).toEqual(['a', 'b', 'e', 'd', 'c']);
  });
});

describe('renaming from the home', () => {
  const intro = project('x', 'intro', 1);
  const talk = project('t', 'Talk', 2);

  it.each([
    ['Intro', 'Intro 2'],
    ['  New name  ', 'New name'],
    ['   ', undefined],
    ['Talk', undefined],
    ['i'.repeat(130), 'i'.repeat(120)],
  ])('%s becomes %s', (text, expected) => {
    expect(renameTarget(talk, text, [intro, talk])).toBe(expected);
  });

  it('cuts the base so that a numbered name stays within 120 characters', () => {
    const long = project('l', 'n'.repeat(120), 1);
    expect(renameTarget(talk, 'N'.repeat(125), [long, talk])).toBe(`${'N'.repeat(118)} 2`);
  });

  // 'a' and 59 clapperboards (two UTF-16 units each) and 'b' fill the 120 exactly.
  it('never cuts a character in half to make room for the number', () => {
    const name = `a${'🎬'.repeat(59)}b`;
    const named = renameTarget(talk, name, [project('o', name, 1), talk]);
    expect(named).toBe(`a${'🎬'.repeat(58)} 2`);
    expect(renameTarget(talk, `x${'🎬'.repeat(60)}`, [intro, talk])).toBe(`x${'🎬'.repeat(59)}`);
  });
});

describe('bulk actions', () => {
  it('runs project by project and keeps the failed ones in selection order', async () => {
    const ran: string[] = [];
    const outcome = await runBulk(['1', '2', '3', '4', '5'], async (id) => {
      ran.push(id);
      if (id === '2' || id === '4') throw new Error('locked');
    });
    expect(ran).toEqual(['1', '2', '3', '4', '5']);
    expect(outcome).toEqual({ done: ['1', '3', '5'], failed: ['2', '4'] });
  });
});
