import { describe, expect, it } from 'vitest';
import { ALREADY_EXISTS, NO_FRAME, saveFrameOperation, type FrameEnvironment } from './workspaceFrames';

/** A page with a frame of 3 bytes (or none) over files kept in a map; a file can appear under a write. */
function page({ frame = true, files = new Map<string, number>(), raceOn = '' } = {}) {
  const env: FrameEnvironment = {
    isDesktop: true,
    // The page's Blob has no arrayBuffer here; the frame only needs to give its bytes.
    capture: async () => (frame ? ({ arrayBuffer: async () => new Uint8Array([1, 2, 3]).buffer } as Blob) : null),
    time: () => 1.23456,
    files: {
      exists: async (path) => files.has(path),
      async createNew(path, bytes) {
        if (path === raceOn) files.set(path, 9);
        if (files.has(path)) throw new Error('File exists (os error 17)');
        files.set(path, bytes.length);
      },
      async replace(path, bytes) {
        files.set(path, bytes.length);
      },
    },
  };
  return { env, files };
}

describe('an assistant saving the preview frame', () => {
  it.each([
    ['a new file', {}, { overwrite: false }, { ok: true, data: { path: '/f/a.png', format: 'png', bytes: 3, timeSec: 1.235 } }, 3],
    ['over a file without overwrite', { files: new Map([['/f/a.png', 9]]) }, { overwrite: false }, { ok: false, message: ALREADY_EXISTS }, 9],
    ['over a file with overwrite', { files: new Map([['/f/a.png', 9]]) }, { overwrite: true }, { ok: true, data: { path: '/f/a.png', format: 'png', bytes: 3, timeSec: 1.235 } }, 3],
    ['when another writer makes the file first', { raceOn: '/f/a.png' }, { overwrite: false }, { ok: false, message: ALREADY_EXISTS }, 9],
    ['with nothing shown', { frame: false }, { overwrite: false }, { ok: false, message: NO_FRAME }, undefined],
  ])('%s', async (_name, setup, ask, answer, kept) => {
    const { env, files } = page(setup);
    expect(await saveFrameOperation({ path: '/f/a.png', format: 'png', ...ask }, env)).toEqual(answer);
    expect(files.get('/f/a.png')).toBe(kept);
  });

  it('answers outside the desktop application and when the look fails', async () => {
    const { env } = page();
    expect(await saveFrameOperation({ path: '/f/a.png', format: 'png', overwrite: false }, { ...env, isDesktop: false })).toEqual({
      ok: false,
      message: 'Saving a frame to an explicit path requires the desktop app.',
    });
    const failing = { ...env, files: { ...env.files, exists: () => Promise.reject(new Error('')) } };
    expect(await saveFrameOperation({ path: '/f/a.png', format: 'png', overwrite: false }, failing)).toEqual({ ok: false, message: 'The destination could not be checked.' });
  });
});
