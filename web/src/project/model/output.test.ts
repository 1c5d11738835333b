import { describe, expect, it } from 'vitest';
import { cleanExportFileName, normalizeExportFormat, normalizeExportSettings } from './output';

describe('export settings', () => {
  it.each<[string, unknown, Record<string, unknown>]>([
    [
      'a non-object takes the defaults',
      'x',
      { width: 1920, height: 1080, fps: 30, quality: 'balanced' },
    ],
    [
      'the older frame-rate key is read',
      { exportFps: 25 },
      { width: 1920, height: 1080, fps: 25, quality: 'balanced' },
    ],
    [
      'a canvas is kept at a short side of 1080',
      { width: 1000, height: 500 },
      { width: 2160, height: 1080, exportShortEdge: 500, fps: 30, quality: 'balanced' },
    ],
    [
      '4K becomes 1080 with the export size kept',
      { width: 3840, height: 2160 },
      { width: 1920, height: 1080, exportShortEdge: 2160, fps: 30, quality: 'balanced' },
    ],
    [
      'a stored export size wins and is made even',
      { width: 1080, height: 1920, exportShortEdge: 721 },
      { width: 1080, height: 1920, exportShortEdge: 722, fps: 30, quality: 'balanced' },
    ],
    [
      'a very wide canvas keeps its long side within 16384',
      { width: 16384, height: 2 },
      { width: 16384, height: 2, exportShortEdge: 2, fps: 30, quality: 'balanced' },
    ],
    [
      'unknown enum values take their defaults or are left out',
      {
        quality: 'ultra',
        exportPreset: 'best',
        loudness: 'loud',
        subtitleTrack: 'yes',
        matchFootageFps: 1,
        fps: 1000,
      },
      { width: 1920, height: 1080, fps: 30, quality: 'balanced' },
    ],
    [
      'encoding defaults come from the quality tier',
      { quality: 'small', encoding: { mode: 'vbr', maxVideoBitrateMbps: 500, speed: 'fast' } },
      {
        width: 1920,
        height: 1080,
        encoding: {
          maxVideoBitrateMbps: 200,
          mode: 'quality',
          quality: 23,
          videoBitrateMbps: 8,
          audioBitrateKbps: 128,
        },
        fps: 30,
        quality: 'small',
      },
    ],
    [
      'a format falls back to what its container allows',
      {
        format: {
          kind: 'video',
          videoContainer: 'webm',
          videoCodec: 'h264',
          videoAudioCodec: 'aac',
          sampleRate: 7,
          channels: 6,
        },
      },
      {
        width: 1920,
        height: 1080,
        format: {
          kind: 'video',
          videoContainer: 'webm',
          videoCodec: 'vp9',
          videoAudioCodec: 'opus',
          audioContainer: 'm4a',
          sampleRate: null,
          channels: null,
          bitDepth: 16,
          proresProfile: 'standard',
        },
        fps: 30,
        quality: 'balanced',
      },
    ],
    [
      'a save folder must be a safe local path',
      { saveFolder: '\\\\server\\share', fileName: 'x' },
      { width: 1920, height: 1080, fileName: 'x', fps: 30, quality: 'balanced' },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeExportSettings(stored)).toEqual(expected);
  });

  it.each([
    ['  My   talk.MP4 ', 'My talk'],
    ['.mp4', '_mp4'],
    ['a:b/c', 'a.b_c'],
    ['con', 'con_'],
    ['end...', 'end'],
    ['   ', ''],
    ['-x..y', '_x__y'],
  ])('file name %j is cleaned to %j', (name, clean) => {
    expect(cleanExportFileName(name)).toBe(clean);
  });
});

describe('export format sample rate', () => {
  it.each<[string, Record<string, unknown>, number | null]>([
    ['an MP3 file at 96000 Hz matches the source', { kind: 'audio', audioContainer: 'mp3', sampleRate: 96000 }, null],
    ['an MP3 file keeps 32000 Hz', { kind: 'audio', audioContainer: 'mp3', sampleRate: 32000 }, 32000],
    ['a WAV file keeps 88200 Hz', { kind: 'audio', audioContainer: 'wav', sampleRate: 88200 }, 88200],
    ['an Opus file offers only 48000 Hz', { kind: 'audio', audioContainer: 'opus', sampleRate: 44100 }, null],
    ['video with AAC keeps 96000 Hz', { kind: 'video', videoContainer: 'mp4', sampleRate: 96000 }, 96000],
    ['video with AAC has no 88200 Hz', { kind: 'video', videoContainer: 'mp4', sampleRate: 88200 }, null],
    [
      'the rate follows the sound codec the container leaves',
      { kind: 'video', videoContainer: 'webm', videoAudioCodec: 'aac', sampleRate: 44100 },
      null,
    ],
    ['a rate that is not a whole number matches the source', { kind: 'audio', audioContainer: 'flac', sampleRate: 48000.5 }, null],
  ])('%s', (_name, format, expected) => {
    expect(normalizeExportFormat(format)?.sampleRate).toBe(expected);
  });
});
