import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runTool } from '../../testing/programs';
import { normalizeExportSettings } from '../../project/model/output';
import {
  LOSSLESS_INTERMEDIATE,
  VIDEO_BITRATE_RANGE,
  audioArguments,
  containerArguments,
  encoderForCodec,
  pieceContainer,
  renderSettings,
  videoArguments,
  type EncoderOptions,
} from './encoderArgs';

const base: EncoderOptions = { quality: 18, audioBitrate: '192k', container: 'mp4' };
const tags = ['-color_primaries', 'bt709', '-color_trc', 'bt709', '-colorspace', 'bt709'];

describe('video arguments', () => {
  it.each([
    ['hevc_nvenc', base, ['-c:v', 'hevc_nvenc', '-preset', 'p5', '-rc', 'vbr', '-cq', '18', '-b:v', '0', '-pix_fmt', 'yuv420p', '-tag:v', 'hvc1', ...tags, '-bsf:v', 'hevc_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['h264_nvenc', { ...base, maxVideoBitrateMbps: 6 }, ['-c:v', 'h264_nvenc', '-preset', 'p5', '-rc', 'vbr', '-cq', '22', '-b:v', '0', '-maxrate', '6M', '-bufsize', '12M', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['h264_qsv', { ...base, encodingSpeed: 'smaller', maxVideoBitrateMbps: 5 }, ['-c:v', 'h264_qsv', '-preset', 'veryslow', '-global_quality', '18', '-b:v', '5M', '-maxrate', '10M', '-bufsize', '10M', '-pix_fmt', 'nv12', ...tags, '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['libx265', { ...base, encodingSpeed: 'faster', container: 'mkv' }, ['-c:v', 'libx265', '-preset', 'veryfast', '-x265-params', 'log-level=error', '-crf', '12', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'hevc_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['libsvtav1', { ...base, quality: 30 }, ['-c:v', 'libsvtav1', '-preset', '6', '-crf', '24', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'av1_metadata=color_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['libvpx-vp9', { ...base, quality: 31, maxVideoBitrateMbps: 4, container: 'webm' }, ['-c:v', 'libvpx-vp9', '-deadline', 'good', '-cpu-used', '4', '-row-mt', '1', '-crf', '31', '-b:v', '4M', '-pix_fmt', 'yuv420p', ...tags]],
    ['h264_videotoolbox', base, ['-c:v', 'h264_videotoolbox', '-q:v', '65', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['av1_amf', { ...base, quality: 63 }, ['-c:v', 'av1_amf', '-quality', 'balanced', '-rc', 'cqp', '-qp_i', '255', '-qp_p', '255', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'av1_metadata=color_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['prores_ks', { ...base, proresProfile: 9, container: 'mov' }, ['-c:v', 'prores_ks', '-profile:v', '2', '-vendor', 'apl0', '-pix_fmt', 'yuv422p10le', ...tags]],
    ['libsvtav1', { ...base, videoBitrateMbps: 3 }, ['-c:v', 'libaom-av1', '-usage', 'good', '-cpu-used', '6', '-row-mt', '1', '-tiles', '2x2', '-b:v', '3M', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'av1_metadata=color_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['libx264', { ...base, videoBitrateMbps: 8, rateControl: 'cbr' }, ['-c:v', 'libx264', '-preset', 'medium', '-x264-params', 'me=umh:merange=64', '-b:v', '8M', '-minrate', '8M', '-maxrate', '8M', '-bufsize', '8M', '-pix_fmt', 'yuv420p', ...tags, '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
    ['hevc_amf', { ...base, videoBitrateMbps: 10 }, ['-c:v', 'hevc_amf', '-quality', 'balanced', '-rc', 'vbr_peak', '-maxrate', '20M', '-b:v', '10M', '-pix_fmt', 'yuv420p', '-tag:v', 'hvc1', ...tags, '-bsf:v', 'hevc_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1']],
  ] as const)('%s with %j', (encoder, options, args) => {
    expect(videoArguments(encoder, options as EncoderOptions)).toEqual(args);
  });

  it('writes a lossless intermediate: its frames decode to exactly the source frames', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'lq-lossless-'));
    try {
      const source = ['-f', 'lavfi', '-i', 'testsrc2=s=96x64:r=10:d=1,format=yuv420p'];
      await runTool('ffmpeg', ['-v', 'error', ...source, ...LOSSLESS_INTERMEDIATE, join(dir, 'x.mkv')]);
      const hash = (input: string[]) => runTool('ffmpeg', ['-v', 'error', ...input, '-f', 'framemd5', '-']).then((t) => t.split('\n').filter((l) => !l.startsWith('#')).map((l) => l.split(',').pop()));
      expect(await hash(['-i', join(dir, 'x.mkv')])).toEqual(await hash(source));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, REAL_RUN_LIMIT_MS);

  it('refuses a bitrate outside 0.1..200 Mbps', () => {
    expect(() => videoArguments('libx264', { ...base, videoBitrateMbps: 250 })).toThrow(VIDEO_BITRATE_RANGE);
  });
});

describe('sound and container arguments', () => {
  it.each([
    [{ audioCodec: 'aac' }, ['-c:a', 'aac', '-b:a', '192k']],
    [{ audioCodec: 'mp3', audioSampleRate: 44100, audioChannels: 1 }, ['-c:a', 'libmp3lame', '-b:a', '192k', '-ar', '44100', '-ac', '1']],
    [{ audioCodec: 'opus', audioSampleRate: 44100 }, ['-c:a', 'libopus', '-b:a', '192k', '-ar', '48000']],
    [{ audioCodec: 'opus', audioSampleRate: 16000 }, ['-c:a', 'libopus', '-b:a', '192k', '-ar', '16000']],
    [{ audioCodec: 'flac', audioBitDepth: 24 }, ['-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24']],
    [{ audioCodec: 'pcm', audioBitDepth: 16, audioChannels: 2 }, ['-c:a', 'pcm_s16le', '-ac', '2']],
  ] as const)('%j', (options, args) => {
    expect(audioArguments({ ...base, ...options } as EncoderOptions)).toEqual(args);
  });

  it('puts the index first only where the container carries it there', () => {
    expect(containerArguments('mov', true)).toEqual(['-movflags', '+faststart']);
    expect(containerArguments('mkv', true)).toEqual([]);
    expect(containerArguments('mp4', false)).toEqual([]);
    expect([pieceContainer('webm', 'video'), pieceContainer(undefined, 'video'), pieceContainer('mp3', 'audio')]).toEqual(['mkv', 'mp4', 'mkv']);
  });
});

describe('render settings and encoder choice', () => {
  it('takes codec, quality and sound from the export settings', () => {
    const settings = renderSettings(
      normalizeExportSettings({ format: { videoContainer: 'webm', videoCodec: 'h264' }, encoding: { quality: 70, audioBitrateKbps: 400 } }),
      true,
    );
    expect(settings).toMatchObject({ kind: 'video', container: 'webm', extension: 'webm', videoCodec: 'vp9' });
    expect(settings.options).toMatchObject({ quality: 63, audioBitrate: '320k', audioCodec: 'opus' });
  });

  it('exports sound only for a project without pictures, and in the audio container chosen', () => {
    const settings = renderSettings(normalizeExportSettings({ format: { kind: 'video', audioContainer: 'flac' } }), false);
    expect(settings).toMatchObject({ kind: 'audio', container: 'flac', options: { audioCodec: 'flac', audioBitDepth: 16 } });
    expect(renderSettings(normalizeExportSettings({ subtitleTrack: true }), false).subtitleTrack).toBeUndefined();
  });

  it('passes bitrate modes and the loudness preset through', () => {
    const settings = renderSettings(normalizeExportSettings({ encoding: { mode: 'cbr', videoBitrateMbps: 12 }, loudness: 'podcast' }), true);
    expect(settings.options).toMatchObject({ videoBitrateMbps: 12, rateControl: 'cbr' });
    expect(settings.loudness).toEqual({ integrated: -16, truePeak: -1 });
  });

  it.each([
    [['h264_nvenc', 'libx264'], 'libx264', false, 'libx264'],
    [['h264_nvenc', 'libx264'], 'h264_qsv', false, 'h264_nvenc'],
    [['h264_amf', 'libx264'], undefined, true, 'libx264'],
    [[], undefined, false, 'libx264'],
  ])('among %j with choice %s (cap %s) uses %s', (available, choice, cap, encoder) => {
    expect(encoderForCodec('h264', available, choice, cap)).toBe(encoder);
  });
});
