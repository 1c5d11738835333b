import { describe, expect, it } from 'vitest';
import { emptyDocument, type ProjectDocument } from './document';
import { listSummaryOf, projectKind, stillSourceOf } from './listSummary';
import { newProjectFile } from './projectFile';
import type { ProjectSource } from './sources';

const source = (id: string, info: Partial<ProjectSource['info']>): ProjectSource => ({
  id,
  sourcePath: `/m/${id}`,
  proxyPath: `/m/${id}`,
  info: { duration: 4, hasVideo: false, ...info },
});

const documentWith = (sources: ProjectSource[], clipSources: string[] = []): ProjectDocument =>
  ({
    ...emptyDocument(),
    sources,
    clips: clipSources.map((sourceId, i) => ({ id: `c${i}`, sourceId, in: 0, out: 2 })),
  }) as ProjectDocument;

describe('list summaries', () => {
  it('shows a picture source that no clip uses as the still', () => {
    const doc = documentWith([source('voice', { hasAudio: true }), source('logo', { hasVideo: true, isImage: true })], ['voice']);
    expect(stillSourceOf(doc)?.id).toBe('logo');
    expect(projectKind(doc)).toBe('image');
  });

  it('prefers the source of the first clip with a picture', () => {
    const doc = documentWith([source('a', { hasVideo: true }), source('b', { hasVideo: true })], ['b', 'a']);
    expect(stillSourceOf(doc)?.id).toBe('b');
  });

  it.each([
    [[source('a', { hasAudio: true })], [], 'audio'],
    [[], [], 'empty'],
    [[source('v', { hasVideo: true, hasAudio: true })], [], 'video'],
  ] as const)('kind of %j with clips %j is %s', (sources, clips, kind) => {
    expect(projectKind(documentWith([...sources], [...clips]))).toBe(kind);
  });

  it('keeps a summary a project already carries', () => {
    const summary = { durationSec: 9, kind: 'audio', stillSource: null };
    const project = { ...newProjectFile('p', 'P', emptyDocument(), 0), listSummary: summary };
    expect(listSummaryOf(project)).toBe(summary);
  });
});
