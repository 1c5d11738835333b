// Switching a clip between its processed and its original picture or sound: what is refused, what
// already holds (no step), and a change that lands as one step or is reported as not committed.

import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { AudioEnhanceJobs } from '../audio_enhance/enhanceJobs';
import { BackgroundJobs } from '../background_removal/backgroundJobs';
import { processingOperation, type ProcessingInputs } from './workspaceProcessing';

const video: ProjectSource = { id: 's1', sourcePath: '/media/walk.mp4', info: { duration: 4, hasVideo: true, hasAudio: true, width: 320, height: 180 } } as ProjectSource;
const cutout = { version: 1, path: '/data/projects/cutouts/cutout-1.webm', width: 320, height: 180 };
const enhanced = { version: 1, path: '/data/projects/enhanced-audio/speech-1.wav' };

function workspace(clip: Partial<ProjectClip>, options: { files?: string[]; landing?: boolean; busy?: boolean } = {}) {
  const world = { clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 4, ...clip } as ProjectClip], steps: 0 };
  const land = (change: (c: ProjectClip) => ProjectClip) => {
    if (options.landing === false) return;
    world.clips = world.clips.map(change);
    world.steps += 1;
  };
  const host = { inDesktopApp: false, clips: () => world.clips };
  const inputs: ProcessingInputs = {
    inDesktopApp: true,
    clips: () => world.clips,
    sources: () => [video],
    busy: () => options.busy ?? false,
    background: new BackgroundJobs({ ...host, notify: () => undefined }),
    enhance: new AudioEnhanceJobs({ ...host, sources: () => [video], editsAvailable: () => true, setEnhancement: () => undefined, historyEntry: () => world.steps }),
    setBackground: (_, record) => land((c) => ({ ...c, backgroundRemoval: record ?? undefined })),
    setEnhancement: (_, record) => land((c) => ({ ...c, audioEnhancement: record })),
    historyEntry: () => world.steps,
    fileExists: async (path) => (options.files ?? [cutout.path, enhanced.path]).includes(path),
  };
  return { world, run: (operation: string, args: Record<string, unknown>) => processingOperation(operation, { clipId: 'c1', ...args }, inputs) };
}

describe('processing bypass', () => {
  it.each([
    ['no cut-out', {}, {}, true, { ok: false, message: 'This clip has no valid video background-removal result.' }, 0],
    ['a cut-out of a clip with its picture off', { backgroundRemoval: cutout, videoEnabled: false }, {}, true, { ok: false, message: 'This clip has no valid video background-removal result.' }, 0],
    ['a busy editor', { backgroundRemoval: cutout }, { busy: true }, true, { ok: false, message: 'Background-removal edits are unavailable.' }, 0],
    ['the original already shown', { backgroundRemoval: { ...cutout, bypassed: true } }, {}, true, { ok: true, message: 'The original picture is already active.' }, 0],
    ['the cut-out already shown', { backgroundRemoval: cutout }, {}, false, { ok: true, message: 'The background-removed picture is already active.' }, 0],
    ['a cut-out whose file is gone', { backgroundRemoval: { ...cutout, bypassed: true } }, { files: [] }, false, { ok: false, message: 'The background-removed video is missing.' }, 0],
    ['the original chosen', { backgroundRemoval: cutout }, {}, true, { ok: true, data: { bypassed: true } }, 1],
    ['the cut-out chosen again', { backgroundRemoval: { ...cutout, bypassed: true } }, {}, false, { ok: true, data: { bypassed: false } }, 1],
  ])('background removal with %s', async (_, clip, options, bypassed, reply, steps) => {
    const { world, run } = workspace(clip as Partial<ProjectClip>, options);
    expect(await run('processing.background.bypass', { bypassed })).toEqual(reply);
    expect(world.steps).toBe(steps);
  });

  it('reports a background bypass that never reached the history', async () => {
    const { run } = workspace({ backgroundRemoval: cutout }, { landing: false });
    expect(await run('processing.background.bypass', { bypassed: true })).toEqual({ ok: false, message: 'The original picture could not be restored.' });
  }, 10_000);

  it.each([
    ['no enhancement', {}, true, { ok: false, message: 'This clip has no processed audio to bypass.' }, 0],
    ['the state it is already in', { audioEnhancement: enhanced }, false, { ok: true, data: { bypassed: false } }, 0],
    ['the original sound chosen', { audioEnhancement: enhanced }, true, { ok: true, data: { bypassed: true } }, 1],
  ])('speech enhancement with %s', async (_, clip, bypassed, reply, steps) => {
    const { world, run } = workspace(clip as Partial<ProjectClip>);
    expect(await run('processing.audio.bypass', { bypassed })).toEqual(reply);
    expect(world.steps).toBe(steps);
    if (steps > 0) expect(await run('processing.audio.status', {})).toEqual({ ok: true, data: { job: null, enhancement: { strength: 100, bypassed: true, active: false, ready: true } } });
  });
});
