// A clip whose background was removed renders from its cut-out: the storyline piece reads the
// stand-in source with its sound given to a piece of its own, a track's clip reads it too, and the
// export really draws the cut-out's figure over what lies below it, with its source's sound mixed back.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { adaptArguments, formsOfVersion, type FfmpegForms } from '../../media/ffmpegForms';
import { cutoutSourceId } from '../../project/model/clipLook';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { framePixel, REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { seconds } from './filterNumbers';
import { cutoutDecoderArgs, missingCutouts, withCutoutSources } from './cutoutPictures';
import { buildExportCommand, EDGE_FADE_SEC } from './exportCommand';
import { soundMixCommand } from './soundMix';
import { defaultEncoderOptions } from './storylineGraph';
import { resolveStoryline } from './resolveStoryline';
import { makeTestMovie } from './__fixtures__/testMedia';

const CUTOUT = 'cutout-0b7c2d6e-1f3a-4c5b-9d8e-7a6b5c4d3e2f.webm';

const removal = (dir: string, extra: Record<string, unknown> = {}) => ({ backgroundRemoval: { version: 1, path: `${dir}/cutouts/${CUTOUT}`, width: 320, height: 180, ...extra } });

function project(dir: string, raw: Record<string, unknown>): ProjectDocument {
  const document = normalizeDocument({
    sources: [
      {
        id: 's1',
        sourcePath: `${dir}/wide.mp4`,
        proxyPath: `${dir}/wide.mp4`,
        info: { duration: 4, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioChannels: 1 },
      },
      { id: 's3', sourcePath: `${dir}/still.png`, proxyPath: `${dir}/still.png`, info: { duration: 5, hasVideo: true, hasAudio: false, width: 200, height: 100, isImage: true } },
    ],
    output: { width: 320, height: 180, fps: 30, quality: 'small' },
    ...raw,
  });
  return { ...document, sources: withCutoutSources(document.sources, [...document.clips, ...(document.liftedClips ?? [])]) };
}

describe('the decoder of a cut-out input', () => {
  const file = `/p/cutouts/${CUTOUT}`;
  it.each([
    ['a cut-out input gets the decoder that keeps alpha', ['-ss', '1', '-i', file], ['-ss', '1', '-c:v', 'libvpx-vp9', '-i', file]],
    ['an input that names its own decoder keeps it', ['-c:v', 'vp9', '-i', file], ['-c:v', 'vp9', '-i', file]],
    ['the long form of that option counts too', ['-codec:v', 'vp9', '-i', file], ['-codec:v', 'vp9', '-i', file]],
    ["the previous input's decoder is not this one's", ['-c:v', 'h264', '-i', 'a.mp4', '-i', file], ['-c:v', 'h264', '-i', 'a.mp4', '-c:v', 'libvpx-vp9', '-i', file]],
    ['other files are left alone', ['-i', '/p/cutout-notes.webm', '-i', 'a.mp4', 'out.mp4'], ['-i', '/p/cutout-notes.webm', '-i', 'a.mp4', 'out.mp4']],
    ['the output named like a cut-out is not an input', ['-i', 'a.mp4', file], ['-i', 'a.mp4', file]],
  ])('%s', (_, args, want) => {
    expect(cutoutDecoderArgs(args)).toEqual(want);
  });
});

describe('the storyline of a clip with its background removed', () => {
  const standIn = cutoutSourceId(`/m/cutouts/${CUTOUT}`);

  it('reads the cut-out for the picture and the source for the sound, at the same place', () => {
    const document = project('/m', { clips: [clip('c0', 0, 1), clip('c1', 1, 3, { ...removal('/m'), volume: 50 })] });
    const storyline = resolveStoryline(document);
    expect(storyline.clips.map((c) => c.sourceId)).toEqual(['s1', standIn]);
    expect(storyline.clips[1].look.audioEnabled).toBe(false);
    expect(document.sources.find((s) => s.id === standIn)).toMatchObject({ sourcePath: `/m/cutouts/${CUTOUT}`, info: { hasAlpha: true, hasAudio: false, width: 320, height: 180, duration: 4 } });
    expect(storyline.sounds).toHaveLength(1);
    const [sound] = storyline.sounds;
    expect([sound.clip.sourceId, sound.clip.in, sound.clip.out, sound.timelineIn, sound.timelineOut, sound.clip.volume, sound.clip.videoEnabled]).toEqual(['s1', 1, 3, 1, 3, 50, false]);
  });

  it.each([
    ['bypassed', { ...removal('/m', { bypassed: true }) }],
    ['with its picture off', { ...removal('/m'), videoEnabled: false }],
  ])('plays its own source when the removal is %s', (_, extra) => {
    const storyline = resolveStoryline(project('/m', { clips: [clip('c1', 0, 2, extra)] }));
    expect(storyline.clips.map((c) => c.sourceId)).toEqual(['s1']);
    expect(storyline.sounds).toEqual([]);
  });

  // The sound of a cut-out piece is measured against the same storyline without the cut-out: the
  // fades that piece's sound gets there (its sound fades, a transition's crossfade and, as every
  // storyline clip's sound, its picture fades) are the truth.
  it.each([
    ['its own sound fades', { audioFadeInSec: 0.5, audioFadeOutSec: 0.25, fadeInSec: 1 }, {}],
    ['the crossfade of a transition into it', {}, { transition: { kind: 'dissolve', duration: 1, audioCrossfade: true, partnerClipId: 'c1' } }],
    ['no fades on a later piece of a faded clip', { audioFadeInSec: 0.5 }, { transition: { kind: 'dissolve', duration: 0.5, partnerClipId: 'c1' } }],
  ] as const)('gives the sound of a cut-out piece what the piece itself would play: %s', (_, cutLook, firstLook) => {
    const clips = (cut: boolean) => [clip('c0', 0, 3, firstLook), clip('c1', 1, 3, { ...cutLook, ...(cut ? removal('/m') : {}) })];
    const plain = resolveStoryline(project('/m', { clips: clips(false) }));
    const cut = resolveStoryline(project('/m', { clips: clips(true) }));
    const own = plain.clips.find((c) => c.clipId === 'c1')!;
    const [sound] = cut.sounds;
    // What the plain piece's sound applies: its sound fades and its picture's fades.
    expect(sound.soundFades).toEqual([...own.soundFades, ...own.fades]);
    expect([sound.timelineIn, sound.timelineOut, sound.clip.in, sound.clip.out]).toEqual([own.timelineIn, own.timelineOut, own.sourceIn, own.sourceOut]);
    // The clip's own fade fields would be counted again by the mixer: they are gone.
    expect([sound.clip.fadeInSec, sound.clip.audioFadeInSec, sound.clip.fadeOutSec]).toEqual([undefined, undefined, undefined]);
  });

  it('mixes the crossfade of a cut-out piece as the storyline would', () => {
    const transition = { transition: { kind: 'dissolve', duration: 1, audioCrossfade: true, partnerClipId: 'c1' } };
    const storyline = resolveStoryline(project('/m', { clips: [clip('c0', 0, 3, transition), clip('c1', 1, 3, removal('/m'))] }));
    const mix = soundMixCommand('/m/main.mp4', storyline.sounds, project('/m', {}).sources, { kind: 'video', encoderOptions: defaultEncoderOptions(), audioFade: 0, faststart: false, outputPath: '/m/out.mp4' });
    const { st, d } = storyline.sounds[0].soundFades!.find((fade) => fade.type === 'in')!;
    expect(mix.args.join(' ')).toContain(`afade=t=in:st=${seconds(st)}:d=${seconds(d)}:curve=tri`);
  });

  it('reads the cut-out for a clip on a track, whose own sound plays apart as before', () => {
    const document = project('/m', { clips: [clip('c0', 0, 3)], liftedClips: [clip('l1', 0, 2, { ...removal('/m'), connectStartSec: 0.5, videoTrack: 1 })] });
    const storyline = resolveStoryline(document);
    expect(storyline.layers.map((l) => l.clip.sourceId)).toEqual([standIn]);
    expect(storyline.sounds.map((s) => s.clip.sourceId)).toEqual(['s1']);
  });
});

describe('the cut-outs an export would draw from files that are gone', () => {
  const gone = `/m/cutouts/${CUTOUT}`;
  const other = '/m/cutouts/cutout-1b7c2d6e-1f3a-4c5b-9d8e-7a6b5c4d3e2f.webm';
  const exists = (path: string) => Promise.resolve(path !== gone);
  it.each([
    ['a storyline clip, named at its place', { clips: [clip('c0', 0, 1), clip('c1', 1, 3, removal('/m'))] }, [{ clipId: 'c1', sourcePath: '/m/wide.mp4', timelineIn: 1 }]],
    ['a clip on a track', { clips: [clip('c0', 0, 3)], liftedClips: [clip('l1', 0, 2, { ...removal('/m'), connectStartSec: 0.5, videoTrack: 1 })] }, [{ clipId: 'l1', sourcePath: '/m/wide.mp4', timelineIn: 0.5 }]],
    ['nothing while the clip shows its original', { clips: [clip('c1', 0, 2, removal('/m', { bypassed: true }))] }, []],
    ['nothing while its picture is off', { clips: [clip('c1', 0, 2, { ...removal('/m'), videoEnabled: false })] }, []],
    ['nothing for a cut-out still there', { clips: [clip('c1', 0, 2, { backgroundRemoval: { version: 1, path: other, width: 320, height: 180 } })] }, []],
  ] as const)('%s', async (_, raw, want) => {
    const document = project('/m', raw);
    const found = await missingCutouts([...document.clips, ...(document.liftedClips ?? [])], document.sources, resolveStoryline(document), exists);
    expect(found).toEqual(want);
  });
});

describe('an export of a cut-out', () => {
  let dir: string;
  let forms: FfmpegForms;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lq-cutout-'));
    forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
    mkdirSync(join(dir, 'cutouts'));
    await Promise.all([
      makeTestMovie(join(dir, 'wide.mp4'), { seconds: 4, size: '320x180' }),
      runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=orange:s=200x100', '-frames:v', '1', join(dir, 'still.png')]),
      // A white square (120..200, 50..130) in a transparent frame, coded as the job codes its result.
      runTool('ffmpeg', [
        '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=white:s=320x180:r=30:d=4,format=yuva420p',
        '-vf', "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(between(X,120,199)*between(Y,50,129),255,0)'",
        '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-b:v', '0', '-crf', '20', '-deadline', 'realtime', join(dir, 'cutouts', CUTOUT),
      ]),
    ]);
  }, REAL_RUN_LIMIT_MS);

  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it.each([
    ['over the black of the storyline', [], [0, 0, 0]],
    ['over a picture on a lower track', [clip('l1', 0, 2, { connectStartSec: 0, videoTrack: -1 }, 's3')], [255, 165, 0]],
  ])('draws the figure %s', async (_, liftedClips, outside) => {
    const document = project(dir, { clips: [clip('c1', 0, 2, removal(dir))], liftedClips });
    const output = join(dir, `out-${liftedClips.length}.mp4`);
    const built = buildExportCommand(document, { outputPath: output, tempDir: dir, availableEncoders: ['libx264'] });
    const [command] = built.plan.commands;
    for (const file of command.files) writeFileSync(file.path, file.text);
    const run = await runProgram('ffmpeg', adaptArguments(cutoutDecoderArgs(command.args), forms));
    expect(run.code, run.stderr.split('\n').slice(-15).join('\n')).toBe(0);
    const near = (rgb: number[], want: readonly number[]) => rgb.every((v, i) => Math.abs(v - want[i]) < 16);
    for (const [x, y, want, what] of [
      [160, 90, [255, 255, 255], 'inside'],
      [40, 90, outside, 'left of it'],
      [260, 150, outside, 'below right of it'],
    ] as const) {
      const rgb = await framePixel(output, 1, x, y);
      expect(near(rgb, want), `${what}: ${rgb.join(' ')}`).toBe(true);
    }
    // The storyline renders the piece silent; the mixing pass brings back the tone of its source.
    const mixed = join(dir, `mixed-${liftedClips.length}.mp4`);
    const mix = soundMixCommand(output, resolveStoryline(document).sounds, document.sources, { kind: 'video', encoderOptions: defaultEncoderOptions(), audioFade: EDGE_FADE_SEC, faststart: true, outputPath: mixed });
    const mixRun = await runProgram('ffmpeg', adaptArguments(cutoutDecoderArgs(mix.args), forms));
    expect(mixRun.code, mixRun.stderr.split('\n').slice(-15).join('\n')).toBe(0);
    const meanLevel = async (file: string) => {
      const levels = await runProgram('ffmpeg', ['-hide_banner', '-ss', '0.5', '-t', '1', '-i', file, '-af', 'volumedetect', '-f', 'null', '-']);
      return Number(/mean_volume: (-?[\d.]+) dB/.exec(levels.stderr)?.[1]);
    };
    expect(await meanLevel(output)).toBeLessThan(-60);
    expect(await meanLevel(mixed)).toBeGreaterThan(-30);
  }, REAL_RUN_LIMIT_MS);
});
