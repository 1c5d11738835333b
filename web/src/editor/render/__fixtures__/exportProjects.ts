// Small projects for the export tests, as stored documents read through the one document reader.
// `dir` is the folder of the media: a fixed name for the expected command lines, the folder of the
// generated files when the commands really run.

import { normalizeDocument, type ProjectDocument } from '../../../project/model/document';
import { clip as timelineClip } from '../../clip_ops/__fixtures__/timelineClips';
import { turnSourceInfo } from '../../../media/mediaSources';
import type { SourceInfo } from '../../../project/model/sourceInfo';

export const MEDIA = {
  wide: { file: 'wide.mp4', duration: 4, width: 320, height: 180, sampleRate: 48000, channels: 2 },
  square: { file: 'square.mp4', duration: 4, width: 240, height: 240, sampleRate: 44100, channels: 1 },
  still: { file: 'still.png', width: 200, height: 100 },
  /** Stored landscape, white on the left and grey on the right, shown a quarter turn counter-clockwise. */
  phone: { file: 'phone.mp4', duration: 2, width: 160, height: 90, rotation: 90 },
} as const;

/** The phone video as the probe reads it: upright, grey above white. */
const PHONE_INFO: SourceInfo = {
  duration: MEDIA.phone.duration,
  hasVideo: true,
  hasAudio: true,
  width: MEDIA.phone.height,
  height: MEDIA.phone.width,
  rotation: MEDIA.phone.rotation,
  frameRate: 30,
  videoCodec: 'h264',
  audioCodec: 'aac',
  audioSampleRate: 48000,
  audioChannels: 1,
};

function sources(dir: string) {
  return [
    {
      id: 's1',
      sourcePath: `${dir}/${MEDIA.wide.file}`,
      proxyPath: `${dir}/proxy.mp4`,
      info: {
        duration: 4,
        hasVideo: true,
        hasAudio: true,
        width: 320,
        height: 180,
        frameRate: 30,
        videoCodec: 'h264',
        audioCodec: 'aac',
        audioSampleRate: 48000,
        audioChannels: 2,
      },
    },
    {
      id: 's2',
      sourcePath: `${dir}/${MEDIA.square.file}`,
      proxyPath: `${dir}/proxy.mp4`,
      info: {
        duration: 4,
        hasVideo: true,
        hasAudio: true,
        width: 240,
        height: 240,
        frameRate: 25,
        videoCodec: 'h264',
        audioCodec: 'aac',
        audioSampleRate: 44100,
        audioChannels: 1,
      },
    },
    {
      id: 's3',
      sourcePath: `${dir}/${MEDIA.still.file}`,
      proxyPath: `${dir}/proxy.mp4`,
      info: { duration: 5, hasVideo: true, hasAudio: false, width: 200, height: 100, isImage: true },
    },
    // The phone video as recorded, turned back a quarter turn by the user, and turned half round.
    { id: 's4', sourcePath: `${dir}/${MEDIA.phone.file}`, proxyPath: `${dir}/proxy.mp4`, info: PHONE_INFO },
    { id: 's5', sourcePath: `${dir}/${MEDIA.phone.file}`, proxyPath: `${dir}/proxy.mp4`, info: turnSourceInfo(PHONE_INFO, 90) },
    { id: 's6', sourcePath: `${dir}/${MEDIA.phone.file}`, proxyPath: `${dir}/proxy.mp4`, info: turnSourceInfo(PHONE_INFO, 180) },
  ];
}

const clip = (id: string, sourceId: string, from: number, to: number, extra: Record<string, unknown> = {}) =>
  timelineClip(id, from, to, extra, sourceId);

/** One second of the still on track 1 from `at`, with edge transitions. */
const still = (id: string, at: number, edgeTransitions: Record<string, unknown>) =>
  clip(id, 's3', 0, 1, { connectStartSec: at, videoTrack: 1, edgeTransitions });

/** One second of an effect clip on track 1 from `at`. */
const effect = (id: string, kind: string, at: number, extra: Record<string, unknown> = {}) =>
  clip(id, 'effect', 0, 1, { connectStartSec: at, videoTrack: 1, effect: kind, ...extra });

const OUTPUT = { width: 320, height: 180, fps: 30, quality: 'small' };

function project(dir: string, raw: Record<string, unknown>): ProjectDocument {
  return normalizeDocument({ sources: sources(dir), output: OUTPUT, ...raw });
}

/** A colour the export must show at a point of its frame at a time, as [r, g, b]. */
export interface PixelCheck {
  at: number;
  x: number;
  y: number;
  rgb: [number, number, number];
  what: string;
}

const ORANGE: [number, number, number] = [255, 165, 0];
const WHITE: [number, number, number] = [255, 255, 255];
const GREY: [number, number, number] = [128, 128, 128];
const BLACK: [number, number, number] = [0, 0, 0];

/** Each fixture with the programme length the export must have, and what its frames must show. */
export const exportProjects = (dir: string): Record<string, { document: ProjectDocument; duration: number; pixels?: PixelCheck[] }> => ({
  'cut storyline': {
    document: project(dir, { clips: [clip('c1', 's1', 0, 1.5), clip('c2', 's1', 2.5, 4)] }),
    duration: 3,
  },
  gap: {
    document: project(dir, { clips: [clip('c1', 's1', 0, 1, { gapAfterSec: 0.5 }), clip('c2', 's2', 1, 2)] }),
    duration: 2.5,
  },
  dissolve: {
    document: project(dir, {
      clips: [
        clip('c1', 's1', 0, 2, { transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c2' } }),
        clip('c2', 's2', 0, 2),
      ],
    }),
    duration: 4,
  },
  'upper picture track': {
    document: project(dir, {
      clips: [clip('c1', 's1', 0, 3)],
      liftedClips: [
        clip('l1', 's3', 0, 1.5, { connectStartSec: 0.5, videoTrack: 1, transform: { x: 20, y: -10, scale: 50, rotation: 0 } }),
        clip('l2', 's2', 1, 2, { connectStartSec: 2, videoTrack: 2, opacity: 60, fadeInSec: 0.25 }),
      ],
    }),
    duration: 3,
  },
  'lower track': {
    // The storyline picture at half size over an orange still below it, then a gap it shows through.
    document: project(dir, {
      clips: [clip('c1', 's1', 0, 2, { transform: { x: 0, y: 0, scale: 50, rotation: 0 }, gapAfterSec: 1 })],
      liftedClips: [clip('l1', 's3', 0, 1.5, { connectStartSec: 1, videoTrack: -1 })],
    }),
    duration: 3,
    pixels: [
      { at: 0.5, x: 20, y: 40, rgb: BLACK, what: 'the storyline\'s bars before the lower picture' },
      { at: 1.5, x: 20, y: 40, rgb: ORANGE, what: 'the lower picture in the storyline\'s bars' },
      { at: 2.3, x: 160, y: 90, rgb: ORANGE, what: 'the lower picture in the storyline\'s gap' },
      { at: 2.8, x: 20, y: 40, rgb: BLACK, what: 'black after the lower picture' },
    ],
  },
  'transition on an upper track': {
    // The orange still wipes into the turned phone video (white above grey, upright between
    // see-through bars) on track 1, over the storyline at half size between black bars.
    document: project(dir, {
      clips: [clip('c1', 's1', 0, 3, { transform: { x: 0, y: 0, scale: 50, rotation: 0 } })],
      liftedClips: [
        clip('l1', 's3', 0, 1.5, { connectStartSec: 0, videoTrack: 1, transition: { kind: 'wipe', duration: 1, partnerClipId: 'l2' } }),
        clip('l2', 's6', 0, 1.5, { connectStartSec: 1.5, videoTrack: 1 }),
      ],
    }),
    duration: 3,
    pixels: [
      { at: 1.2, x: 160, y: 40, rgb: ORANGE, what: 'the still before the wipe reaches the middle' },
      { at: 1.6, x: 40, y: 90, rgb: ORANGE, what: 'the still on the left after the cut, still wiping' },
      { at: 1.6, x: 160, y: 40, rgb: WHITE, what: 'the video on the right after the cut' },
      { at: 2.5, x: 40, y: 90, rgb: BLACK, what: 'the storyline\'s bar through the video\'s bar after the wipe' },
    ],
  },
  'turned phone video': {
    // As recorded (upright between bars), turned back by the user (landscape), and turned half
    // round on the upper track (upright, white above grey).
    document: project(dir, {
      clips: [clip('c1', 's4', 0, 1), clip('c2', 's5', 0, 1), clip('c3', 's1', 0, 1)],
      liftedClips: [clip('l1', 's6', 0, 1, { connectStartSec: 2, videoTrack: 1 })],
    }),
    duration: 3,
    pixels: [
      { at: 0.5, x: 160, y: 40, rgb: GREY, what: 'the recorded turn: grey on top' },
      { at: 0.5, x: 160, y: 140, rgb: WHITE, what: 'the recorded turn: white below' },
      { at: 0.5, x: 40, y: 90, rgb: BLACK, what: 'the recorded turn: bars beside the upright picture' },
      { at: 1.5, x: 60, y: 90, rgb: WHITE, what: 'turned back: white on the left' },
      { at: 1.5, x: 260, y: 90, rgb: GREY, what: 'turned back: grey on the right' },
      { at: 2.5, x: 160, y: 40, rgb: WHITE, what: 'turned half round: white on top' },
      { at: 2.5, x: 160, y: 140, rgb: GREY, what: 'turned half round: grey below' },
    ],
  },
  'upper edge transitions': {
    // An orange still enters or leaves in each second over a black storyline, half-way through each edge at the checks.
    document: project(dir, {
      clips: [clip('c1', 's1', 0, 4, { videoEnabled: false })],
      liftedClips: [
        still('e1', 0, { in: { kind: 'dissolve', duration: 0.5 } }),
        still('e2', 1, { out: { kind: 'wipe', duration: 0.5, ease: 'linear' } }),
        still('e3', 2, { in: { kind: 'push', duration: 0.5, direction: 'up', ease: 'linear' } }),
        still('e4', 3, { in: { kind: 'zoom', duration: 0.5, ease: 'linear' } }),
      ],
    }),
    duration: 4,
    pixels: [
      { at: 0.3, x: 160, y: 90, rgb: [153, 99, 0], what: 'a dissolve 60 % in' },
      { at: 1.8, x: 60, y: 90, rgb: ORANGE, what: 'a wipe leaving to the left, on its left' },
      { at: 1.8, x: 200, y: 90, rgb: BLACK, what: 'a wipe leaving to the left, past its edge' },
      { at: 2.3, x: 160, y: 50, rgb: BLACK, what: 'a push up, above the rising picture' },
      { at: 2.3, x: 160, y: 150, rgb: ORANGE, what: 'a push up, in the rising picture' },
      { at: 3.3, x: 5, y: 90, rgb: BLACK, what: 'a zoom in, beside the smaller picture' },
      { at: 3.3, x: 160, y: 90, rgb: [153, 99, 0], what: 'a zoom in, 60 % in' },
    ],
  },
  'group fade': {
    // An orange still in a storyline group that fades in over its first second and shows at half
    // opacity, then one in a group of the upper track that fades out, at half opacity, over black.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 3, { linkGroupId: 'g1', groupLook: { fadeInSec: 1, opacity: 50 } }), clip('c2', 's1', 0, 1, { videoEnabled: false })],
      liftedClips: [clip('l1', 's3', 0, 1, { connectStartSec: 3, videoTrack: 1, linkGroupId: 'g2', groupLook: { fadeOutSec: 1, opacity: 50 } })],
    }),
    duration: 4,
    pixels: [
      { at: 0.5, x: 160, y: 90, rgb: [64, 41, 0], what: 'half-way into the fade, at half opacity' },
      { at: 2, x: 160, y: 90, rgb: [128, 83, 0], what: 'half opacity after the fade' },
      { at: 3.5, x: 160, y: 90, rgb: [64, 41, 0], what: 'the upper group half-way out, at half opacity' },
    ],
  },
  'group opacity keys': {
    // An orange still, then one in a storyline group from 1 s whose opacity is keyed from 100 % at
    // its start to 0 % two seconds on: half-way, at 2 s, it shows at half opacity over black.
    document: project(dir, {
      clips: [
        clip('c0', 's3', 0, 1),
        clip('c1', 's3', 0, 2, { linkGroupId: 'g1', groupLook: { opacity: 100, keyframes: { opacity: [{ t: 0, v: 100 }, { t: 2, v: 0 }] } } }),
      ],
    }),
    duration: 3,
    pixels: [{ at: 2, x: 160, y: 90, rgb: [128, 83, 0], what: 'half-way through the keys, at half opacity' }],
  },
  'group move': {
    // Two small orange stills, one on the storyline in the middle and one up and left on track 1,
    // in a group moved right by a quarter of the frame: both show 80 px further right.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 1, { transform: { x: 0, y: 0, scale: 25, rotation: 0 }, linkGroupId: 'g1', groupLook: { transform: { x: 25, y: 0, scale: 100, rotation: 0 } } })],
      liftedClips: [
        clip('l1', 's3', 0, 1, { connectStartSec: 0, videoTrack: 1, transform: { x: -30, y: -30, scale: 25, rotation: 0 }, linkGroupId: 'g1', groupLook: { transform: { x: 25, y: 0, scale: 100, rotation: 0 } } }),
      ],
    }),
    duration: 1,
    pixels: [
      { at: 0.5, x: 240, y: 90, rgb: ORANGE, what: 'the storyline member moved right' },
      { at: 0.5, x: 140, y: 90, rgb: BLACK, what: 'where the storyline member stood unmoved' },
      { at: 0.5, x: 166, y: 36, rgb: ORANGE, what: 'the upper member moved right' },
      { at: 0.5, x: 70, y: 36, rgb: BLACK, what: 'where the upper member stood unmoved' },
    ],
  },
  'keyframed group scale': {
    // The storyline still at a quarter size grows with its group's scale from 100 % to 300 % over
    // its second; the group's other member, a still on track 1 far to the right, grows with it.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 1, { transform: { x: 0, y: 0, scale: 25, rotation: 0 }, linkGroupId: 'g1', groupLook: { keyframes: { scale: [{ t: 0, v: 100, ease: 'linear' }, { t: 1, v: 300, ease: 'linear' }] } } })],
      liftedClips: [
        clip('l1', 's3', 0, 1, { connectStartSec: 0, videoTrack: 1, transform: { x: 40, y: 0, scale: 10, rotation: 0 }, linkGroupId: 'g1', groupLook: { keyframes: { scale: [{ t: 0, v: 100, ease: 'linear' }, { t: 1, v: 300, ease: 'linear' }] } } }),
      ],
    }),
    duration: 1,
    pixels: [
      { at: 0.1, x: 70, y: 90, rgb: BLACK, what: 'beside the storyline member while the group is small' },
      { at: 0.9, x: 70, y: 90, rgb: ORANGE, what: 'the storyline member grown with the group' },
      { at: 0.1, x: 300, y: 90, rgb: ORANGE, what: 'the upper member near the right edge while the group is small' },
      { at: 0.9, x: 300, y: 90, rgb: BLACK, what: 'the upper member carried out of the frame about its centre' },
    ],
  },
  'effect clips': {
    // An orange still under a grey colour grade, then a spotlight on its middle, then a vignette.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 3)],
      liftedClips: [
        effect('x1', 'colorGrade', 0, { colorGrade: { saturation: 0 } }),
        effect('x2', 'spotlight', 1),
        effect('x3', 'colorGrade', 2, { colorGrade: { vignette: 100 } }),
      ],
    }),
    duration: 3,
    pixels: [
      { at: 0.5, x: 160, y: 90, rgb: [172, 172, 172], what: 'the grade takes the colour out' },
      { at: 1.5, x: 160, y: 90, rgb: ORANGE, what: 'the spotlight leaves its middle clear' },
      { at: 1.5, x: 20, y: 40, rgb: [89, 58, 0], what: 'the spotlight darkens outside it by its strength' },
      { at: 2.5, x: 160, y: 90, rgb: ORANGE, what: 'the vignette leaves the middle clear' },
      { at: 2.5, x: 20, y: 40, rgb: [168, 109, 0], what: 'the vignette darkens towards the corners' },
    ],
  },
  'blur regions': {
    // Coarse mosaic cells over the orange still's top bar edge pull the bar's black into the still's first rows.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 2)],
      liftedClips: [
        effect('x1', 'blur', 0, { blur: { mode: 'mosaic', strength: 100, shape: 'rect', x: 25, y: 10, w: 20, h: 20 } }),
        effect('x2', 'blur', 1, { blur: { strength: 100, shape: 'ellipse', x: 50, y: 50, w: 30, h: 30 } }),
      ],
    }),
    duration: 2,
    pixels: [
      { at: 0.5, x: 64, y: 12, rgb: BLACK, what: 'a mosaic cell that starts in the bar' },
      { at: 0.5, x: 200, y: 12, rgb: ORANGE, what: 'outside the mosaic region' },
      { at: 1.5, x: 64, y: 12, rgb: ORANGE, what: 'after the mosaic' },
    ],
  },
  'zoom and keyframe clips': {
    // The orange still at half size under a keyframe clip, as it is, then zoomed in to twice its size
    // over a second and held there: its black bars leave the frame.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 4)],
      liftedClips: [
        effect('x1', 'keyframe', 0, { out: 0.8, transform: { x: 0, y: 0, scale: 50, rotation: 0 } }),
        effect('x2', 'zoomIn', 1, { zoom: { amount: 200, x: 50, y: 50, ease: 'linear' } }),
      ],
    }),
    duration: 4,
    pixels: [
      { at: 0.4, x: 40, y: 90, rgb: BLACK, what: 'beside the picture the keyframe clip shrinks' },
      { at: 0.9, x: 40, y: 90, rgb: ORANGE, what: 'the picture whole again after the keyframe clip' },
      { at: 0.9, x: 160, y: 5, rgb: BLACK, what: 'the bar before the zoom' },
      { at: 3.5, x: 160, y: 5, rgb: ORANGE, what: 'the zoom held after its clip' },
    ],
  },
  'storyline edge transitions': {
    // The orange still dissolves in from black and wipes out to black.
    document: project(dir, {
      clips: [clip('c1', 's3', 0, 2, { edgeTransitions: { in: { kind: 'dissolve', duration: 0.5 }, out: { kind: 'wipe', duration: 0.5, ease: 'linear' } } })],
    }),
    duration: 2,
    pixels: [
      { at: 0.3, x: 160, y: 90, rgb: [153, 99, 0], what: 'a dissolve 60 % in' },
      { at: 1, x: 160, y: 90, rgb: ORANGE, what: 'between the edges' },
      { at: 1.8, x: 60, y: 90, rgb: ORANGE, what: 'a wipe leaving to the left, on its left' },
      { at: 1.8, x: 200, y: 90, rgb: BLACK, what: 'a wipe leaving to the left, past its edge' },
    ],
  },
  'speed change': {
    document: project(dir, {
      clips: [clip('c1', 's1', 0, 2, { speed: 200 }), clip('c2', 's2', 0, 1, { speed: 50, keepPitch: false }), clip('c3', 's1', 2, 2.5, { freezeSec: 0.5 })],
    }),
    duration: 3.5,
  },
  'chroma key': {
    document: project(dir, {
      clips: [
        clip('c1', 's2', 0, 1.6, { chromaKey: { enabled: true, target: 'custom', color: '#ffffff', range: 25, softness: 5, feather: 1 } }),
        clip('c2', 's1', 1, 2),
      ],
    }),
    duration: 2.6,
  },
  'look with keyframes': {
    document: project(dir, {
      clips: [
        clip('c1', 's1', 0, 3, {
          keyframes: {
            scale: [{ t: 0, v: 100 }, { t: 3, v: 150 }],
            opacity: [{ t: 1, v: 100 }, { t: 2.5, v: 40 }],
            volume: [{ t: 0, v: 100 }, { t: 3, v: 150 }],
          },
          color: { brightness: 10, saturation: -20 },
          crop: { left: 10, right: 10 },
          flipH: true,
          fadeInSec: 0.5,
          audioSettings: { pan: -30, bass: 4 },
        }),
        clip('c2', 's2', 0, 1, {
          fit: 'fill',
          transform: { x: 10, y: 0, scale: 120, rotation: 15 },
          keyframes: { cropTop: [{ t: 0, v: 0 }, { t: 1, v: 40 }], brightness: [{ t: 0, v: -60 }, { t: 1, v: 40 }] },
          flipV: true,
        }),
      ],
    }),
    duration: 4,
  },
});
