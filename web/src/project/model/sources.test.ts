import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { normalizeSourceInfo } from './sourceInfo';
import { gradientKey, newSourceFromProbe, normalizeGradient, parseProjectSources, sourcePathProblem } from './sources';

describe('source info', () => {
  it.each<[string, unknown, string, Record<string, unknown>]>([
    [
      'a non-object is an empty info',
      null,
      '/a.mp4',
      { duration: 0, hasAudio: false, hasVideo: false },
    ],
    [
      'video is inferred from a width or codec; implausible facts are dropped',
      {
        duration: -1,
        width: 20000,
        height: 1080,
        frameRate: 1000,
        videoCodec: 'h264',
        audioSampleRate: 44100.5,
        videoBitrate: 8e6 + 0.4,
      },
      '/a.mp4',
      {
        duration: 0,
        hasAudio: false,
        hasVideo: true,
        height: 1080,
        videoCodec: 'h264',
        videoBitrate: 8000000,
      },
    ],
    [
      'audio presence "unknown" replaces hasAudio',
      { duration: 3, audioPresence: 'unknown', hasAudio: true, hasVideo: false },
      '/a.webm',
      { duration: 3, audioPresence: 'unknown', hasVideo: false },
    ],
    [
      'the display size follows coded size, aspect and rotation',
      {
        hasVideo: true,
        width: 1,
        height: 1,
        codedWidth: 1440,
        codedHeight: 1080,
        sampleAspectRatio: 1.3333,
        rotation: 90,
      },
      '/a.mov',
      {
        duration: 0,
        hasAudio: false,
        hasVideo: true,
        width: 1080,
        height: 1920,
        codedWidth: 1440,
        codedHeight: 1080,
        sampleAspectRatio: 1.3333,
        rotation: 90,
      },
    ],
    [
      'an invalid stored aspect keeps the stored size',
      {
        hasVideo: true,
        width: 640,
        height: 480,
        codedWidth: 1440,
        codedHeight: 1080,
        sampleAspectRatio: 99,
      },
      '/a.mov',
      {
        duration: 0,
        hasAudio: false,
        hasVideo: true,
        width: 640,
        height: 480,
        codedWidth: 1440,
        codedHeight: 1080,
      },
    ],
    [
      'a silent picture file is an image and cannot be turned',
      { duration: 5, hasVideo: true, hasAudio: false, turn: 90 },
      '/p/photo.JPG',
      { duration: 5, hasAudio: false, hasVideo: true, isImage: true },
    ],
    [
      'colour names, ranges, stream indexes and a turn of video',
      {
        hasVideo: true,
        colorSpace: 'bt709',
        colorTransfer: 'unknown',
        colorPrimaries: 'BT709',
        colorRange: 'full',
        audioStreamOnly: true,
        turn: 270,
      },
      '/a.mp4',
      { duration: 0, hasAudio: false, hasVideo: true, colorSpace: 'bt709', turn: 270 },
    ],
    [
      'stream lists keep the first of each index and valid languages',
      {
        hasVideo: true,
        audioStreamIndex: 2,
        audioStreamOnly: true,
        audioStreams: [
          { index: 1, audioChannels: 2 },
          { index: 1, audioChannels: 6 },
          { index: -1 },
        ],
        subtitleStreams: [
          { index: 3, codec: 'subrip', language: ' en-US ', title: ' Main\u0007 ', default: true },
          { index: 4, language: 'und', forced: false },
          { index: 3, language: 'fr' },
        ],
      },
      '/a.mkv',
      {
        duration: 0,
        hasAudio: false,
        hasVideo: true,
        audioStreamIndex: 2,
        audioStreamOnly: true,
        audioStreams: [{ index: 1, audioChannels: 2 }],
        subtitleStreams: [
          { index: 3, codec: 'subrip', language: 'en-US', title: 'Main', default: true },
          { index: 4 },
        ],
      },
    ],
  ])('%s', (_name, stored, path, expected) => {
    expect(normalizeSourceInfo(stored, path)).toEqual(expected);
  });
});

const info = { duration: 2, hasAudio: true, hasVideo: true };

describe('source list', () => {
  it('names missing ids by position and makes repeated ids unique', () => {
    const { reject, sources } = parseProjectSources([
      { id: 's1', sourcePath: '/a.mp4', info },
      { id: 's1', sourcePath: '/b.mp4', info },
      'junk',
      { sourcePath: '/d.mp4', info },
      { id: 'x', info },
    ], true);
    expect(reject).toBe(false);
    expect(sources.map((s) => [s.id, s.sourcePath, s.proxyPath])).toEqual([
      ['s1', '/a.mp4', '/a.mp4'],
      ['s1#2', '/b.mp4', '/b.mp4'],
      ['s4', '/d.mp4', '/d.mp4'],
    ]);
  });

  it.each([
    ['a line break in the source path', { sourcePath: '/a\n.mp4' }],
    ['a parent component in the proxy', { sourcePath: '/a.mp4', proxyPath: '/p/../x.mp4' }],
    ['a network audio path', { sourcePath: '/a.mp4', audioPath: '\\\\host\\a.wav' }],
  ])('refuses the whole pasted list for %s', (_name, source) => {
    expect(
      parseProjectSources(
        [
          { id: 'ok', sourcePath: '/ok.mp4', info },
          { ...source, info },
        ],
        false,
      ),
    ).toEqual({ reject: true, sources: [] });
  });

  describe('in a project file', () => {
    let core: FakeCore;
    beforeAll(() => {
      core = installFakeCore({ pathLimit: 300 });
    });
    afterAll(() => core.uninstall());

    // A project's own source that the application will not open is kept as stored, with its reason,
    // without the files made from it; a usable source loses only the made files that are unusable.
    it.each([
      ['longer than the system takes', `/${'a'.repeat(300)}`, 'tooLong'],
      ['a line break', '/clips/take\n2.mp4', 'lineBreak'],
      ['a tab', '/clips/take\t2.mp4', 'control'],
      ['a ".." part', '/clips/../take.mp4', 'parent'],
      ['a network path', '//server/share/take.mp4', 'device'],
      ['nothing', '', 'empty'],
    ])('keeps a source path with %s', (_name, sourcePath, problem) => {
      const { reject, sources } = parseProjectSources(
        [
          { id: 'ok', sourcePath: '/ok.mp4', proxyPath: '/p/../ok.mp4', audioPath: '/ok.wav', info },
          { id: 'bad', sourcePath, proxyPath: '/proxies/bad.mp4', audioPath: '/p\n.wav', info },
        ],
        true,
      );
      expect(reject).toBe(false);
      expect(sources.map((s) => [s.id, s.sourcePath, s.proxyPath, s.audioPath, sourcePathProblem(s)])).toEqual([
        ['ok', '/ok.mp4', '/ok.mp4', '/ok.wav', undefined],
        ['bad', sourcePath, sourcePath, undefined, problem],
      ]);
    });

    it('measures a path in the bytes the system counts', () => {
      const path = (units: number) => `/${'\u00e9'.repeat(units)}`;
      expect([sourcePathProblem({ sourcePath: path(149) }), sourcePathProblem({ sourcePath: path(150) })]).toEqual([undefined, 'tooLong']);
    });
  });

  it('keeps optional fields only when valid', () => {
    const [source] = parseProjectSources([
      {
        id: 'a\u0000b',
        sourcePath: '/a.mp4',
        info: { ...info, audioStreamOnly: true },
        audioStreamOf: 'main',
        silences: [
          { start: 1, end: 2 },
          { start: 3, end: 3 },
          { start: 'x', end: 5 },
        ],
        addedAt: 1700000000000.7,
        fileCreatedAt: -5,
        captureOrderKey: '20240102030405',
        captureTimeSource: 'guess',
        solidColor: '#FFF',
        elementGraphic: {
          id: 'arrow-v3',
          version: 2,
          box: [0, 0, 10, 0],
          paddingScale: 2,
          look: { color: '#000', thickness: 10 },
        },
        stillLook: { of: 's0', paddingScale: 1 },
      },
    ], true).sources;
    expect(source).toEqual({
      id: 'ab',
      sourcePath: '/a.mp4',
      proxyPath: '/a.mp4',
      info: { duration: 2, hasAudio: true, hasVideo: true },
      silences: [{ start: 1, end: 2 }],
      addedAt: 1700000000000,
      solidColor: '#ffffff',
      elementGraphic: { id: 'arrow-v3', version: 2, look: { color: '#000000', thickness: 10 } },
    });
  });

  it('keeps a capture key with its source', () => {
    const [source] = parseProjectSources([
      {
        sourcePath: '/a.mp4',
        info,
        captureOrderKey: '20240102030405',
        captureTimeSource: 'embedded',
      },
    ], true).sources;
    expect(source).toMatchObject({
      captureOrderKey: '20240102030405',
      captureTimeSource: 'embedded',
    });
  });
});

describe('gradients', () => {
  it('reads the first eight valid stops in position order and names equal gradients alike', () => {
    const gradient = normalizeGradient({
      type: 'conic',
      angle: -90,
      stops: [
        { color: '#fff', position: 50 },
        { color: 'bad' },
        { color: '#000' },
        { color: '#111', position: 50 },
      ],
    });
    expect(gradient).toEqual({
      type: 'linear',
      angle: 270,
      centerX: 50,
      centerY: 50,
      stops: [
        { color: '#000000', position: 0 },
        { color: '#ffffff', position: 50 },
        { color: '#111111', position: 50 },
      ],
    });
    expect(gradientKey(gradient!)).toBe('linear:270|#000000@0,#ffffff@50,#111111@50');
    expect(normalizeGradient({ stops: [{ color: '#fff' }] })).toBeUndefined();
    const radial = normalizeGradient({
      type: 'radial',
      angle: 33,
      centerX: 10.006,
      stops: [{ color: '#fff' }, { color: '#000', position: 100 }],
    });
    expect(gradientKey(radial!)).toBe('radial:10.01,50|#ffffff@0,#000000@100');
  });
});

describe('new sources', () => {
  it('takes the probe facts, and extracted sound only together with its silences', () => {
    const probe = { info: { duration: 4, hasAudio: true, hasVideo: false }, audioPath: '/c/a.wav' };
    expect(newSourceFromProbe('s1', '/a.m4a', '/a.m4a', probe, 1700000000000.9)).toEqual({
      id: 's1',
      sourcePath: '/a.m4a',
      proxyPath: '/a.m4a',
      info: probe.info,
      addedAt: 1700000000000,
    });
    const full = newSourceFromProbe('s2', '/b.mp4', '/p/b.mp4', {
      ...probe,
      fileCreatedAt: 5,
      capture: { captureOrderKey: '20240102030405', captureTimeSource: 'filename' },
      silences: [{ start: 0, end: 1 }],
    });
    expect(full).toMatchObject({
      fileCreatedAt: 5,
      captureOrderKey: '20240102030405',
      captureTimeSource: 'filename',
      audioPath: '/c/a.wav',
      silences: [{ start: 0, end: 1 }],
    });
  });
});
