// The quality cards and the size fit, from the footage's facts: what each card encodes with, the
// size it promises, and how a maximum file size is met or refused.

import { describe, expect, it } from 'vitest';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { normalizeExportSettings } from '../../project/model/output';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { renderSettings } from './encoderArgs';
import type { CensusKey } from './exportEstimates';
import { documentEstimate, documentPresets, fitToSize, recommendPresets, soundBitrates, soundShape, type PresetInputs } from './exportPresets';

const camera: SourceInfo = {
  duration: 60, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30,
  videoCodec: 'h264', videoBitrate: 8_000_000, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 2,
};
const full = { width: 1920, height: 1080, fps: 30 };

function inputs(format: Record<string, unknown> | undefined, sources: Record<string, SourceInfo>, census: [CensusKey, number][]): PresetInputs {
  const output = normalizeExportSettings({ width: 1920, height: 1080, fps: 30, ...(format ? { format } : {}) });
  return { settings: renderSettings(output, true), output, target: full, sources, census: new Map(census), duration: 60 };
}

describe('the quality cards', () => {
  it('an H.264 export of 8 Mbps 1080p footage: the tier qualities under falling caps, sound on the ladder, each with its size', () => {
    const { presets, typicalBps, capBps } = recommendPresets(inputs(undefined, { cam: camera }, [['video:cam', 60], ['audio:cam', 60]]));
    expect(typicalBps).toBe(8_000_000);
    expect(capBps).toBeCloseTo(0.3 * 1920 * 1080 * 30 * 1.5);
    expect(presets.map((p) => [p.id, p.encoding.quality, p.encoding.maxVideoBitrateMbps, p.encoding.audioBitrateKbps])).toEqual([
      ['recommended', 18, 28, 192],
      ['high', 20, 25.2, 192],
      ['smaller', 23, 21, 160],
      ['small', 28, 14, 128],
    ]);
    // 8 Mbps × 1.25 at the balanced quality, halving every 6 steps, plus the sound, over 60 s.
    const mb = (video: number, kbps: number) => ((video * 1e6 + kbps * 1000) * 60) / 8;
    expect(presets.map((p) => p.estimate?.bytes)).toEqual([
      mb(10, 192),
      mb(10 * 2 ** (-2 / 6), 192),
      mb(10 * 2 ** (-5 / 6), 160),
      mb(10 * 2 ** (-10 / 6), 128),
    ].map((bytes) => expect.closeTo(bytes, 0)));
    expect(presets.every((p) => p.estimate?.approximate && p.encoding.mode === 'quality')).toBe(true);
  });

  it('footage larger than the export needs less: a 4K source scaled to 1080p by the pixel rate to the 0.75', () => {
    const uhd = { ...camera, width: 3840, height: 2160, videoBitrate: 40_000_000 };
    const { typicalBps } = recommendPresets(inputs(undefined, { cam: uhd }, [['video:cam', 60]]));
    expect(typicalBps).toBeCloseTo(40_000_000 * 0.25 ** 0.75);
  });

  it('a sound-only WAV has one card: every card would be the same PCM file', () => {
    const { presets } = recommendPresets(inputs({ kind: 'audio', audioContainer: 'wav' }, { cam: camera }, [['audio:cam', 60]]));
    expect(presets.map((p) => p.id)).toEqual(['recommended']);
    expect(presets[0]!.estimate).toEqual({ bytes: (48000 * 2 * 16 * 60) / 8, approximate: false });
  });

  it.each([
    ['intra-frame footage gets ProRes HQ', 'prores', ['hq', 'standard', 'lt', 'proxy']],
    ['long-GOP footage gets ProRes 422', 'h264', ['standard', 'lt', 'proxy']],
  ])('%s', (_name, codec, profiles) => {
    const source = { ...camera, videoCodec: codec };
    const { presets } = recommendPresets(inputs({ videoContainer: 'mov', videoCodec: 'prores' }, { cam: source }, [['video:cam', 60], ['audio:cam', 60]]));
    expect(presets.map((p) => p.format.proresProfile)).toEqual(profiles);
    expect(presets.every((p) => p.encoding.maxVideoBitrateMbps === undefined && p.estimate === undefined)).toBe(true);
  });
});

describe('the sound of the cards', () => {
  it.each([
    ['AAC from 128 kbps AAC', 'aac', 128, [192, 160, 128]],
    ['AAC from a 256 kbps source', 'aac', 256, [320, 256, 192]],
    ['Opus at two thirds of the AAC rung', 'opus', 128, [128, 96, 64]],
    ['MP3 a rung above AAC', 'mp3', 128, [256, 192, 160]],
  ] as const)('%s', (_name, codec, kbps, [recommended, smaller, small]) => {
    expect(soundBitrates(codec, 'video', [{ kbps, seconds: 10 }], 192)).toEqual({ recommended, smaller, small });
  });

  it('without any source sound the tiers stand; lossless output keeps its rate', () => {
    expect(soundBitrates('aac', 'video', [], 192)).toEqual({ recommended: 192, smaller: 128, small: 128 });
    expect(soundBitrates('flac', 'video', [{ kbps: 128, seconds: 1 }], 192)).toEqual({ recommended: 192, smaller: 192, small: 192 });
  });

  it.each([
    ['one shared allowed rate and stereo: match the source', [{ audioSampleRate: 48000, audioChannels: 2 }], 'aac', { sampleRate: null, channels: null, bitDepth: 16 }],
    ['mixed rates: the first allowed at or above the highest', [{ audioSampleRate: 44100, audioChannels: 1 }, { audioSampleRate: 48000, audioChannels: 2 }], 'aac', { sampleRate: 48000, channels: 2, bitDepth: 16 }],
    ['a 96 kHz source on lossy sound is held at 48 kHz', [{ audioSampleRate: 96000, audioChannels: 6 }], 'aac', { sampleRate: 48000, channels: 2, bitDepth: 16 }],
    ['24-bit sound into FLAC keeps 24 bits and its rate', [{ audioSampleRate: 96000, audioChannels: 2, audioBitDepth: 24 }], 'flac', { sampleRate: null, channels: null, bitDepth: 24 }],
  ] as const)('%s', (_name, sound, codec, shape) => {
    const sources = sound.map((s) => ({ duration: 1, hasVideo: false, hasAudio: true, ...s }));
    expect(soundShape(codec, sources)).toEqual(shape);
  });
});

describe('a maximum file size', () => {
  const fit = (targetMb: number, more: Partial<Parameters<typeof fitToSize>[0]> = {}) =>
    fitToSize({ targetMb, duration: 60, sizeScale: 1, soundCodec: 'aac', recommendedKbps: 192, videoCodec: 'h264', typicalBps: 8_000_000, target: full, ...more });

  it.each([
    ['room for 1.25 × the footage keeps the recommended settings', 100, {}, { verdict: 'full', audioBitrateKbps: 192 }],
    ['less room: a bitrate that fills the budget at the footage size', 25, {}, { verdict: 'best', audioBitrateKbps: 192, videoBitrateMbps: 3.04 }],
    ['too little for 1080p: the picture goes down to a size the budget holds', 8, {}, { verdict: 'softer', shortEdge: 720, videoBitrateMbps: 0.9, audioBitrateKbps: 128 }],
    ['a short edge the user fixed is kept', 8, { fixedShortEdge: 1080 }, { verdict: 'best', videoBitrateMbps: 0.9 }],
    ['a retry after an over-size export never keeps the recommended settings', 100, { sizeScale: 0.9 }, { verdict: 'best' }],
  ] as const)('%s', (_name, targetMb, more, expected) => {
    const result = fit(targetMb, more);
    expect(result).toMatchObject(expected);
    if (expected.verdict !== 'softer') expect(result.shortEdge).toBeUndefined();
  });

  it('steps the sound down when it would take more than 15 % of the budget, not below 96 kbps', () => {
    // 5 MB over 60 s: about 646 kbps, of which 15 % is 97 kbps.
    expect(fit(5).audioBitrateKbps).toBe(96);
  });

  it('a size that cannot hold the least picture and sound is too small and names the least size that can', () => {
    const result = fit(1, { duration: 600 });
    expect(result.verdict).toBe('tooSmall');
    // The least picture is 0.02 bit per pixel at 854 x 480, 30 fps, with 96 kbps sound, in whole MB.
    const least = (Math.max(100_000, 0.02 * 854 * 480 * 30) + 96_000) * 600 / (8_000_000 * 0.97);
    expect(result.leastMb).toBe(Math.ceil(least));
    expect(fit(result.leastMb, { duration: 600 }).verdict).not.toBe('tooSmall');
  });
});

describe('a document with its chosen preset', () => {
  function document(output: Record<string, unknown>): ProjectDocument {
    return normalizeDocument({
      sources: [{ id: 's1', sourcePath: '/media/cam.mp4', proxyPath: '/media/cam.mp4', info: camera }],
      clips: [clip('c1', 0, 60, {}, 's1')],
      output: { width: 1920, height: 1080, fps: 30, ...output },
    });
  }

  it('no preset means the full-quality card; the stored encoding of an older project is kept as the user set it', () => {
    expect(documentPresets(document({})).output.encoding).toMatchObject({ mode: 'quality', quality: 18, maxVideoBitrateMbps: 28 });
    const own = documentPresets(document({ encoding: { mode: 'bitrate', videoBitrateMbps: 3 } }));
    expect(own.preset).toBe('custom');
    expect(own.output.encoding).toMatchObject({ mode: 'bitrate', videoBitrateMbps: 3 });
  });

  it('the "Small" card is what the export encodes with, and its size is what the dialog shows', () => {
    const doc = document({ exportPreset: 'small' });
    const presets = documentPresets(doc);
    expect(presets.output.encoding).toMatchObject({ quality: 28, maxVideoBitrateMbps: 14, audioBitrateKbps: 128 });
    expect(documentEstimate(presets, doc)).toEqual(presets.recommendation.presets.find((p) => p.id === 'small')!.estimate);
  });

  it('a size target becomes a bitrate, the least size is told when it is too small, and sound-only exports ignore it', () => {
    const sized = documentPresets(document({ exportPreset: 'size', exportTargetMb: 25 }));
    expect(sized.output.encoding).toMatchObject({ mode: 'bitrate', videoBitrateMbps: 3.04, audioBitrateKbps: 192 });
    expect(documentEstimate(sized, document({ exportPreset: 'size', exportTargetMb: 25 }))!.bytes).toBeLessThanOrEqual(25e6);
    expect(documentPresets(document({ exportPreset: 'size', exportTargetMb: 0.5 })).fit).toMatchObject({ verdict: 'tooSmall', leastMb: 3 });
    const sound = documentPresets(document({ exportPreset: 'size', exportTargetMb: 0.5, format: { kind: 'audio', audioContainer: 'm4a' } }));
    expect(sound.fit).toBeUndefined();
    expect(sound.output.encoding?.mode).toBe('quality');
  });
});

describe('measured bitrates', () => {
  it('a scanned mean replaces the probed bitrate and a measured peak lowers the limit, not below its floor', () => {
    const base = inputs(undefined, { cam: camera }, [['video:cam', 60]]);
    const measured = recommendPresets({ ...base, measured: { means: { cam: 4_000_000 }, peak: 6_000_000 } });
    expect(measured.typicalBps).toBe(4_000_000);
    expect(measured.capBps).toBe(9_000_000);
    // A still talk peaking at 100 kbps keeps 0.05 bit per pixel.
    expect(recommendPresets({ ...base, measured: { peak: 100_000 } }).capBps).toBeCloseTo(0.05 * 1920 * 1080 * 30);
    expect(recommendPresets({ ...base, measured: { peak: 1e9 } }).capBps).toBeCloseTo(0.3 * 1920 * 1080 * 30 * 1.5);
  });
});
