import type { i18n } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import type { ProjectClip } from '../../project/model/clips';
import { markLists, type TransitionMark } from '../workspace/transitionsController';
import { blockTitleKey } from './TransitionBlocks';
import { transitionMenuLabel } from './TransitionMenu';
import { blockWidthPct, fadeRamps, resizeChanges, resizedTotal, shownSeconds, showsBadge, transitionEdgesOf, withoutGroupJoins, type BlockEdge } from './transitionBlocks';

const clip = (id: string, extra: Partial<ProjectClip> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], ...extra });
const sources = [{ id: 's1', info: { hasVideo: true, hasAudio: true, duration: 10 } }];
const edgesOf = (storyline: ProjectClip[], lifted: ProjectClip[] = []) =>
  transitionEdgesOf(markLists({ storyline, lifted: lifted as never }, sources as never));
const summary = (edges: ReturnType<typeof edgesOf>) =>
  Object.fromEntries(
    [...edges].map(([id, e]) => [id, Object.entries(e).map(([edge, b]) => `${edge}:${b!.transition.kind}:${b!.seconds}${b!.paired ? ':paired' : ''}`).sort()]),
  );

describe('the blocks each clip shows', () => {
  it.each([
    {
      name: 'a dip gives half to the end of the first clip and half to the start of the second',
      storyline: [clip('a', { fadeOutSec: 0.5 }), clip('b', { fadeInSec: 0.5 })],
      want: { a: ['out:dip:0.5'], b: ['in:dip:0.5'] },
    },
    {
      name: 'lone fades give their edge the whole length',
      storyline: [clip('a', { fadeInSec: 1, fadeOutSec: 0.25 }), clip('b')],
      want: { a: ['in:in:1', 'out:out:0.25'] },
    },
    {
      name: 'a dissolve gives paired halves to both clips',
      storyline: [clip('a', { transition: { kind: 'dissolve', duration: 2, partnerClipId: 'b' } }), clip('b')],
      want: { a: ['pictureOut:dissolve:1:paired'], b: ['pictureIn:dissolve:1:paired'] },
    },
    {
      name: 'an edge transition is all on its own clip',
      storyline: [clip('a', { edgeTransitions: { out: { kind: 'whip', duration: 0.4 } } })],
      want: { a: ['pictureOut:whip:0.4'] },
    },
  ])('$name', ({ storyline, want }) => {
    expect(summary(edgesOf(storyline))).toEqual(want);
  });

  it('merges the blocks of the upper tracks with those of the storyline', () => {
    const lifted = [clip('u', { videoTrack: 1, start: 1, fadeInSec: 0.5 } as Partial<ProjectClip>)];
    expect(summary(edgesOf([clip('a', { fadeOutSec: 1 })], lifted))).toEqual({ a: ['out:out:1'], u: ['in:in:0.5'] });
  });
});

describe('blocks inside a closed group', () => {
  const fades = edgesOf([clip('a', { fadeInSec: 1 }), clip('b', { fadeInSec: 0.5, fadeOutSec: 0.5 }), clip('c', { fadeOutSec: 1 })]);
  const all = { a: ['in:in:1'], b: ['in:in:0.5', 'out:out:0.5'], c: ['out:out:1'] };
  const span = (clipId: string, groupId: string, start: number, track = 0) => ({ clipId, groupId, track, start, end: start + 4 });
  it.each([
    { name: 'sides where members meet lose their blocks', spans: [span('b', 'g1', 0), span('c', 'g1', 4)], want: { ...all, b: ['in:in:0.5'] } },
    { name: 'members of different groups keep theirs', spans: [span('b', 'g1', 0), span('c', 'g2', 4)], want: all },
    { name: 'members on different tracks keep theirs', spans: [span('a', 'g1', 0), span('b', 'g1', 4, 1)], want: all },
    { name: 'a meeting within 2 ms is a join', spans: [span('a', 'g1', 0), span('b', 'g1', 4.001)], want: { ...all, b: ['out:out:0.5'] } },
  ])('$name', ({ spans, want }) => {
    expect(summary(new Map(withoutGroupJoins(fades, spans)))).toEqual(want);
  });

  it('keeps the very map when no group joins', () => {
    expect(withoutGroupJoins(fades, [span('a', 'g1', 0)])).toBe(fades);
  });
});

describe('block geometry', () => {
  const dip = { transition: { kind: 'dip', outClipId: 'a', inClipId: 'b', key: 'dip:a:b', duration: 2 } as TransitionMark, seconds: 1 };
  const fade = { transition: { kind: 'in', clipId: 'a', key: 'in:a', duration: 1 } as TransitionMark, seconds: 1 };
  it.each([
    { block: dip, resize: null, card: 4, shown: 1, pct: 25 },
    { block: dip, resize: 3, card: 4, shown: 1.5, pct: 37.5 },
    { block: fade, resize: 3, card: 4, shown: 3, pct: 75 },
    { block: fade, resize: 6, card: 4, shown: 6, pct: 100 },
  ])('shows $shown s ($pct %) with a resize of $resize', ({ block, resize, card, shown, pct }) => {
    expect(shownSeconds(block, resize)).toBe(shown);
    expect(blockWidthPct(shown, card)).toBe(pct);
  });

  it.each<{ edge: BlockEdge; emphasised: boolean; pxPerSec: number; want: boolean }>([
    { edge: 'out', emphasised: true, pxPerSec: 100, want: true },
    { edge: 'in', emphasised: true, pxPerSec: 100, want: false },
    { edge: 'out', emphasised: false, pxPerSec: 100, want: false },
    // "1.0s" needs 4 × 7 + 12 = 40 px: one second at 39 px/s is too narrow.
    { edge: 'out', emphasised: true, pxPerSec: 39, want: false },
    { edge: 'out', emphasised: true, pxPerSec: 40, want: true },
  ])('a dip half on the $edge edge, emphasised $emphasised at $pxPerSec px/s: badge $want', ({ edge, emphasised, pxPerSec, want }) => {
    expect(showsBadge({ edge, block: dip, emphasised, shown: 1, cardSeconds: 4, pxPerSec, label: '1.0s' })).toBe(want);
  });

  it('badges both edges of a lone fade, only where it fits within the card', () => {
    expect(showsBadge({ edge: 'in', block: fade, emphasised: true, shown: 1, cardSeconds: 4, pxPerSec: 100, label: '1.0s' })).toBe(true);
    expect(showsBadge({ edge: 'in', block: fade, emphasised: true, shown: 10, cardSeconds: 0.3, pxPerSec: 100, label: '10s' })).toBe(false);
  });

  it.each<{ edge: BlockEdge; dx: number; halved: boolean; max: number; want: number }>([
    { edge: 'in', dx: 100, halved: false, max: 5, want: 2 },
    { edge: 'out', dx: 100, halved: false, max: 5, want: 0.05 },
    { edge: 'out', dx: -100, halved: false, max: 5, want: 2 },
    // A half shows half the length, so the same travel changes the whole twice as much.
    { edge: 'pictureIn', dx: 50, halved: true, max: 5, want: 2 },
    { edge: 'pictureOut', dx: -400, halved: true, max: 3, want: 3 },
    { edge: 'in', dx: -1000, halved: false, max: 5, want: 0.05 },
    { edge: 'in', dx: -1000, halved: false, max: 0.02, want: 0.02 },
  ])('a drag of $dx px on the $edge edge (halved $halved, max $max) asks for $want s', ({ edge, dx, halved, max, want }) => {
    expect(resizedTotal({ duration: 1, dx, pxPerSec: 100, edge, halved, max })).toBeCloseTo(want, 9);
  });

  it('commits only a change of at least 5 ms', () => {
    expect(resizeChanges(1, 1.004)).toBe(false);
    expect(resizeChanges(1, 1.005)).toBe(true);
  });

  it.each([
    { fadeIn: 1, fadeOut: 1, card: 4, want: { fadeIn: 1, fadeOut: 1 } },
    { fadeIn: 6, fadeOut: 0, card: 4, want: { fadeIn: 4, fadeOut: 0 } },
    // Each is first held to the card (3 s to 2 s), then both share it: 2 : 1.
    { fadeIn: 3, fadeOut: 1, card: 2, want: { fadeIn: 4 / 3, fadeOut: 2 / 3 } },
  ])('ramps of $fadeIn and $fadeOut s on a $card s card', ({ fadeIn, fadeOut, card, want }) => {
    const got = fadeRamps(fadeIn, fadeOut, card);
    expect(got.fadeIn).toBeCloseTo(want.fadeIn, 9);
    expect(got.fadeOut).toBeCloseTo(want.fadeOut, 9);
  });
});

describe('names', () => {
  let texts: i18n;
  beforeAll(async () => {
    texts = await englishTexts('editor', editor);
  });
  const name = (kind: string) => texts.t(`timelineTransitionBlocks.names.${kind}`, { ns: 'editor', defaultValue: kind.charAt(0).toUpperCase() + kind.slice(1) });
  const t = (key: string, values?: Record<string, string>) => texts.t(key, { ns: 'editor', ...values });
  it.each<{ mark: TransitionMark; title: string; menu: string }>([
    { mark: { kind: 'dip', outClipId: 'a', inClipId: 'b', key: 'k', duration: 1 }, title: 'Fade, 1.0s', menu: 'Fade' },
    { mark: { kind: 'in', clipId: 'a', key: 'k', duration: 1 }, title: 'Fade in, 1.0s', menu: 'Fade in' },
    { mark: { kind: 'dissolve', clipId: 'a', partnerClipId: 'b', key: 'k', duration: 1 }, title: 'Cross dissolve, 1.0s', menu: 'Cross dissolve' },
    { mark: { kind: 'zoom', clipId: 'a', partnerClipId: 'b', key: 'k', duration: 1 }, title: 'Zoom, 1.0s', menu: 'Zoom transition' },
    { mark: { kind: 'whip', clipId: 'a', edge: 'in', key: 'k', duration: 1 }, title: 'Whip pan in, 1.0s', menu: 'Whip pan in' },
    { mark: { kind: 'lightLeak', clipId: 'a', edge: 'out', key: 'k', duration: 1 }, title: 'Light leak out, 1.0s', menu: 'Light leak out' },
    { mark: { kind: 'spin', clipId: 'a', partnerClipId: 'b', key: 'k', duration: 1 } as never, title: 'Spin, 1.0s', menu: 'Spin transition' },
  ])('$menu', ({ mark, title, menu }) => {
    expect(t(blockTitleKey(mark), { name: name(mark.kind), duration: '1.0s' })).toBe(`${title} — click to select, drag the inner edge to change its length`);
    expect(transitionMenuLabel(mark, name, t)).toBe(menu);
  });

  it.each([
    ['in', 'Text entrance animation'],
    ['out', 'Text exit animation'],
  ] as const)("names a text's %s edge by its animation, not its fade", (edge, menu) => {
    expect(transitionMenuLabel({ kind: edge, clipId: 'a', key: 'k', duration: 1 }, name, t, edge)).toBe(menu);
  });
});
