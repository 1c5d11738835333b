// The start-up sweep of the work folder removes what transcription runs leave there and nothing
// that other parts of the application keep in the same folder.

import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it, vi } from 'vitest';

vi.mock('../project/store/files', async () => {
  const { readdirSync: list } = await import('node:fs');
  return {
    listFolder: async (path: string) =>
      list(path, { withFileTypes: true }).map((entry) => ({ name: entry.name, path: join(path, entry.name), isDirectory: entry.isDirectory(), isSymlink: false })),
  };
});

const { sweepTranscriptionScratch } = await import('./scratchSweep');

let work: string | undefined;
afterEach(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

it('removes the pieces, list, stitched sound and chunks of runs, and keeps every other file', async () => {
  work = mkdtempSync(join(tmpdir(), 'lq-sweep-'));
  const runs = [
    'talk.1.k3x9q0.kept.speech.wav',
    'talk.k3x9q0.kept.list.txt',
    'talk.k3x9q0.kept.speech.wav',
    'my interview.4.a0b1c2.kept.speech.opus',
    'my interview.zz99aa.chunk0.opus',
    'talk.k3x9q0.kept.speech.7hd2kq.chunk12.flac',
  ];
  const others = [
    'talk.wav',
    'talk.kept.speech.wav',
    'notes.k3x9q0.kept.speech.mp3',
    `speech-clean-${crypto.randomUUID()}.wav`,
    'clip.strip.1.jpg',
    'export.mp4.part',
  ];
  for (const name of [...runs, ...others]) writeFileSync(join(work, name), '');
  const folder = work;
  const removeFile = vi.fn(async (path: string) => rmSync(path));
  await sweepTranscriptionScratch({ ensureWorkDir: async () => folder, removeFile });
  expect(readdirSync(folder).sort()).toEqual([...others].sort());
});

it('never throws when the work folder cannot be listed', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await expect(sweepTranscriptionScratch({ ensureWorkDir: async () => Promise.reject(new Error('no cache')), removeFile: vi.fn() })).resolves.toBeUndefined();
  expect(warn).toHaveBeenCalledWith('[transcribe] scratch sweep failed', expect.any(Error));
  warn.mockRestore();
});
