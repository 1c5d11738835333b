// Small projects for the export tests, as stored documents read through the one document reader.
// `dir` is the folder of the media: a fixed name for the expected command lines, the folder of the
// generated files when the commands really run.

import { normalizeDocument, type ProjectDocument } from '../../../project/model/document';
import { clip as timelineClip } from '../../clip_ops/__fixtures__/timelineClips';

export const MEDIA = {
  wide: { file: 'wide.mp4', duration: 4, width: 320, height: 180, sampleRate: 48000, channels: 2 },
  square: { file: 'square.mp4', duration: 4, width: 240, height: 240, sampleRate: 44100, channels: 1 },
  still: { file: 'still.png', width: 200, height: 100 },
} as const;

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
  ];
}

const clip = (id: string, sourceId: string, from: number, to: number, extra: Record<string, unknown> = {}) =>
  timelineClip(id, from, to, extra, sourceId);

const OUTPUT = { width: 320, height: 180, fps: 30, quality: 'small' };

function project(dir: string, raw: Record<string, unknown>): ProjectDocument {
  const reading = normalizeDocument({ sources: sources(dir), output: OUTPUT, ...raw });
  if ('refused' in reading) throw new Error(reading.refused);
  return reading.document;
}

/** Each fixture with the programme length the export must have. */
export const exportProjects = (dir: string): Record<string, { document: ProjectDocument; duration: number }> => ({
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
