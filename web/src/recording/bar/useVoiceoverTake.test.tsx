// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { createElement } from 'react';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { render, type Rendered } from '../../testing/render';
import { defaultRecorderPrefs, type RecorderPrefs } from '../recorderPrefs';
import type { RecorderToolbarRequest } from '../toolbarRequest';
import { useVoiceoverTake, type VoiceoverTake } from './useVoiceoverTake';

let core: FakeCore | undefined;
const rendered: Rendered[] = [];
afterEach(async () => {
  for (const view of rendered.splice(0)) await view.unmount();
  core?.uninstall();
  core = undefined;
});

/** The recorder window, with a main window that answers every take command with the placement 40. */
function recorderWindow(): unknown[] {
  core = installFakeCore({ label: 'recorder' });
  const heard: unknown[] = [];
  core.handle('event:emit_to', (args) => {
    const payload = args.payload as { id: string; command: unknown };
    heard.push(payload.command);
    core!.emitEvent('audio-take-reply', { id: payload.id, atSec: 40 }, 'recorder');
    return null;
  });
  return heard;
}

async function takeOf(request: RecorderToolbarRequest | null, prefs: Partial<RecorderPrefs>, desktop: boolean): Promise<VoiceoverTake> {
  let take: VoiceoverTake | undefined;
  const Probe = () => {
    take = useVoiceoverTake(request, { ...defaultRecorderPrefs(), ...prefs }, desktop);
    return null;
  };
  rendered.push(await render(createElement(Probe)));
  return take!;
}

const sound = (timeline: boolean): RecorderToolbarRequest => ({ camera: false, audio: true, mic: true, timeline, at: 0 });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the recorder bar's side of a voiceover", () => {
  it('tells the main window of a take from the timeline: prepared, its file, started and one end', async () => {
    const heard = recorderWindow();
    const take = await takeOf(sound(true), { audioAddToTimeline: true, audioPlayTimeline: true, audioHearTimeline: false }, false);
    expect(take.options).toEqual({ addToTimeline: true, playTimeline: true, hearTimeline: false, hasTimeline: true });
    await take.prepare();
    await take.register('/v/Voiceover.m4a');
    take.started();
    take.ended(true);
    take.ended(false);
    await settle();
    expect(heard).toEqual([
      { action: 'prepare', addToTimeline: true, playTimeline: true, hearTimeline: false },
      { action: 'register', path: '/v/Voiceover.m4a' },
      { action: 'started' },
      { action: 'ended', kept: true },
    ]);
  });

  it('never plays the timeline along while computer sound is recorded', async () => {
    const heard = recorderWindow();
    await (await takeOf(sound(true), { audioPlayTimeline: true }, true)).prepare();
    expect(heard).toEqual([expect.objectContaining({ action: 'prepare', playTimeline: false })]);
  });

  it.each<[string, RecorderToolbarRequest | null]>([
    ['a sound take without an open timeline', sound(false)],
    ['a bar opened for the screen', { camera: true, audio: false, mic: true, timeline: true, at: 0 }],
    ['a bar opened without a request', null],
  ])('says nothing for %s', async (_name, request) => {
    const heard = recorderWindow();
    const take = await takeOf(request, {}, false);
    await take.prepare();
    await take.register('/v/a.m4a');
    take.started();
    take.ended(true);
    await settle();
    expect([take.tied, take.options, heard]).toEqual([false, undefined, []]);
  });
});
