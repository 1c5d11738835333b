// The export an assistant asks for: its settings land as the export dialog's choices would, a
// setting that does not fit the project or the format is refused, and the summary tells the export
// as it would start without changing anything.

import { describe, expect, it } from 'vitest';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { renderSettings } from '../render/encoderArgs';
import {
  AUDIO_ONLY_CODEC,
  ENCODER_WITHOUT_SPEED,
  ENCODERS_UNCHECKED,
  NO_PICTURE_FORMAT,
  PRORES_NO_QUALITY,
  PRORES_PROFILE_ONLY,
  agentEncoderChoice,
  agentExportOutput,
  agentExportSummary,
  type AgentExportAsk,
} from './agentExportSettings';

const camera: SourceInfo = {
  duration: 60, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30,
  videoCodec: 'h264', videoBitrate: 8_000_000, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 2,
};
const voice: SourceInfo = { duration: 60, hasVideo: false, hasAudio: true, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 1 };

function document(info: SourceInfo, output: Record<string, unknown> = {}): ProjectDocument {
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: '/media/cam.mp4', proxyPath: '/media/cam.mp4', info }],
    clips: [clip('c1', 0, 60, {}, 's1')],
    output: { width: 1920, height: 1080, fps: 30, ...output },
  });
}

const apply = (info: SourceInfo, ask: AgentExportAsk, output: Record<string, unknown> = {}) => agentExportOutput(document(info, output), ask, 'Walk');

describe('the export settings an assistant gives', () => {
  it.each<[string, SourceInfo, AgentExportAsk, Record<string, unknown>, string]>([
    ['a video format for a project without picture', voice, { format: 'mp4' }, {}, NO_PICTURE_FORMAT],
    ['a subtitle track in a sound file', camera, { format: 'wav', subtitleTrack: true }, {}, 'subtitleTrack applies to video files; pick a video format first.'],
    ['a frame rate for a sound-only project', voice, { frameRate: 25 }, {}, 'frameRate applies to video files; pick a video format first.'],
    ['an encoding speed for sound', camera, { format: 'flac', encodingSpeed: 'faster' }, {}, 'encodingSpeed applies to compressed video exports, not audio or ProRes.'],
    [
      'an encoding speed for ProRes',
      camera,
      { encodingSpeed: 'smaller' },
      { format: { kind: 'video', videoContainer: 'mov', videoCodec: 'prores' } },
      'encodingSpeed applies to compressed video exports, not audio or ProRes.',
    ],
    ['a video codec the format does not hold', camera, { format: 'webm', videoCodec: 'h264' }, {}, 'WebM holds vp9 and av1 video. Pick another format for h264.'],
    ['a sound codec the format does not hold', camera, { format: 'mp4', audioCodec: 'flac' }, {}, 'MP4 holds aac and opus sound.'],
    ['a codec for an audio-only file', camera, { format: 'mp3', audioCodec: 'aac' }, {}, AUDIO_ONLY_CODEC],
    ['a ProRes profile for H.264', camera, { proresProfile: 'hq' }, {}, PRORES_PROFILE_ONLY],
    ['a sample rate Opus does not offer', camera, { format: 'mkv', audioCodec: 'opus', sampleRate: 44100 }, {}, '44100 Hz is not offered for this codec.'],
    ['a quality number for ProRes', camera, { format: 'mov', videoCodec: 'prores', qualityNumber: 10 }, {}, PRORES_NO_QUALITY],
    ['a quality number past HEVC range', camera, { videoCodec: 'hevc', qualityNumber: 60 }, {}, 'qualityNumber for hevc must be from 1 to 51.'],
  ])('refuses %s', (_name, info, ask, output, sentence) => {
    expect(apply(info, ask, output)).toBe(sentence);
  });

  it('lands each setting where the export dialog puts its choice', () => {
    const output = apply(camera, { fileName: 'Cut', folder: '/exports', format: 'mkv', quality: 'small', loudness: 'podcast', subtitleTrack: true, resolution: 720, frameRate: 25, encodingSpeed: 'faster' });
    if (typeof output === 'string') throw new Error(output);
    expect(output).toMatchObject({
      fileName: 'Cut', saveFolder: '/exports', exportPreset: 'small', loudness: 'podcast', subtitleTrack: true, exportShortEdge: 720, fps: 25,
      format: { kind: 'video', videoContainer: 'mkv' }, encoding: { speed: 'faster' },
    });
    const sized = apply(camera, { targetSizeMb: 8 });
    expect(typeof sized !== 'string' && [sized.exportPreset, sized.exportTargetMb]).toEqual(['size', 8]);
    const sound = apply(voice, { format: 'mp3', loudness: 'off' });
    expect(typeof sound !== 'string' && [sound.format?.kind, sound.format?.audioContainer, sound.loudness]).toEqual(['audio', 'mp3', undefined]);
  });

  it('lands the codec settings as the advanced view would, from the settings the preset gave', () => {
    const output = apply(camera, { format: 'mkv', videoCodec: 'hevc', rateControl: 'cbr', videoBitrateMbps: 1.5, audioCodec: 'opus', audioBitrateKbps: 96, channels: 1 });
    if (typeof output === 'string') throw new Error(output);
    expect(output).toMatchObject({ exportPreset: 'custom', format: { videoContainer: 'mkv', videoCodec: 'hevc', videoAudioCodec: 'opus', channels: 1 }, encoding: { mode: 'cbr', videoBitrateMbps: 1.5, audioBitrateKbps: 96 } });
    expect(renderSettings(output, true).options).toMatchObject({ rateControl: 'cbr', videoBitrateMbps: 1.5, audioCodec: 'opus', audioChannels: 1, audioBitrate: '96k' });
    // A codec alone keeps the tier of the quality it had; a bitrate alone asks for the average bitrate.
    const hevc = apply(camera, { videoCodec: 'hevc' });
    expect(typeof hevc !== 'string' && [hevc.encoding?.mode, hevc.encoding?.quality]).toEqual(['quality', 22]);
    const averaged = apply(camera, { videoBitrateMbps: 3 });
    expect(typeof averaged !== 'string' && [averaged.encoding?.mode, averaged.encoding?.videoBitrateMbps]).toEqual(['bitrate', 3]);
    const prores = apply(camera, { format: 'mov', videoCodec: 'prores', proresProfile: 'proxy', sampleRate: 96000, audioCodec: 'pcm' });
    expect(typeof prores !== 'string' && prores.format).toMatchObject({ videoCodec: 'prores', proresProfile: 'proxy', videoAudioCodec: 'pcm', sampleRate: 96000 });
  });

  it('keeps the folder the project names and never picks one of its own', () => {
    const stored = apply(camera, {}, { saveFolder: '/renders' });
    expect(typeof stored !== 'string' && stored.saveFolder).toBe('/renders');
    const none = apply(camera, {});
    expect(typeof none !== 'string' && none.saveFolder).toBeUndefined();
  });

  it.each([
    ['a newline', '/exports/new\nline', 'control character'],
    ['a tab', '/exports/\tfolder', 'control character'],
    ['a ".." part', '/exports/../etc', '".."'],
    ['a network path', '//server/share', 'network path'],
    ['blanks', '   ', 'blank'],
  ])('refuses a folder with %s, saying why', (_, folder, why) => {
    const refused = apply(camera, { folder }, { saveFolder: '/renders' });
    expect(typeof refused).toBe('string');
    expect(refused).toContain(why);
  });
});

describe("the assistant's encoder", () => {
  const passing = async (codec: string) => (codec === 'hevc' ? ['libx265'] : ['h264_qsv', 'libx264']);
  const output = (ask: AgentExportAsk, info = camera) => {
    const made = apply(info, ask);
    if (typeof made === 'string') throw new Error(made);
    return made;
  };
  it.each<[string, AgentExportAsk, string | null | undefined, unknown]>([
    ['an encoder of another codec', {}, 'libx265', 'libx265 does not encode h264.'],
    ['an encoder that did not pass here', {}, 'h264_nvenc', 'h264_nvenc is not available on this computer for h264. Choose one of the encoders Lumenquill has tested.'],
    ['an encoder for sound only', { format: 'wav' }, 'libx264', 'videoEncoder applies to video exports only.'],
    ['an encode speed the encoder has none of', { encodingSpeed: 'faster' }, 'h264_videotoolbox', ENCODER_WITHOUT_SPEED],
    ['one that passed, for its codec', { videoCodec: 'hevc' }, 'libx265', { codec: 'hevc', encoder: 'libx265' }],
    ['Auto', {}, null, { codec: 'h264', encoder: null }],
    ['none at all', {}, undefined, undefined],
  ])('%s', async (_name, ask, encoder, expected) => {
    expect(await agentEncoderChoice(document(camera), output(ask), encoder, passing)).toEqual(expected);
  });

  it('says so when the encoders could not be checked', async () => {
    expect(await agentEncoderChoice(document(camera), output({}), 'libx264', async () => null)).toBe(ENCODERS_UNCHECKED);
  });
});

describe('the export summary', () => {
  const services = (encoders: readonly string[] | null, existing: string[] = []) => ({
    blockedReason: null,
    exists: async (path: string) => existing.includes(path),
    encoders: async () => encoders,
    t: (key: string) => ({ 'quality.recommended': 'Full quality', 'quality.size': 'Maximum file size', 'encoderMetadata.h264_nvenc.name': 'NVIDIA GPU', 'encoderMetadata.libx264.name': 'CPU' })[key] ?? key,
  });

  it('tells the destination, whether it exists, the encoder this computer would use and the estimated size', async () => {
    const doc = document(camera);
    const output = agentExportOutput(doc, { folder: '/exports', fileName: 'Walk' }, 'Walk');
    if (typeof output === 'string') throw new Error(output);
    const summary = await agentExportSummary(doc, output, services(['h264_nvenc', 'libx264', 'libx265'], ['/exports/Walk.mp4']));
    expect(summary).toMatchObject({
      exportable: true, outputPath: '/exports/Walk.mp4', fileExists: true, kind: 'video', quality: 'recommended', loudness: 'off', subtitleTrack: false,
      videoEncoder: 'h264_nvenc', encoderOverridden: false, availableVideoEncoders: ['h264_nvenc', 'libx264'], proresProfile: null, encodingSpeed: 'balanced',
      resolution: 'match', frameRate: 30, durationSec: 60, details: { container: 'mp4', videoCodec: 'h264', width: 1920, height: 1080 },
    });
    expect(summary.estimatedBytes).toBeGreaterThan(0);
    expect(summary.summary).toMatch(/^MP4 · Full quality · NVIDIA GPU · AAC \d+ kbps · ~?[\d.]+ MB$/);
    // The assistant's encoder, as the export would use it.
    const chosen = await agentExportSummary(doc, output, { ...services(['h264_nvenc', 'libx264']), encoderChoice: 'libx264' });
    expect([chosen.videoEncoder, chosen.encoderOverridden]).toEqual(['libx264', true]);
  });

  it('has no destination without a folder, no encoders where they could not be checked, and says why a project cannot export', async () => {
    const doc = document(voice);
    const output = agentExportOutput(doc, {}, 'Walk');
    if (typeof output === 'string') throw new Error(output);
    const summary = await agentExportSummary(doc, output, { ...services(null), blockedReason: 'Add a clip to the timeline to export.' });
    expect(summary).toMatchObject({
      exportable: false, blockedReason: 'Add a clip to the timeline to export.', outputPath: null, fileExists: false, kind: 'audio',
      videoEncoder: null, availableVideoEncoders: null, encodingSpeed: null, resolution: null, frameRate: null,
    });
  });
});
