// @vitest-environment jsdom
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../core/testing';
import type { ImportOptions } from '../../media/mediaImport';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { getAudioRecordingTarget, type AudioRecordingTarget } from '../../recording/voiceover/audioRecordingTarget';
import { actAsync, render, type Rendered } from '../../testing/render';
import type { ClipEdit } from './history';
import { createPlayheadStore } from './playheadStore';
import { useVoiceoverTarget, type BrowserTakeInputs } from './useVoiceoverTarget';

// The length the browser reads from a take's file; 0 stands for a file it cannot read.
let probed = 0;
vi.mock('../../recording/browser/browserAudio', async (original) => ({
  ...(await original<typeof import('../../recording/browser/browserAudio')>()),
  probeAudioDuration: () => Promise.resolve(probed),
}));

const storyClip = (id: string, out: number): ProjectClip => ({ id, sourceId: 's1', in: 0, out, transcript: null, mask: null, trimmedGaps: [] });
const soundClip = (id: string, at: number, length: number, track: number): LiftedClip =>
  ({ ...storyClip(id, length), linked: false, videoEnabled: false, audioTrack: track, connectStartSec: at, videoTrack: 1 }) as LiftedClip;

interface World {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  files: File[];
  fallbacks: (number | undefined)[];
  notices: string[];
  errors: string[];
  selected: unknown[];
  firstClips: string[];
  busy: boolean;
  refuseImport: boolean;
}

let world: World;
let shown: Rendered | null = null;

function Editor({ initial }: { initial: { clips: ProjectClip[]; lifted: LiftedClip[] } }) {
  const [sources, setSources] = useState<ProjectSource[]>([]);
  const [tip, setTip] = useState({ clips: initial.clips, liftedClips: initial.lifted, headGapSec: 0 });
  const tipRef = { current: tip };
  world.clips = tip.clips;
  world.lifted = tip.liftedClips;
  const browser: BrowserTakeInputs = {
    busy: () => world.busy,
    adding: () => false,
    addFiles: async (files: readonly File[], options: ImportOptions) => {
      world.files.push(...files);
      world.fallbacks.push(options.fallbackDuration);
      if (world.refuseImport) return [];
      const source = { id: `s${sources.length + 2}`, sourcePath: files[0]!.name, proxyPath: '', info: { duration: options.fallbackDuration } } as ProjectSource;
      options.onAdded?.([source]);
      // The project takes the source in a render later, as the editor's import does.
      setTimeout(() => setSources((list) => [...list, source]), 0);
      return [source.id];
    },
    insertFirstClip: (sourceId) => {
      world.firstClips.push(sourceId);
      return true;
    },
    texts: {
      busy: 'busy',
      adding: 'adding',
      noDuration: 'no duration',
      addedToTimeline: 'added to the timeline',
      cannotAdd: 'cannot add',
      addedTo: (track) => `added to track ${track}`,
    },
  };
  useVoiceoverTarget({
    playhead: createPlayheadStore(0),
    tip: tipRef,
    sources,
    applyClips: (edit: ClipEdit) => setTip((now) => ({ ...now, clips: edit.clips, liftedClips: edit.lifted ?? now.liftedClips })),
    canvas: () => ({ width: 1920, height: 1080 }),
    setClipSelection: (entries) => world.selected.push(...entries),
    importMediaPaths: () => Promise.resolve([]),
    notify: (text) => world.notices.push(text),
    showError: (text) => world.errors.push(text),
    addedText: 'added at the playhead',
    browser,
  });
  return null;
}

async function mount(clips: ProjectClip[], lifted: LiftedClip[]) {
  shown = await render(<Editor initial={{ clips, lifted }} />);
  return getAudioRecordingTarget()!;
}

/** Saves outside act() so the project can take the source in while the save waits for it. */
async function save(target: AudioRecordingTarget, type: string, placement: number | null, seconds: number): Promise<boolean> {
  let answer: boolean | undefined;
  void target.saveBrowserTake(sound(), type, placement, seconds).then((saved) => (answer = saved));
  for (let turn = 0; turn < 50 && answer === undefined; turn += 1) await actAsync(() => new Promise((resolve) => setTimeout(resolve, 2)));
  return answer!;
}

const sound = () => new Blob(['take'], { type: 'audio/webm' });

beforeEach(() => {
  installFakeCore({ label: 'main' });
  probed = 0;
  world = { clips: [], lifted: [], files: [], fallbacks: [], notices: [], errors: [], selected: [], firstClips: [], busy: false, refuseImport: false };
});

afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

describe('a take recorded by the page', () => {
  it('lands at its placement on a free audio track, keeping the clips there, and says which track', async () => {
    probed = 4.2;
    const target = await mount([storyClip('c1', 60)], [soundClip('c2', 0, 30, 0), soundClip('c3', 12, 3, 1)]);
    const saved = await save(target, 'audio/webm;codecs=opus', 10, 5);
    expect(saved).toBe(true);
    expect(world.files[0]!.name).toMatch(/^voiceover-\d{8}-\d{6}-[a-z0-9]{1,6}\.webm$/);
    expect(world.fallbacks).toEqual([4.2]);
    const take = world.lifted.find((c) => c.sourceId === 's2')!;
    expect(take).toMatchObject({ in: 0, out: 4.2, connectStartSec: 10, videoEnabled: false, linked: false });
    expect(world.lifted.filter((c) => c.sourceId === 's1').map((c) => [c.id, c.connectStartSec])).toEqual([
      ['c2', 0],
      ['c3', 12],
    ]);
    expect(world.selected).toEqual([{ clipId: take.id, lane: 'audio' }]);
    expect(world.notices).toEqual(['added to track 2']);
  });

  it('uses the recorded seconds when the file does not tell its length', async () => {
    const target = await mount([storyClip('c1', 60)], []);
    await save(target, 'audio/mp4', 3, 2.5);
    expect(world.files[0]!.name.endsWith('.mp4')).toBe(true);
    expect(world.lifted[0]).toMatchObject({ out: 2.5, connectStartSec: 3 });
  });

  it('puts the first clip on an empty timeline through the storyline', async () => {
    probed = 2;
    const target = await mount([], []);
    const saved = await save(target, 'audio/webm', 0, 2);
    expect([saved, world.firstClips, world.notices]).toEqual([true, ['s2'], ['added to the timeline']]);
  });

  it('adds a take without a placement to the media only', async () => {
    probed = 2;
    const target = await mount([storyClip('c1', 60)], []);
    const saved = await save(target, 'audio/webm', null, 2);
    expect([saved, world.files.length, world.lifted.length, world.notices]).toEqual([true, 1, 0, []]);
  });

  it.each([
    ['the project is busy', { busy: true, refuseImport: false }, 1, 'busy', 0],
    ['the take has no length', { busy: false, refuseImport: false }, 0, 'no duration', 0],
    ['the import refuses the file', { busy: false, refuseImport: true }, 1, null, 1],
  ])('answers false when %s', async (_name, setup, recorded, error, imported) => {
    world.busy = setup.busy;
    world.refuseImport = setup.refuseImport;
    const target = await mount([storyClip('c1', 60)], []);
    const saved = await save(target, 'audio/webm', 5, recorded);
    expect(saved).toBe(false);
    expect(world.errors).toEqual(error === null ? [] : [error]);
    expect(world.files.length).toBe(imported);
    expect(world.lifted).toEqual([]);
  });
});
