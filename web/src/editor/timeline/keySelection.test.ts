import { describe, expect, it } from 'vitest';
import { clipEdgeFrom, clipEdgeSpan, frameAt, hasClipEdgeFrom, keyframeFrom, neighbourClip, playheadSideSelection } from './keySelection';
import type { ClipLaneRef, TimelineClipRange } from '../clip_ops/timelineModel';

/** "id@start-end[/v<track>][/unlinked][/a<offset>]" cards; unlinked ones carry their sound on audio track 0. */
function ranges(line: string): TimelineClipRange[] {
  return line.split(' ').map((token) => {
    const [head, ...flags] = token.split('/');
    const [clipId, span] = head!.split('@');
    const [start, end] = span!.split('-').map(Number);
    const track = Number(flags.find((f) => f.startsWith('v'))?.slice(1) ?? 0);
    const offset = Number(flags.find((f) => f.startsWith('a'))?.slice(1) ?? 0);
    return {
      clipId: clipId!,
      sourceId: clipId === 'p' ? 's25' : 's1',
      sourceIn: 0,
      sourceOut: end! - start!,
      start: start!,
      end: end!,
      linked: !flags.includes('unlinked'),
      videoEnabled: true,
      audioEnabled: true,
      audioOffset: offset,
      videoTrack: track,
      audioTrack: 0,
      lifted: track > 0,
      rate: 1,
    };
  });
}

const line = 'c1@0-2 c2@2-4 c3@5-7 u1@1-3/v1';
const ref = (clipId: string, lane: ClipLaneRef['lane'] = null): ClipLaneRef => ({ clipId, lane });

describe('neighbourClip', () => {
  it.each([
    ['next after the last selected on its track', line, [ref('c1'), ref('c2')], 1, 0, ref('c3')],
    ['previous before the first selected', line, [ref('c2'), ref('c3')], -1, 0, ref('c1')],
    ['nothing after the last clip of a track', line, [ref('c3')], 1, 0, null],
    ['nothing beside the only clip of an upper track', line, [ref('u1')], -1, 0, null],
    ['without a selection, the clip under the playhead', line, [], 1, 3.5, ref('c2')],
    ['without a selection in a gap, the nearest after it', line, [], 1, 4.5, ref('c3')],
    ['without a selection in a gap, the nearest before it', line, [], -1, 4.5, ref('c2')],
    ['the sound lane of an unlinked clip walks the audio row', 'c1@0-2/unlinked c2@2-4/unlinked/a0.5', [ref('c1', 'audio')], 1, 0, ref('c2', 'audio')],
  ])('%s', (_, cards, selection, direction, time, expected) => {
    expect(neighbourClip(ranges(cards), selection, direction as 1 | -1, time)).toEqual(expected);
  });
});

describe('playhead keys', () => {
  it('selects the clips wholly on one side of the playhead', () => {
    expect(playheadSideSelection(ranges(line), 2, 'after').map((e) => e.clipId)).toEqual(['c2', 'c3']);
    expect(playheadSideSelection(ranges(line), 4, 'before').map((e) => e.clipId)).toEqual(['c1', 'c2', 'u1']);
  });

  it.each([
    ['next edge from inside a clip, upper tracks included', 1.5, 1, 2],
    ['previous edge from a gap', 4.5, -1, 4],
    ['none past the last edge', 7, 1, null],
    ['none before the first', 0, -1, null],
  ])('jumps to the %s', (_, time, direction, edge) => {
    expect(clipEdgeFrom(ranges(line), time, direction as 1 | -1)).toBe(edge);
  });

  it.each([
    ['the storyline and an upper track', line],
    ['a detached sound moved past its picture', 'c1@0-2/unlinked/a3 c2@2-4'],
  ])('offers a jump either way exactly when one would land, over %s', (_, cards) => {
    const all = ranges(cards);
    const span = clipEdgeSpan(all);
    for (const time of [-1, 0, 1e-7, 1, 2, 4.5, 5 - 1e-7, 5, 7 - 1e-7, 7, 8]) {
      for (const direction of [-1, 1] as const) {
        expect(hasClipEdgeFrom(span, time, direction), `${time} ${direction}`).toBe(clipEdgeFrom(all, time, direction) !== null);
      }
    }
  });

  it('offers no jump on an empty timeline', () => {
    expect(clipEdgeSpan([])).toBeNull();
    expect(hasClipEdgeFrom(null, 0, 1) || hasClipEdgeFrom(null, 0, -1)).toBe(false);
  });

  it.each([
    ['the storyline clip under the playhead, over an upper one', 'p@0-2 u1@0-2/v1', 1, 1 / 25],
    ['30 fps in a gap', 'p@0-2 c2@3-4', 2.5, 1 / 30],
    ['30 fps for a source without a rate', 'c1@0-2', 1, 1 / 30],
  ])('steps one frame of %s', (_, cards, time, step) => {
    expect(frameAt(ranges(cards), time, (id) => (id === 's25' ? 25 : undefined))).toBeCloseTo(step, 9);
  });
});

describe('keyframeFrom', () => {
  // a: 0-4 s, picture keys at 1 and 3 s; b: 4-8 s from source 2 s at 200%, a key at source 4 s (lane
  // 5 s) and a volume key at source 2 s with its sound 0.5 s late (lane 4.5 s).
  const lane = (): TimelineClipRange[] => {
    const [a, b] = ranges('a@0-4 b@4-8/unlinked/a0.5');
    return [
      { ...a!, keyframeTimes: [1, 3] },
      { ...b!, sourceIn: 2, sourceOut: 10, rate: 2, keyframeTimes: [4], volumeKeyframeTimes: [2] },
    ];
  };
  const pick = (ids: string[]): ClipLaneRef[] => ids.map((clipId) => ({ clipId, lane: null }));
  it.each([
    ['next from 0 s', [], 0, 1, 1],
    ['next from a keyframe skips it', [], 1, 1, 3],
    ['next into the second clip meets its sound key first', [], 3, 1, 4.5],
    ['next among the selected second clip only', ['b'], 0, 1, 4.5],
    ['previous from 4.6 s', [], 4.6, -1, 4.5],
    ['previous among the selected first clip', ['a'], 6, -1, 3],
    ['nothing before the first', [], 1, -1, null],
    ['nothing after the last', [], 5, 1, null],
  ] as const)('%s', (_name, ids, time, direction, want) => {
    expect(keyframeFrom(lane(), pick([...ids]), time, direction)).toBe(want);
  });
});
