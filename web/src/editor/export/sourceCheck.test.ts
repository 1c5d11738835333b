// Which source files an export refuses before it renders: the first file a clip reads that is no
// longer there.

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

/** Files as they are now: a size for each path there. */
const filesNow = (files: Record<string, number>): FileFacts => ({ size: async (path) => files[path] });

describe('the sources an export checks', () => {
  it.each([
    ['a file that has gone', [video('a', '/m/a.mp4')], {}, { kind: 'missing', source: { id: 'a' } }],
    ['a file that is there', [video('a', '/m/a.mp4')], { '/m/a.mp4': 1000 }, undefined],
    ['a colour, drawn rather than read', [video('a', '', { solidColor: '#ff0000' })], {}, undefined],
    ['a source no clip uses', [video('u', '/m/gone.mp4'), video('a', '/m/a.mp4')], { '/m/a.mp4': 1000 }, undefined],
    ['the first file gone, a later one left', [video('a', '/m/a.mp4'), video('b', '/m/b.mp4', {}, { hasVideo: false })], {}, { kind: 'missing', source: { id: 'a' } }],
  ] as const)('%s', async (_, sources, files, problem) => {
    const used = new Set(sources.map((s) => s.id).filter((id) => id !== 'u'));
    const found = await sourceProblem(sources, used, filesNow(files));
    if (problem === undefined) expect(found).toBeUndefined();
    else expect(found).toMatchObject(problem);
  });
});
