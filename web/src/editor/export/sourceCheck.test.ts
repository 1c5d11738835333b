// Which source files an export refuses before it renders, from what the project knows of each
// (its size and length) and what the file is now; the lengths are probed only for files whose
// size changed.

import { describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import { sourceProblem, type FileFacts } from './sourceCheck';

const video = (id: string, sourcePath: string, more: Partial<ProjectSource> = {}, info: Partial<ProjectSource['info']> = {}): ProjectSource => ({
  id,
  sourcePath,
  proxyPath: sourcePath,
  info: { duration: 10, hasVideo: true, hasAudio: true, sizeBytes: 1000, ...info },
  ...more,
});

/** Files as they are now: a size and a length for each path there, a probe that fails on "broken". */
function filesNow(files: Record<string, { size: number; length: number }>) {
  const asked: string[] = [];
  const facts: FileFacts = {
    size: async (path) => files[path]?.size,
    length: async (path) => {
      asked.push(path);
      if (path.endsWith('broken.mp4')) throw new Error('Invalid data found when processing input');
      return files[path]!.length;
    },
  };
  return { facts, asked };
}

describe('the sources an export checks', () => {
  it.each([
    ['a file that has gone', [video('a', '/m/a.mp4')], {}, { kind: 'missing', source: { id: 'a' } }, []],
    ['a file of the size the project read, unprobed', [video('a', '/m/a.mp4')], { '/m/a.mp4': { size: 1000, length: 4 } }, undefined, []],
    ['a file of another size but the same length', [video('a', '/m/a.mp4')], { '/m/a.mp4': { size: 900, length: 10.1 } }, undefined, ['/m/a.mp4']],
    ['a file of another size and length', [video('a', '/m/a.mp4')], { '/m/a.mp4': { size: 400, length: 4 } }, { kind: 'changed', source: { id: 'a' }, length: 4 }, ['/m/a.mp4']],
    ['a changed file that no longer probes', [video('a', '/m/broken.mp4')], { '/m/broken.mp4': { size: 3, length: 0 } }, { kind: 'unreadable', source: { id: 'a' } }, ['/m/broken.mp4']],
    // Projects saved before sizes were kept, and pictures, have nothing to hold a length against.
    ['a file whose size the project never read', [video('a', '/m/a.mp4', {}, { sizeBytes: undefined })], { '/m/a.mp4': { size: 400, length: 4 } }, undefined, []],
    ['a picture of another size', [video('a', '/m/a.png', {}, { isImage: true })], { '/m/a.png': { size: 400, length: 5 } }, undefined, []],
    ['a colour, drawn rather than read', [video('a', '', { solidColor: '#ff0000' })], {}, undefined, []],
    ['a source no clip uses', [video('u', '/m/gone.mp4'), video('a', '/m/a.mp4')], { '/m/a.mp4': { size: 1000, length: 10 } }, undefined, []],
    [
      "a file's extra sound stream, read with the file once",
      [video('a', '/m/a.mp4'), video('a-audio-2', '/m/a.mp4', { audioStreamOf: 'a' }, { hasVideo: false })],
      { '/m/a.mp4': { size: 400, length: 10 } },
      undefined,
      ['/m/a.mp4'],
    ],
    [
      'the first bad file in the project, a later one left',
      [video('a', '/m/a.mp4'), video('b', '/m/b.mp4', {}, { hasVideo: false })],
      { '/m/a.mp4': { size: 400, length: 4 } },
      { kind: 'changed', source: { id: 'a' } },
      ['/m/a.mp4'],
    ],
  ] as const)('%s', async (_, sources, files, problem, probed) => {
    const { facts, asked } = filesNow(files);
    const used = new Set(sources.map((s) => s.id).filter((id) => id !== 'u'));
    const found = await sourceProblem(sources, used, facts);
    if (problem === undefined) expect(found).toBeUndefined();
    else expect(found).toMatchObject(problem);
    expect(asked).toEqual(probed);
  });
});
