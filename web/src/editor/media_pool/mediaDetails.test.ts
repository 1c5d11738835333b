import i18next, { type TFunction } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import common from '../../locales/en/common.json';
import editor from '../../locales/en/editor.json';
import type { ProjectSource } from '../../project/model/sources';
import { channelsText, codecName, detailSections, specsLine } from './mediaDetails';
import { canTurn } from '../workspace/poolModel';

let t: TFunction;
beforeAll(async () => {
  const texts = i18next.createInstance();
  await texts.init({ lng: 'en', ns: ['editor', 'common'], defaultNS: 'editor', resources: { en: { editor, common } } });
  t = texts.t;
});

const NOW = Date.UTC(2026, 2, 5, 12);
const source = (path: string, info: ProjectSource['info'], extra: Partial<ProjectSource> = {}): ProjectSource => ({
  id: 's1',
  sourcePath: path,
  proxyPath: path,
  info,
  ...extra,
});

describe('codec and channel names', () => {
  it.each([
    ['avc', 'H.264'],
    ['prores_ks', 'ProRes'],
    ['pcm_mulaw', 'PCM μ-law'],
    ['pcm_s24le', 'PCM'],
    ['adpcm_ms', 'ADPCM'],
    ['cinepak', 'CINEPAK'],
  ])('names %s "%s"', (id, name) => expect(codecName(id)).toBe(name));

  it.each([
    [1, 'Mono'],
    [2, 'Stereo'],
    [6, '5.1 surround'],
    [4, '4 channels'],
  ])('reads %i channels as "%s"', (count, text) => expect(channelsText(count, t)).toBe(text));
});

describe('the details of a file', () => {
  const rows = (s: ProjectSource) =>
    Object.fromEntries(detailSections(s, t, 'en', NOW).map(({ section, rows }) => [section, rows.map((r) => `${r.name}: ${r.value}`)]));

  it('lists the known facts of a video by section, leaving out unknown and zero ones', () => {
    const video = source(
      '/m/walk.mov',
      {
        duration: 75,
        hasVideo: true,
        hasAudio: true,
        width: 1920,
        height: 1080,
        frameRate: 29.97,
        videoCodec: 'hevc',
        videoBitrate: 0,
        audioCodec: 'aac',
        audioSampleRate: 48_000,
        audioChannels: 2,
        audioBitDepth: 24,
        sizeBytes: 45_000_000,
      },
      { addedAt: NOW - 5 * 60_000 },
    );
    expect(rows(video)).toEqual({
      video: ['resolution: 1920 × 1080', 'frameRate: 29.97 fps', 'codec: HEVC'],
      audio: ['codec: AAC', 'sampleRate: 48 kHz', 'channels: Stereo', 'bitDepth: 24-bit'],
      file: ['format: MOV', 'fileSize: 45 MB', 'duration: 1:15', 'added: Added 5 min ago', 'filePath: /m/walk.mov'],
    });
  });

  it('gives a picture its dimensions under File and no duration or video section', () => {
    const still = source('/m/logo.png', { duration: 5, hasVideo: true, isImage: true, width: 400, height: 300 }, { fileCreatedAt: NOW - 3 * 3_600_000 });
    expect(rows(still)).toEqual({
      file: ['dimensions: 400 × 300', 'format: PNG', 'created: Created 3 hr ago', 'filePath: /m/logo.png'],
    });
  });

  it.each([
    ['a video', { duration: 2, hasVideo: true }, {}, true],
    ['a picture', { duration: 2, hasVideo: true, isImage: true as const }, {}, false],
    ['a sound file', { duration: 2, hasVideo: false, hasAudio: true }, {}, false],
    ['an extra sound stream of a video', { duration: 2, hasVideo: false, hasAudio: true, audioStreamOnly: true as const }, { audioStreamOf: 's0' }, false],
  ])('tells whether %s can turn', (_, info, extra, turns) => expect(canTurn(source('/m/a.mp4', info, extra))).toBe(turns));
});

describe('the specs line of a card', () => {
  it.each([
    ['a video', source('/m/a.mp4', { duration: 2, hasVideo: true, width: 1920, height: 1080, frameRate: 25, videoCodec: 'h264' }), '1920×1080 · 25 fps · H.264'],
    ['a video without a known rate', source('/m/a.mp4', { duration: 2, hasVideo: true, width: 1920, height: 1080, videoCodec: 'vp9' }), '1920×1080 · VP9'],
    ['a picture', source('/m/logo.webp', { duration: 5, hasVideo: true, isImage: true, width: 400, height: 300 }), '400×300 · WEBP'],
    ['a sound file', source('/m/talk.wav', { duration: 2, hasVideo: false, hasAudio: true, audioSampleRate: 44_100, audioChannels: 1 }), 'WAV · 44.1 kHz · Mono'],
    ['a sound without an extension', source('/m/talk', { duration: 2, hasVideo: false, hasAudio: true, audioCodec: 'opus', audioChannels: 6 }), 'Opus · 5.1 surround'],
  ])('reads %s', (_, file, line) => expect(specsLine(file, t)).toBe(line));
});
