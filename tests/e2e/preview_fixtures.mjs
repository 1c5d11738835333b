// The preview suites' own fixtures and page drivers: the projects of coloured clips, looks, effects
// and tracks each suite's data folder holds, and apart from them the slow sources and the
// frame-numbered footage that only the playback suite opens (they take a while to make); the application started with the frame folder
// remembered and the magnet off; and the seek, reading and pointer helpers their cases share.

import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { press as pressIn, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng, stagePixel as stagePixelOf } from './pixels.mjs';

function makeClip(file, colour, tone) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=4`,
    '-f', 'lavfi', '-i', `sine=f=${tone}:d=4`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15',
    '-c:a', 'aac', file,
  ]);
}

const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
const clip = (id, sourceId, extra = {}) => ({ id, sourceId, in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], ...extra });

export const previewFolders = (desktop) => ({
  projectsDir: path.join(desktop.appDataDir, 'projects'),
  mediaDir: path.join(desktop.root, 'footage'),
  framesDir: path.join(desktop.root, 'frames'),
});

/** Writes the media and the projects of coloured clips, looks, effects and tracks into the data folder of `desktop`. */
export function writePreviewProjects(desktop) {
  const { projectsDir, mediaDir, framesDir } = previewFolders(desktop);
  for (const dir of [projectsDir, mediaDir, framesDir]) mkdirSync(dir, { recursive: true });
  const avi = path.join(mediaDir, 'green.avi');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=green:s=320x240:r=25:d=5',
    '-f', 'lavfi', '-i', 'sine=f=330:d=5', '-shortest', '-c:v', 'mpeg4', '-q:v', '2', '-c:a', 'pcm_s16le', avi,
  ]);
  const red = path.join(mediaDir, 'red.mp4');
  const blue = path.join(mediaDir, 'blue.mp4');
  makeClip(red, 'red', 440);
  makeClip(blue, 'blue', 660);
  // The sources of most projects: the red clip and the blue one.
  const redAndBlue = [
    { id: 'red', sourcePath: red, proxyPath: red, info },
    { id: 'blue', sourcePath: blue, proxyPath: blue, info },
  ];
  writeProjectFile(projectsDir, {
    id: 'colours',
    name: 'Colours',
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('c1', 'red', { gapAfterSec: 3 }), clip('c2', 'blue', { volume: 50 })],
      // A small picture of the blue clip on the track above, near the top-left corner.
      liftedClips: [clip('l1', 'blue', { out: 1.1, connectStartSec: 0.5, videoTrack: 1, transform: { x: -35, y: -35, scale: 25 } })],
      output: { width: 1280, height: 720 },
    },
  });
  // A red clip, then two clips of two copies of one file that is magenta for its first second and
  // green after it. The element that is not shown waits at the next clip's first frame; a seek into
  // the green part of the last clip loads its file on that element, shows it and moves it to the
  // seek's time. Green shows only if the screen takes the frame the seek lands on, not the frame the
  // element had when it was shown.
  const shift = path.join(mediaDir, 'shift.mp4');
  const late = path.join(mediaDir, 'late.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=magenta:s=320x180:r=30:d=1', '-f', 'lavfi', '-i', 'color=c=green:s=320x180:r=30:d=3',
    '-filter_complex', '[0][1]concat=n=2:v=1', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15', shift,
  ]);
  copyFileSync(shift, late);
  const silentClip = { ...info, hasAudio: false, audioCodec: undefined };
  writeProjectFile(projectsDir, {
    id: 'red-then-shift',
    name: 'Red then shift',
    updatedAt: 1_450_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'shift', sourcePath: shift, proxyPath: shift, info: silentClip },
        { id: 'late', sourcePath: late, proxyPath: late, info: silentClip },
      ],
      clips: [clip('s1', 'red'), clip('s2', 'shift'), clip('s3', 'late')],
      output: { width: 1280, height: 720 },
    },
  });
  writeProjectFile(projectsDir, {
    id: 'legacy',
    name: 'Legacy footage',
    updatedAt: 1_600_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'green', sourcePath: avi, proxyPath: avi, info: { duration: 5, hasAudio: true, hasVideo: true, width: 320, height: 240, frameRate: 25, videoCodec: 'mpeg4', audioCodec: 'pcm_s16le' } }],
      clips: [clip('g1', 'green', { out: 5 })],
      output: { width: 1280, height: 720 },
    },
  });
  // Two small blue pictures on tracks 1 and 2 over the red clip, grouped: on the canvas they are one item.
  writeProjectFile(projectsDir, {
    id: 'grouped',
    name: 'Grouped',
    updatedAt: 1_100_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('m1', 'blue', { connectStartSec: 0, videoTrack: 1, linkGroupId: 'g1', transform: { x: -20, y: 0, scale: 40 } }),
        clip('m2', 'blue', { connectStartSec: 0, videoTrack: 2, linkGroupId: 'g1', transform: { x: 20, y: 0, scale: 40 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A text on track 1 above the red clip and a small blue picture on track 3 at the right, both for
  // the whole clip: the text is edited in place, the picture resized from its edge and snapped.
  writeProjectFile(projectsDir, {
    id: 'canvas-texts',
    name: 'Canvas texts',
    updatedAt: 1_050_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('t1', 'text', { connectStartSec: 0, videoTrack: 1, audioEnabled: false, text: { content: 'Hello', color: '#ffffff', fontSize: 120, x: 30, y: 30, fontFamily: 'Inter' } }),
        clip('p1', 'blue', { connectStartSec: 0, videoTrack: 3, transform: { x: 30, y: 20, scale: 25 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Four words in the red clip; the middle two are cut but their stretch is still inside the clip.
  const words = ['one', 'two', 'three', 'four'].map((text, i) => ({
    id: `w${i}`, text, sourceId: 'red', sourceStart: 0.2 + i, sourceEnd: 0.6 + i, originClipId: 'k1',
  }));
  writeProjectFile(projectsDir, {
    id: 'cut-words',
    name: 'Cut words',
    updatedAt: 1_500_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'red', sourcePath: red, proxyPath: red, info }],
      clips: [clip('k1', 'red')],
      projectTranscript: { words },
      cutIds: ['w1@@k1', 'w2@@k1'],
      captions: { enabled: true, style: { fontSize: 72, position: 'bottom', color: '#ffffff', box: false, highlight: '#ffd400' } },
      output: { width: 1280, height: 720 },
    },
  });
  // Looks: the red clip fades in over a second (picture and sound), graded to a bright grey and set to 150 %; a
  // two-second dissolve from 3 s to 5 s takes it into the blue clip, cropped to its middle; from 5.5 s a spotlight leaves only the middle of the picture clear.
  writeProjectFile(projectsDir, {
    id: 'looks',
    name: 'Looks',
    updatedAt: 1_400_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [
        clip('d1', 'red', { fadeInSec: 1, audioFadeInSec: 1, volume: 150, color: { saturation: -100, brightness: 100 }, transition: { kind: 'dissolve', duration: 2, partnerClipId: 'd2' } }),
        clip('d2', 'blue', { crop: { left: 25, right: 25 } }),
      ],
      // A sharp spotlight from 5.5 s on: black outside a circle-like spot in the middle.
      liftedClips: [clip('s1', 'effect', { out: 2.5, connectStartSec: 5.5, videoTrack: 1, effect: 'spotlight', spotlight: { strength: 100, shape: 'ellipse', x: 50, y: 50, w: 40, h: 40, feather: 0 } })],
      output: { width: 1280, height: 720 },
    },
  });
  // A linear two-second push to the left from the red clip into the blue one, 3 s to 5 s.
  writeProjectFile(projectsDir, {
    id: 'push',
    name: 'Push',
    updatedAt: 1_300_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('p1', 'red', { transition: { kind: 'push', duration: 2, ease: 'linear', partnerClipId: 'p2' } }), clip('p2', 'blue')],
      output: { width: 1280, height: 720 },
    },
  });
  // A linear two-second whip to the left from the red clip into the blue one, 3 s to 5 s, and a light leak
  // back into red from 7 s to 9 s.
  writeProjectFile(projectsDir, {
    id: 'whip',
    name: 'Whip',
    updatedAt: 1_290_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [
        clip('h1', 'red', { transition: { kind: 'whip', duration: 2, ease: 'linear', partnerClipId: 'h2' } }),
        clip('h2', 'blue', { transition: { kind: 'lightLeak', duration: 2, partnerClipId: 'h3' } }),
        clip('h3', 'red'),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Effects, two seconds each: a grey clip under a colour grade, a sharp white-and-black edge under a
  // blur region in the middle, a red clip under a keyed green one, a portrait yellow clip with a
  // blurred background, a keyed green clip on the storyline itself, and a grey ramp under a mosaic.
  const grey = path.join(mediaDir, 'grey.mp4');
  const edge = path.join(mediaDir, 'edge.mp4');
  const green = path.join(mediaDir, 'green.mp4');
  const portrait = path.join(mediaDir, 'portrait.mp4');
  const ramp = path.join(mediaDir, 'ramp.mp4');
  makeClip(grey, 'gray', 440);
  makeClip(green, '0x00ff00', 550);
  for (const [file, source] of [
    [edge, 'color=c=black:s=320x180:r=30:d=4,drawbox=x=0:y=0:w=160:h=180:color=white:t=fill'],
    [portrait, 'color=c=yellow:s=180x320:r=30:d=4'],
    [ramp, "nullsrc=s=320x180:r=30:d=4,geq=lum='X*255/W':cb=128:cr=128"],
  ]) {
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', source, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15', file]);
  }
  const silent = (width, height) => ({ ...info, hasAudio: false, audioCodec: undefined, width, height });
  writeProjectFile(projectsDir, {
    id: 'effects',
    name: 'Effects',
    updatedAt: 1_200_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'grey', sourcePath: grey, proxyPath: grey, info },
        { id: 'edge', sourcePath: edge, proxyPath: edge, info: silent(320, 180) },
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'green', sourcePath: green, proxyPath: green, info },
        { id: 'portrait', sourcePath: portrait, proxyPath: portrait, info: silent(180, 320) },
        { id: 'ramp', sourcePath: ramp, proxyPath: ramp, info: silent(320, 180) },
      ],
      clips: [
        clip('e1', 'grey', { out: 2 }),
        clip('e2', 'edge', { out: 2 }),
        clip('e3', 'red', { out: 2 }),
        clip('e4', 'portrait', { out: 2, blurBackground: true }),
        clip('e5', 'green', { out: 2, chromaKey: { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 10, spill: 0 } }),
        clip('e6', 'ramp', { out: 2 }),
      ],
      liftedClips: [
        clip('x1', 'effect', { out: 2, connectStartSec: 0, videoTrack: 1, effect: 'colorGrade', colorGrade: { brightness: 50, temperature: 50 } }),
        clip('x2', 'effect', { out: 2, connectStartSec: 2, videoTrack: 1, effect: 'blur', blur: { strength: 50, shape: 'rect', x: 50, y: 50, w: 40, h: 50 } }),
        clip('x4', 'effect', { out: 2, connectStartSec: 10, videoTrack: 1, effect: 'blur', blur: { strength: 50, shape: 'frame', x: 50, y: 50, w: 30, h: 40, mode: 'mosaic' } }),
        clip('x3', 'green', { out: 2, connectStartSec: 4, videoTrack: 1, chromaKey: { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 10, spill: 0 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A red clip grouped with a small blue picture on track 1: the group fades in over a second, shows
  // at half opacity and plays at 40 %. Another small blue picture on track 2 is not in the group.
  const dipLook = { fadeInSec: 1, opacity: 50, volume: 40 };
  writeProjectFile(projectsDir, {
    id: 'dips',
    name: 'Dips',
    updatedAt: 1_050_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('q1', 'red', { linkGroupId: 'gd', groupLook: dipLook })],
      liftedClips: [
        clip('q2', 'blue', { connectStartSec: 0, videoTrack: 1, linkGroupId: 'gd', groupLook: dipLook, transform: { x: -30, y: -30, scale: 30 } }),
        clip('q3', 'blue', { connectStartSec: 0, videoTrack: 2, transform: { x: 30, y: 30, scale: 30 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A green title left of the middle over the red clip, grouped with a small blue picture on track 2:
  // the group moves them right by a quarter of the frame at half opacity.
  const titleLook = { transform: { x: 25, y: 0, scale: 100, rotation: 0 }, opacity: 50 };
  writeProjectFile(projectsDir, {
    id: 'movedtitle',
    name: 'Moved title',
    updatedAt: 1_040_000_000_000,
    transcript: {
      kind: 'video',
      sources: redAndBlue,
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('t1', 'text', { in: 3600, out: 3604, connectStartSec: 0, videoTrack: 1, audioEnabled: false, linkGroupId: 'gt', groupLook: titleLook,
          text: { content: 'Title', color: '#00ff00', fontSize: 120, x: 25, y: 50, background: true, backgroundColor: '#00ff00', backgroundOpacity: 100, backgroundPaddingY: 60 } }),
        clip('t2', 'blue', { connectStartSec: 0, videoTrack: 2, linkGroupId: 'gt', groupLook: titleLook, transform: { x: -35, y: -35, scale: 20 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A red clip that wipes in from the left edge to the right over two seconds and dissolves out over the last two,
  // and above it for its first two seconds a blue picture at half size in the lower right quarter that wipes
  // in the same way at an even pace; then in the lower left quarter a blue picture that wipes into a green
  // one over a second at the third second.
  writeProjectFile(projectsDir, {
    id: 'entrances',
    name: 'Entrances',
    updatedAt: 1_030_000_000_000,
    transcript: {
      kind: 'video',
      sources: [...redAndBlue, { id: 'green', sourcePath: green, proxyPath: green, info }],
      clips: [clip('e1', 'red', { edgeTransitions: { in: { kind: 'wipe', direction: 'right', duration: 2 }, out: { kind: 'dissolve', duration: 2 } } })],
      liftedClips: [
        clip('e2', 'blue', { out: 2, connectStartSec: 0, videoTrack: 1, transform: { x: 25, y: 30, scale: 50 }, edgeTransitions: { in: { kind: 'wipe', direction: 'right', duration: 2, ease: 'linear' } } }),
        clip('e3', 'blue', { out: 1, connectStartSec: 2, videoTrack: 1, transform: { x: -25, y: 30, scale: 50 }, transition: { kind: 'wipe', direction: 'right', duration: 1, ease: 'linear', partnerClipId: 'e4' } }),
        clip('e4', 'green', { out: 1, connectStartSec: 3, videoTrack: 1, transform: { x: -25, y: 30, scale: 50 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Over a green storyline of 16 s, on the track above: a red and a blue picture joined at 4 s by a
  // two-second light leak, then a red and a blue picture at half their opacity joined at 12 s by a
  // linear two-second dissolve.
  writeProjectFile(projectsDir, {
    id: 'trackblends',
    name: 'Track blends',
    updatedAt: 1_035_000_000_000,
    transcript: {
      kind: 'video',
      sources: [...redAndBlue, { id: 'green', sourcePath: green, proxyPath: green, info }],
      clips: ['b1', 'b2', 'b3', 'b4'].map((id) => clip(id, 'green')),
      liftedClips: [
        clip('k1', 'red', { connectStartSec: 0, videoTrack: 1, transition: { kind: 'lightLeak', duration: 2, partnerClipId: 'k2' } }),
        clip('k2', 'blue', { connectStartSec: 4, videoTrack: 1 }),
        clip('k3', 'red', { connectStartSec: 8, videoTrack: 1, opacity: 50, transition: { kind: 'dissolve', duration: 2, ease: 'linear', partnerClipId: 'k4' } }),
        clip('k4', 'blue', { connectStartSec: 12, videoTrack: 1, opacity: 50 }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A picture on the track above and nothing on the main track.
  writeProjectFile(projectsDir, {
    id: 'trackonly',
    name: 'Track only',
    updatedAt: 1_020_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'blue', sourcePath: blue, proxyPath: blue, info }],
      clips: [],
      liftedClips: [clip('b1', 'blue', { connectStartSec: 0, videoTrack: 1 })],
      output: { width: 1280, height: 720 },
    },
  });
}

/** Writes the sources the page engine plays only through copies or sections it makes: slow-seeking Full HD footage and a 24-bit WAV. */
export function writeSlowSources(desktop) {
  const { projectsDir, mediaDir } = previewFolders(desktop);
  // Full HD footage at 60 fps with a keyframe every 10 s: a seek decodes up to 600 pictures. Tagged
  // with the BT.601 matrix it is coded with, so that it plays from its file: untagged, the page
  // engine's software drawing would read it as BT.709, which it draws off, and play it from a copy.
  const sparse = path.join(mediaDir, 'sparse.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=1920x1080:r=60:d=12', '-c:v', 'libx264', '-preset', 'ultrafast',
    '-g', '600', '-keyint_min', '600', '-sc_threshold', '0', '-pix_fmt', 'yuv420p', '-colorspace', 'smpte170m', sparse,
  ]);
  writeProjectFile(projectsDir, {
    id: 'sparse',
    name: 'Sparse keyframes',
    updatedAt: 1_010_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'sparse', sourcePath: sparse, proxyPath: sparse, info: { duration: 12, hasAudio: false, hasVideo: true, width: 1920, height: 1080, frameRate: 60, videoCodec: 'h264', colorSpace: 'smpte170m' } }],
      clips: [clip('k1', 'sparse', { out: 12 })],
      output: { width: 1920, height: 1080 },
    },
  });
  // A 24-bit WAV, which the page engine cannot play, and a second one whose file is gone.
  const studio = path.join(mediaDir, 'studio.wav');
  // Long enough that making its copy takes a moment, in which the preview shows how far it is.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=440:d=180', '-ac', '2', '-ar', '48000', '-c:a', 'pcm_s24le', studio]);
  const wavInfo = { duration: 180, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s24le', audioChannels: 2, audioSampleRate: 48000 };
  writeProjectFile(projectsDir, {
    id: 'studio',
    name: 'Studio sound',
    updatedAt: 1_020_000_000_000,
    transcript: {
      kind: 'audio',
      sources: [
        { id: 'studio', sourcePath: studio, proxyPath: studio, info: wavInfo },
        { id: 'gone', sourcePath: path.join(mediaDir, 'gone.wav'), proxyPath: path.join(mediaDir, 'gone.wav'), info: wavInfo },
      ],
      clips: [clip('s1', 'studio', { out: 180 }), clip('s2', 'gone', { out: 3 })],
      output: { width: 1280, height: 720 },
    },
  });
}

// Frame-numbered footage: frame n of a 30 fps picture shows n in binary as eight columns, bit 0 at
// the left, each white for 1 and black for 0.
export const NUMBERED_RATE = 30;
const NUMBERED_PICTURE = `nullsrc=s=320x180:r=${NUMBERED_RATE}:d=8,geq=lum='255*mod(floor(N/pow(2,floor(X*8/W))),2)':cb=128:cr=128`;

/**
 * Writes two 8 s projects of frame-numbered footage that the page engine plays only from sections:
 * an .avi with sound, and an MPEG-TS file whose one keyframe is its first picture.
 */
export function writeNumberedSources(desktop) {
  const { projectsDir, mediaDir } = previewFolders(desktop);
  const avi = path.join(mediaDir, 'numbered.avi');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', NUMBERED_PICTURE, '-f', 'lavfi', '-i', 'sine=f=440:d=8', '-shortest',
    '-c:v', 'mpeg4', '-q:v', '2', '-c:a', 'pcm_s16le', avi,
  ]);
  const ts = path.join(mediaDir, 'onekey.ts');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', NUMBERED_PICTURE, '-c:v', 'libx264', '-g', '240', '-keyint_min', '240', '-sc_threshold', '0',
    '-pix_fmt', 'yuv420p', ts,
  ]);
  const info = { duration: 8, hasVideo: true, width: 320, height: 180, frameRate: NUMBERED_RATE };
  for (const [id, name, file, facts] of [
    ['numbered', 'Numbered frames', avi, { hasAudio: true, videoCodec: 'mpeg4', audioCodec: 'pcm_s16le' }],
    ['onekey', 'One keyframe', ts, { hasAudio: false, videoCodec: 'h264' }],
  ]) {
    writeProjectFile(projectsDir, {
      id,
      name,
      updatedAt: 1_005_000_000_000,
      transcript: {
        kind: 'video',
        sources: [{ id, sourcePath: file, proxyPath: file, info: { ...info, ...facts } }],
        clips: [clip('n1', id, { out: 8 })],
        output: { width: 1280, height: 720 },
      },
    });
  }
}

/** The number of the frame-numbered picture the preview shows. */
export async function stageFrameNumber(page) {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
  const { at } = readPng(Buffer.from(shot.data, 'base64'));
  let n = 0;
  for (let bit = 0; bit < 8; bit += 1) {
    const p = at((bit + 0.5) / 8, 0.5);
    if (p.r + p.g + p.b > 3 * 128) n |= 1 << bit;
  }
  return n;
}

/** Starts the application of `desktop` and connects to its page, the frame folder remembered and the magnet off. */
export async function launchPreview(desktop) {
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);

  // The magnetic timeline would close the gap when the project opens.
  await page.evaluate(`localStorage.setItem('ve_frame_folder', ${JSON.stringify(previewFolders(desktop).framesDir)}), localStorage.setItem('ve_magnetic_timeline_v2', '0'), true`);
  return { app, page };
}

/**
 * A desktop for a suite that reads back what the preview plays: its project and footage folders and
 * an exports folder, the projects `writeProjects` writes into them, a sound server, whose output the
 * preview's sound is read from, and the application started with the exports folder remembered.
 * A start that fails stops the desktop.
 */
export async function startSoundPreview(writeProjects) {
  const desktop = await startDesktop();
  try {
    const { projectsDir, mediaDir } = projectFolders(desktop);
    const exportsDir = path.join(desktop.root, 'exports');
    mkdirSync(exportsDir);
    writeProjects({ projectsDir, mediaDir });
    await desktop.startSound();
    const app = await desktop.launch();
    const page = await desktop.connect(app.port);
    await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
    return { desktop, page, projectsDir, exportsDir };
  } catch (error) {
    await desktop.stop();
    throw error;
  }
}

export const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
export const isBlue = (p) => p.b > 180 && p.r < 80 && p.g < 80;
export const isGreen = (p) => p.g > 90 && p.r < 60 && p.b < 60;
export const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;
export const within = (v, from, to) => v >= from && v <= to;

/** The seek, reading and pointer helpers of the preview's cases, on the connected `page` of `desktop`. */
export function previewDriver(desktop, page) {
  const { projectsDir } = previewFolders(desktop);

  const press = (what, selector, text) => pressIn(page, what, selector, text);

  const stagePixel = (fx, fy) => stagePixelOf(page, fx, fy);

  /** Moves the transport's seek bar to t seconds as a user's drag of it does. */
  const seekTo = (t) =>
    page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(seek, '${t}');
      seek.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);

  const state = () =>
    page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      const shown = [...document.querySelectorAll('.lq-preview-video')].find((v) => getComputedStyle(v).visibility === 'visible');
      const file = shown ? decodeURIComponent(shown.currentSrc).split('/').pop() : null;
      return {
        time: Number(seek.value),
        max: Number(seek.max),
        source: file,
        url: shown ? shown.currentSrc : null,
        sourceTime: shown ? shown.currentTime : null,
        volume: shown ? shown.volume : null,
        playing: document.querySelector('.lq-transport-play').textContent === 'Pause',
        audible: [...document.querySelectorAll('.lq-preview-video')].some((v) => !v.paused && !v.muted),
      };
    })()`);

  /** Reloads the page, which shows the projects again. */
  async function backToProjects() {
    await page.evaluate('location.reload(), true');
    await waitFor('the projects again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
  }

  const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));

  /** Left-button mouse events with modifiers (1 Alt, 2 Ctrl), as the pointer sends them. */
  const mouseAt = (type, { x, y }, { buttons = 0, clickCount = 1, modifiers = 0, button = 'left' } = {}) =>
    page.client.Input.dispatchMouseEvent({ type, x, y, button, buttons, clickCount, modifiers });
  const doubleClick = async (at) => {
    await mouseAt('mouseMoved', at);
    for (const clickCount of [1, 2]) {
      await mouseAt('mousePressed', at, { buttons: 1, clickCount });
      await mouseAt('mouseReleased', at, { clickCount });
    }
  };
  const rectIn = (selector) =>
    page.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element) return null;
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);

  return { press, stagePixel, seekTo, state, backToProjects, readProject, mouseAt, doubleClick, rectIn };
}
