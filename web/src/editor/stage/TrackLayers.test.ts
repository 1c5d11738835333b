import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { drifted, trackLayerStyles, trackPiecesAt, type LayerLook } from './TrackLayers';

const source = (id: string, info: Partial<ProjectSource['info']>): ProjectSource => ({
  id,
  sourcePath: `/m/${id}`,
  proxyPath: `/m/${id}`,
  info: { duration: 10, hasAudio: false, hasVideo: true, ...info },
});
const sources = new Map([
  ['v', source('v', {})],
  ['p', source('p', { hasVideo: false, isImage: true })],
  ['a', source('a', { hasVideo: false, hasAudio: true })],
]);
const lifted = (id: string, sourceId: string, start: number, track: number, extra: Partial<LiftedClip> = {}): LiftedClip => ({
  id,
  sourceId,
  in: 2,
  out: 4,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  connectStartSec: start,
  videoTrack: track,
  ...extra,
});

describe('the pictures of the other tracks at the playhead', () => {
  const clips = [
    lifted('top', 'v', 1, 2),
    lifted('photo', 'p', 0, 1),
    lifted('under', 'v', 1.5, -1),
    lifted('sound', 'a', 0, 1),
    lifted('off', 'v', 0, 3, { videoEnabled: false }),
    lifted('fast', 'v', 1, 4, { speed: 200 }),
    lifted('later', 'v', 5, 1),
  ];

  it('lists the active pictures bottom first with their source times', () => {
    const pieces = trackPiecesAt(clips, sources, 1.5);
    expect(pieces.map((p) => [p.clip.id, p.track, p.sourceTime, p.image])).toEqual([
      ['under', -1, 2, false],
      ['photo', 1, 3.5, true],
      ['top', 2, 2.5, false],
      ['fast', 4, 3, false],
    ]);
  });

  it('a clip ends where its length on the timeline ends', () => {
    expect(trackPiecesAt(clips, sources, 2.99).map((p) => p.clip.id)).toEqual(['under', 'top']);
    expect(trackPiecesAt(clips, sources, 3).map((p) => p.clip.id)).toEqual(['under']);
  });
});

describe('followers', () => {
  it.each([
    [0.1, true, false],
    [0.13, true, true],
    [0.03, false, true],
    [0.01, false, false],
  ])('%s s off while playing=%s is corrected: %s', (off, playing, expected) => {
    expect(drifted(5 + off, 5, playing)).toBe(expected);
  });
});

describe('a track layer’s own entrance and exit on a moved and halved picture', () => {
  // A 4 s clip from 1 s, moved a quarter of the frame right and shown at half size; linear eases
  // keep the progress readable: 2 s into a 2 s entrance is half way, and so on.
  const pose = { x: 25, y: 0, scale: 50 };
  const still: LayerLook = { move: '', pose, group: { move: '', opacity: 1 } };
  const edged = (side: 'in' | 'out', kind: string, direction?: string, extra: Partial<LiftedClip> = {}) =>
    lifted('l', 'v', 1, 1, { in: 0, out: 4, transform: pose, edgeTransitions: { [side]: { kind, duration: 2, ease: 'linear', ...(direction ? { direction } : {}) } }, ...extra });
  type Frame = { transform?: string; clipPath?: string; opacity?: number };
  it.each<[string, LiftedClip, number, Frame]>([
    // The wipe's edge lies on the frame, where the export's mask is: half the frame, not half the picture.
    ['a wipe in to the right half way', edged('in', 'wipe', 'right'), 2, { clipPath: 'inset(0 50% 0 0)' }],
    ['a wipe in from the top a quarter in', edged('in', 'wipe', 'down'), 1.5, { clipPath: 'inset(0 0 75% 0)' }],
    // An exit wipes the mirrored way: a left wipe leaves the frame's left part last.
    ['a left wipe out three quarters through', edged('out', 'wipe', 'left'), 4.5, { clipPath: 'inset(0 75% 0 0)' }],
    ['a push in to the right half way', edged('in', 'push', 'right'), 2, { transform: 'translateX(-50%)' }],
    ['a push out upwards three quarters through', edged('out', 'push', 'up'), 4.5, { transform: 'translateY(-75%)' }],
    ['a zoom in half way', edged('in', 'zoom'), 2, { transform: 'scale(0.9)', opacity: 0.5 }],
    ['a zoom out of the "out" kind three quarters through', edged('out', 'zoom', 'out'), 4.5, { transform: 'scale(0.85)', opacity: 0.25 }],
    ['a dissolve in a quarter in', edged('in', 'dissolve'), 1.5, { opacity: 0.25 }],
    ['a blur out half way fades as one', edged('out', 'blur'), 4, { opacity: 0.5 }],
    ['past the entrance', edged('in', 'wipe', 'right'), 3.5, {}],
    // The export fits an edge after the clip's own fade: a fade in takes the entrance's place.
    ['an entrance under a fade in', edged('in', 'wipe', 'right', { fadeInSec: 0.5 }), 2, {}],
    ['a grouped clip, whose group looks after it', edged('in', 'push', 'right', { linkGroupId: 'g' }), 2, {}],
    // Two 3 s edges on a 4 s clip are cut to 2 s each.
    ['an entrance shortened to fit', lifted('l', 'v', 1, 1, { in: 0, out: 4, transform: pose, edgeTransitions: { in: { kind: 'wipe', direction: 'right', duration: 3, ease: 'linear' }, out: { kind: 'dissolve', duration: 3 } } }), 2, { clipPath: 'inset(0 50% 0 0)' }],
  ])('%s', (_name, clip, t, frame) => {
    const styles = trackLayerStyles(clip, t, still);
    expect({ transform: styles.frame.transform, clipPath: styles.frame.clipPath, opacity: styles.frame.opacity }).toEqual({ transform: undefined, clipPath: undefined, opacity: undefined, ...frame });
    // The picture keeps its own pose inside the box, whatever the edge does.
    expect(styles.picture.transform).toBe('translate(25%, 0%) scale(0.5)');
  });

  it('slides the picture inside the frame moves of the effects above it, and fades it apart from its own fade', () => {
    const clip = edged('in', 'push', 'left', { fadeOutSec: 1, opacity: 50 });
    const styles = trackLayerStyles(clip, 1.5, { move: 'translate(-10%, 0%) scale(2)', pose, group: { move: '', opacity: 1 } });
    // The effect's move is outermost, as the export moves the composed frame after laying the clip.
    expect(styles.frame.transform).toBe('translate(-10%, 0%) scale(2) translateX(75%)');
    expect(styles.picture.opacity).toBe(0.5);
  });

  // In a summed pair the whole box shows at its weight and adds onto its partner; a wipe's box
  // keeps its side, covering what is below.
  it.each<[string, NonNullable<LayerLook['transition']>, { opacity?: number; mixBlendMode?: string; clipPath?: string }]>([
    ['a dissolve’s live side a quarter out', { transform: '', clip: '', opacity: 0.75, summed: true }, { opacity: 0.75, mixBlendMode: 'plus-lighter' }],
    ['a wipe’s side', { transform: '', clip: 'inset(0 0 0 25%)', opacity: 1, summed: false }, { clipPath: 'inset(0 0 0 25%)' }],
  ])('%s', (_name, transition, want) => {
    const clip = lifted('l', 'v', 1, 1, { in: 0, out: 4, opacity: 50 });
    const { frame, picture } = trackLayerStyles(clip, 2, { ...still, transition });
    expect({ opacity: frame.opacity, mixBlendMode: frame.mixBlendMode, clipPath: frame.clipPath }).toEqual({ opacity: undefined, mixBlendMode: undefined, clipPath: undefined, ...want });
    // The picture's own opacity stays inside the box, as the export's alpha before the blend.
    expect(picture.opacity).toBe(0.5);
  });
});

describe('a cropped picture on a track', () => {
  // A 320 x 180 picture filling a frame of that size, its left quarter cropped away: what is left is
  // clipped, then centred as the export fits the cropped picture.
  const layout = { box: { x: 0, y: 0, w: 1, h: 1 }, frame: { width: 320, height: 180 }, source: { width: 320, height: 180 } };
  const look: LayerLook = { move: '', pose: { x: 0, y: 0, scale: 100 }, group: { move: '', opacity: 1 }, layout };
  const cropped = (extra: Partial<LiftedClip> = {}) => lifted('l', 'v', 1, 1, { in: 0, out: 4, crop: { left: 25 }, ...extra });

  it.each([
    ['at rest', cropped(), 3, 'inset(0% 0% 0% 25%)'],
    // Half way into a linear wipe downwards the bottom half is hidden as well; the crop stays.
    ['half way into a wipe', cropped({ animation: { wipeIn: 'down' }, fadeEffects: { fadeInSec: 1, fadeInEase: 'linear' } }), 1.5, 'inset(0% 0% 50% 25%)'],
  ])('%s', (_name, clip, t, clipPath) => {
    const { picture } = trackLayerStyles(clip, t, look);
    expect(picture.clipPath).toBe(clipPath);
    expect(picture.transform).toBe('translate(0%, 0%) scale(1) scale(1) translate(-12.5%, 0%)');
    expect(picture.objectFit).toBe('contain');
  });
});
