// @vitest-environment jsdom
// What selecting a mark on the timeline picks: a text's entrance or exit selects the text and opens
// that part of its Animation tab; any other fade becomes the selected transition.

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { TEXT_SOURCE_ID, type LiftedClip } from '../../project/model/clips';
import { render, actAsync, type Rendered } from '../../testing/render';
import { lifted } from '../clip_ops/__fixtures__/timelineClips';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import { takeReveal } from './inspectorReveal';
import { useTransitionsController, type TransitionsController } from './useTransitionsController';

const text = { ...lifted('t1', 0, 4, 2, { fadeInSec: 0.5, fadeOutSec: 0.8 }), sourceId: TEXT_SOURCE_ID, in: 3600, out: 3604, text: { content: 'Hi', slideIn: 'up' } } as LiftedClip;
const picture = lifted('p1', 6, 4, 1, { fadeInSec: 1 });

let controller: TransitionsController;
let selection: readonly ClipLaneRef[];
let shown: Rendered | null = null;

function Probe({ clipSelection }: { clipSelection: readonly ClipLaneRef[] }) {
  controller = useTransitionsController({
    storyline: [],
    lifted: [text, picture],
    headGapSec: 0,
    sources: [{ id: 's9', info: { hasVideo: true } } as never],
    applyClips: () => undefined,
    showUndoable: () => undefined,
    showNotice: () => undefined,
    clipSelection,
    setClipSelection: (next) => {
      selection = next;
    },
  });
  return null;
}

beforeEach(async () => {
  selection = [{ clipId: 'p1', lane: 'video' }];
  takeReveal();
  shown = await render(<Probe clipSelection={[]} />);
});

afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const markOf = (clipId: string, kind: 'in' | 'out') => controller.lifted.find((m) => m.kind === kind && 'clipId' in m && m.clipId === clipId)!;

describe('selecting a mark', () => {
  it.each(['in', 'out'] as const)("selects the text for its %s edge and asks for that part of its animation", async (edge) => {
    const mark = markOf('t1', edge);
    expect(controller.textAnimationEdge(mark)).toBe(edge);
    await actAsync(() => controller.select(mark));
    expect(selection).toEqual([{ clipId: 't1', lane: null }]);
    expect(controller.selected).toBeNull();
    expect(takeReveal()).toEqual({ kind: 'animation', part: edge });
  });

  it("keeps a picture clip's fade as the selected transition and clears the clip selection", async () => {
    const mark = markOf('p1', 'in');
    expect(controller.textAnimationEdge(mark)).toBeUndefined();
    await actAsync(() => controller.select(mark));
    expect(selection).toEqual([]);
    expect(controller.selected?.key).toBe(mark.key);
    expect(takeReveal()).toBeNull();
  });
});
