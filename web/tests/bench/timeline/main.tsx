// The timeline pane alone in a page, over a workspace record made here: a storyline and two upper
// tracks of clips, or (the baseline) one clip as long as that whole timeline, so both timelines have
// the same size. The bench script drives it and reads the frame intervals it records.

import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import type { LiftedClip, ProjectClip } from '../../../src/project/model/clips';
import type { ProjectSource } from '../../../src/project/model/sources';
import { TimelinePane } from '../../../src/editor/timeline/TimelinePane';
import { WorkspaceContext } from '../../../src/editor/workspace/workspaceContext';
import { createPlayheadStore } from '../../../src/editor/workspace/playheadStore';
import { createTranscriptCutSignal } from '../../../src/editor/workspace/cutSignal';

const params = new URLSearchParams(location.search);
const count = Number(params.get('clips') ?? '0');
const CLIP = 3;
const LENGTH = Number(params.get('length') ?? '1200');

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/bench/talk.mp4',
  proxyPath: '/bench/talk.mp4',
  info: { duration: LENGTH, hasVideo: true, hasAudio: true, width: 1920, height: 1080 },
};
const piece = (n: number, from: number, length: number): ProjectClip => ({ id: `c${n}`, sourceId: 's1', in: from, out: from + length, transcript: null, mask: null, trimmedGaps: [] });
const clip = (n: number) => piece(n, (n * 7) % 50, CLIP);
// Two fifths on the storyline, the rest on two upper tracks at the same pace.
const storyline = Math.round(count * 0.4);
const clips = count > 0 ? Array.from({ length: storyline }, (_, i) => clip(i + 1)) : [piece(1, 0, LENGTH)];
const lifted: LiftedClip[] = Array.from({ length: count - storyline }, (_, i) => ({
  ...clip(storyline + i + 1),
  connectStartSec: Math.floor(i / 2) * CLIP * (storyline / Math.max(1, (count - storyline) / 2)),
  videoTrack: 1 + (i % 2),
}));

const workspace = {
  clips,
  liftedClips: lifted,
  headGapSec: 0,
  sources: [source],
  missingSourceIds: [],
  isDesktop: false,
  playhead: createPlayheadStore(),
  cutSignal: createTranscriptCutSignal(),
  clipSelection: [],
  setClipSelection: () => undefined,
  magneticTimeline: false,
  handleToggleMagneticTimeline: () => undefined,
  openGroupId: null,
  handleOpenGroup: () => undefined,
  setInspectorCollapsed: () => undefined,
  handleUndo: () => undefined,
  handleRedo: () => undefined,
  historyStatus: { pos: 0, stackLength: 1 },
  pendingSilenceOverlay: [],
  blipOverlay: [],
  // No length is being previewed: the previewed storyline is the storyline itself.
  freezePreviewClips: clips,
  durationPreviewLifted: lifted,
  selectedKeyframes: [],
  handleSelectKeyframes: () => undefined,
};

const root = createRoot(document.getElementById('root')!);
flushSync(() =>
  root.render(
    <WorkspaceContext.Provider value={workspace}>
      <TimelinePane active />
    </WorkspaceContext.Provider>,
  ),
);

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** Intervals between frames while each frame takes one step; the first frame after a step counts. */
async function frames(steps: number, step: (i: number) => void): Promise<number[]> {
  const intervals: number[] = [];
  let last = await nextFrame();
  for (let i = 0; i < steps; i += 1) {
    step(i);
    const now = await nextFrame();
    intervals.push(now - last);
    last = now;
  }
  return intervals;
}

/** A zoom paints its cards until it has rested; each series starts from the timeline at rest. */
async function rest() {
  await new Promise((resolve) => setTimeout(resolve, 400));
  await nextFrame();
}

// The fit's own frame and the two after it, where what it puts off lands.
const FIT_FRAMES = 3;

const scroller = () => document.getElementById('waveform-track')!;
const button = (label: string) => document.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;

Object.assign(window, {
  benchReady: true,
  async benchScroll(steps: number) {
    // Zoomed in far enough that the content is many viewports wide.
    // One step a frame: each step starts from the zoom the last one rendered.
    for (let i = 0; i < 12 && !button('timeline.zoomIn').disabled; i += 1) {
      button('timeline.zoomIn').click();
      await nextFrame();
    }
    await rest();
    const element = scroller();
    const span = Math.max(1, element.scrollWidth - element.clientWidth);
    return frames(steps, (i) => {
      element.scrollLeft = ((i * 173) % span);
    });
  },
  /** The frames of a fit from where the scroll left the view, then the zoom steps from the fit at rest. */
  async benchZoom(steps: number) {
    const fit = await frames(FIT_FRAMES, (i) => {
      if (i === 0) button('timeline.fit').click();
    });
    await rest();
    const zoom = await frames(steps, (i) => {
      const which = Math.floor(i / 10) % 2 === 0 ? 'timeline.zoomIn' : 'timeline.zoomOut';
      const b = button(which);
      if (!b.disabled) b.click();
    });
    return { fit, zoom };
  },
  mountedCards: () => document.querySelectorAll('.timelineClipCard').length,
});
