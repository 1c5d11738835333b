// @vitest-environment jsdom
// The advanced view's choices: a codec or format change carries the quality and sound tiers over,
// the switch between the views turns the applied card into custom settings and back, the custom
// settings reach the encoder's arguments, and the encoder chosen per codec is stored as the
// pipeline reads it.

import { beforeEach, describe, expect, it } from 'vitest';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { audioArguments, renderSettings, videoArguments, type SoundCodec, type VideoCodec } from '../render/encoderArgs';
import { documentPresets } from '../render/exportPresets';
import {
  chosenOutput,
  initialChoices,
  recommendedReset,
  saveEncoderChoice,
  storedEncoderChoices,
  withFormat,
  withQualityMode,
  withRateControl,
  withSoundCodec,
  withVideoCodec,
  type AdvancedChoices,
  type Choices,
} from './exportChoices';

const camera: SourceInfo = {
  duration: 60, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30,
  videoCodec: 'h264', videoBitrate: 8_000_000, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 2,
};

function walk(output: Record<string, unknown> = {}): ProjectDocument {
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: '/media/cam.mp4', proxyPath: '/media/cam.mp4', info: camera }],
    clips: [clip('c1', 0, 60, {}, 's1')],
    output: { width: 1920, height: 1080, fps: 30, ...output },
  });
}

const advanced = (patch: Partial<AdvancedChoices>): AdvancedChoices => ({
  videoCodec: 'h264', soundCodec: 'aac', rateControl: 'quality', quality: 18, maxVideoBitrateMbps: null, videoBitrateMbps: 8,
  audioBitrateKbps: 192, sampleRate: null, channels: null, bitDepth: 16, proresProfile: 'standard', ...patch,
});

/** The output the pipeline would apply for the choices: the card's or the custom settings. */
const applied = (document: ProjectDocument, choices: Choices) => documentPresets({ ...document, output: chosenOutput(document.output, choices) }).output;

describe('a frame rate that follows the footage', () => {
  const pal = (output: Record<string, unknown>) => {
    const document = walk(output);
    return { ...document, sources: document.sources.map((s) => ({ ...s, info: { ...s.info, frameRate: 25 } })) };
  };

  it("opens at the footage's matched rate and stores it, still following, when left as it is", () => {
    const document = pal({ matchFootageFps: true });
    const choices = initialChoices(document, 'Walk', true);
    expect(choices.fps).toBe(24);
    expect(chosenOutput(document.output, choices)).toMatchObject({ fps: 24, matchFootageFps: true });
  });

  it('stops following once another rate is picked, and never follows when the project chose its rate', () => {
    const document = pal({ matchFootageFps: true });
    const picked = chosenOutput(document.output, { ...initialChoices(document, 'Walk', true), fps: 60 });
    expect(picked.fps).toBe(60);
    expect(picked.matchFootageFps).toBeUndefined();
    expect(initialChoices(pal({}), 'Walk', true).fps).toBe(30);
  });
});

describe('a codec change carries the quality over', () => {
  it.each<[string, Partial<AdvancedChoices>, VideoCodec, Partial<AdvancedChoices>]>([
    ["H.264's balanced tier becomes HEVC's", { quality: 18 }, 'hevc', { quality: 22 }],
    ["H.264's high tier becomes AV1's", { quality: 16 }, 'av1', { quality: 24 }],
    ['a number off the tiers stays, within the new range', { quality: 20 }, 'vp9', { quality: 20 }],
    ['AV1 past H.264 range is clamped to it', { videoCodec: 'av1', quality: 60 }, 'h264', { quality: 51 }],
    ["H.264's small tier becomes ProRes LT", { quality: 23 }, 'prores', { proresProfile: 'lt' }],
    ["the nearest tier's profile for a number off the tiers", { quality: 15 }, 'prores', { proresProfile: 'hq' }],
    ['ProRes HQ becomes the high tier', { videoCodec: 'prores', proresProfile: 'hq' }, 'vp9', { quality: 24 }],
    ['ProRes Proxy becomes the small tier', { videoCodec: 'prores', proresProfile: 'proxy' }, 'h264', { quality: 23 }],
  ])('%s', (_name, from, codec, expected) => {
    expect(withVideoCodec(advanced(from), codec)).toMatchObject({ videoCodec: codec, ...expected });
  });
});

describe('a sound codec change carries the bitrate tier over', () => {
  it.each<[string, Partial<AdvancedChoices>, SoundCodec, Partial<AdvancedChoices>]>([
    ["AAC's balanced 192 kbps becomes Opus's 128", { audioBitrateKbps: 192 }, 'opus', { audioBitrateKbps: 128 }],
    ["AAC's high 256 kbps becomes MP3's 320", { audioBitrateKbps: 256 }, 'mp3', { audioBitrateKbps: 320 }],
    ['a bitrate off the tiers stays', { audioBitrateKbps: 160 }, 'opus', { audioBitrateKbps: 160 }],
    ['a rate the new codec does not offer matches the source', { soundCodec: 'flac', sampleRate: 96000 }, 'opus', { sampleRate: null }],
    ['a rate it offers stays', { sampleRate: 48000 }, 'flac', { sampleRate: 48000 }],
  ])('%s', (_name, from, codec, expected) => {
    expect(withSoundCodec(advanced(from), codec)).toMatchObject({ soundCodec: codec, ...expected });
  });
});

describe('another format', () => {
  const choices = (patch: Partial<AdvancedChoices>, container = 'mp4'): Choices => ({ ...initialChoices(walk(), 'Walk', true), container, advanced: advanced(patch) });
  it.each<[string, Partial<AdvancedChoices>, string, string, Partial<AdvancedChoices>]>([
    ['WebM takes VP9 and Opus at their tiers', {}, 'mp4', 'webm', { videoCodec: 'vp9', quality: 31, soundCodec: 'opus', audioBitrateKbps: 128 }],
    ['MOV keeps HEVC and gives FLAC way to AAC', { videoCodec: 'hevc', quality: 22, soundCodec: 'flac' }, 'mkv', 'mov', { videoCodec: 'hevc', quality: 22, soundCodec: 'aac' }],
    ['MP4 gives ProRes way to H.264 at its tier', { videoCodec: 'prores', proresProfile: 'hq' }, 'mov', 'mp4', { videoCodec: 'h264', quality: 16 }],
  ])('%s', (_name, from, container, next, expected) => {
    expect(withFormat(choices(from, container), 'video', next)).toMatchObject({ kind: 'video', container: next, advanced: expected });
  });

  it('drops a sample rate an audio-only format cannot carry', () => {
    expect(withFormat(choices({ soundCodec: 'flac', sampleRate: 96000 }, 'mkv'), 'audio', 'mp3').advanced.sampleRate).toBeNull();
  });
});

describe('the simple and advanced views', () => {
  it('turns the applied card into custom settings and goes back to that card', () => {
    const document = walk();
    const simple = { ...initialChoices(document, 'Walk', true), preset: 'small' as const, simplePreset: 'small' as const };
    const card = applied(document, simple);
    const custom = withQualityMode(simple, 'advanced', card, true);
    expect(custom.preset).toBe('custom');
    expect(custom.advanced).toMatchObject({ videoCodec: 'h264', rateControl: 'quality', quality: card.encoding!.quality, maxVideoBitrateMbps: card.encoding!.maxVideoBitrateMbps, audioBitrateKbps: card.encoding!.audioBitrateKbps });
    // What the card gave is what the custom settings export.
    expect(renderSettings(applied(document, custom), true).options).toEqual(renderSettings(card, true).options);
    expect(withQualityMode(custom, 'simple', card, true).preset).toBe('small');
  });

  it('a maximum file size is a rate control of the advanced view, and one that cannot be fitted keeps the custom settings', () => {
    const document = walk();
    const choices = withQualityMode(initialChoices(document, 'Walk', true), 'advanced', applied(document, initialChoices(document, 'Walk', true)), true);
    const sized = withRateControl({ ...choices, targetMb: 10 }, 'size');
    expect(chosenOutput(document.output, sized)).toMatchObject({ exportPreset: 'size', exportTargetMb: 10 });
    const lossless = withRateControl({ ...sized, container: 'mkv', advanced: { ...sized.advanced, soundCodec: 'flac' } }, 'size');
    expect(chosenOutput(document.output, lossless).exportPreset).toBe('custom');
  });

  it('"Reset to recommended" is the recommended card of H.264 with AAC as custom settings', () => {
    const document = walk();
    const base = initialChoices(document, 'Walk', true);
    const hevc: Choices = { ...base, container: 'mkv', preset: 'custom', advanced: advanced({ videoCodec: 'hevc', quality: 30, soundCodec: 'opus', audioBitrateKbps: 64, channels: 1 }) };
    const reset = recommendedReset(hevc, (next) => applied(document, next), true);
    const card = applied(document, { ...base, container: 'mkv', preset: 'recommended' });
    expect(reset.preset).toBe('custom');
    expect(reset.advanced).toMatchObject({ videoCodec: 'h264', soundCodec: 'aac', quality: 18, audioBitrateKbps: card.encoding!.audioBitrateKbps, channels: card.format!.channels, maxVideoBitrateMbps: card.encoding!.maxVideoBitrateMbps });
  });
});

describe('custom settings reach the command line', () => {
  const base = initialChoices(walk(), 'Walk', true);
  it.each<[string, string, string, Partial<AdvancedChoices>, string[], string[]]>([
    [
      'HEVC at a constant bitrate with mono Opus in MKV',
      'mkv',
      'libx265',
      { videoCodec: 'hevc', rateControl: 'cbr', videoBitrateMbps: 1.5, soundCodec: 'opus', audioBitrateKbps: 96, channels: 1 },
      ['-c:v', 'libx265', '-preset', 'medium', '-x265-params', 'log-level=error', '-b:v', '1.5M', '-minrate', '1.5M', '-maxrate', '1.5M', '-bufsize', '1.5M', '-pix_fmt', 'yuv420p'],
      ['-c:a', 'libopus', '-b:a', '96k', '-ar', '48000', '-ac', '1'],
    ],
    [
      'H.264 at constant quality under a bitrate limit, AAC at 44.1 kHz',
      'mp4',
      'libx264',
      { quality: 21, maxVideoBitrateMbps: 4, audioBitrateKbps: 128, sampleRate: 44100 },
      ['-c:v', 'libx264', '-preset', 'medium', '-x264-params', 'me=umh:merange=64', '-crf', '21', '-maxrate', '4M', '-bufsize', '8M', '-pix_fmt', 'yuv420p'],
      ['-c:a', 'aac', '-b:a', '128k', '-ar', '44100'],
    ],
    [
      'VP9 at an average bitrate',
      'webm',
      'libvpx-vp9',
      { videoCodec: 'vp9', rateControl: 'vbr', videoBitrateMbps: 3, soundCodec: 'opus', audioBitrateKbps: 128 },
      ['-c:v', 'libvpx-vp9', '-deadline', 'good', '-cpu-used', '4', '-row-mt', '1', '-b:v', '3M', '-pix_fmt', 'yuv420p'],
      ['-c:a', 'libopus', '-b:a', '128k', '-ar', '48000'],
    ],
    [
      'ProRes LT with 24-bit PCM at 96 kHz',
      'mov',
      'prores_ks',
      { videoCodec: 'prores', proresProfile: 'lt', soundCodec: 'pcm', bitDepth: 24, sampleRate: 96000, channels: 2 },
      ['-c:v', 'prores_ks', '-profile:v', '1', '-vendor', 'apl0', '-pix_fmt', 'yuv422p10le'],
      ['-c:a', 'pcm_s24le', '-ar', '96000', '-ac', '2'],
    ],
  ])('%s', (_name, container, encoder, patch, video, sound) => {
    const choices: Choices = { ...base, container, preset: 'custom', advanced: advanced(patch) };
    const { options } = renderSettings(chosenOutput(walk().output, choices), true);
    expect(videoArguments(encoder, options).slice(0, video.length)).toEqual(video);
    expect(audioArguments(options)).toEqual(sound);
  });
});

describe('the encoder chosen per codec', () => {
  beforeEach(() => localStorage.clear());

  it.each<[string, Record<string, string>, Record<string, string>, Record<string, string | null>]>([
    ['keeps known encoders of their own codec', { ve_encoder_by_codec: '{"hevc":"libx265","av1":"libx264","vp9":"vp9_qsv"}' }, { hevc: 'libx265' }, {}],
    ['reads the older single choice as the H.264 one', { ve_encoder: 'h264_qsv' }, { h264: 'h264_qsv' }, { ve_encoder: 'h264_qsv' }],
    ['the per-codec choice wins over the older one', { ve_encoder: 'h264_qsv', ve_encoder_by_codec: '{"h264":"libx264"}' }, { h264: 'libx264' }, {}],
    ['removes an older choice that is no H.264 encoder', { ve_encoder: 'libx265' }, {}, { ve_encoder: null }],
    ['reads nothing from a broken record', { ve_encoder_by_codec: '{"h264":' }, {}, {}],
  ])('%s', (_name, stored, expected, after) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(storedEncoderChoices()).toEqual(expected);
    for (const [key, value] of Object.entries(after)) expect(localStorage.getItem(key)).toBe(value);
  });

  it('saves a choice for its codec, drops the older key, and removes the record when Auto leaves it empty', () => {
    localStorage.setItem('ve_encoder', 'h264_qsv');
    saveEncoderChoice('hevc', 'libx265');
    expect(JSON.parse(localStorage.getItem('ve_encoder_by_codec')!)).toEqual({ h264: 'h264_qsv', hevc: 'libx265' });
    expect(localStorage.getItem('ve_encoder')).toBeNull();
    saveEncoderChoice('h264', null);
    saveEncoderChoice('hevc', null);
    expect(localStorage.getItem('ve_encoder_by_codec')).toBeNull();
  });
});
