import { describe, expect, it } from 'vitest';
import {
  clampQuality,
  coversFrame,
  estimateExportSize,
  footageCensus,
  footageFrameRate,
  footageShortEdge,
  meanBitrate,
  packetScanArguments,
  parsePacketScan,
  peakBitrate,
  sameWindowsPath,
  samePieces,
  sourceAudioKbps,
  sourceVideoBitrate,
  typicalTargetBitrate,
  videoReadRanges,
  weightedMedian,
  type ExportOption,
  type FootagePiece,
  type FootageSummary,
} from './exportEstimates';

/** A scan with one 1000-byte packet every half second from `from` to `to`. */
const scan = (from: number, to: number) => {
  const lines: string[] = [];
  for (let t = from; t <= to + 1e-9; t += 0.5) lines.push(`${t.toFixed(3)},${t.toFixed(3)},1000`);
  return lines.join('\n');
};

describe('packet scans', () => {
  it('asks the prober for the packet times and sizes of one stream', () => {
    expect(packetScanArguments('/in.mp4', '/out.csv')).toEqual([
      '-v', 'error', '-select_streams', 'v:0', '-show_entries', 'packet=dts_time,pts_time,size', '-of', 'csv=p=0', '-o', '/out.csv', '-i', '/in.mp4',
    ]);
  });

  it('counts only a scan that reaches far enough into the expected length', () => {
    expect(parsePacketScan(scan(0, 50), 60)).toBeUndefined();
    expect(parsePacketScan(scan(0, 53.1), 60)).toBeDefined();
    expect(parsePacketScan(scan(0, 10), 0)).toBeUndefined();
  });

  it('puts each packet in its second from the first packet and skips broken lines', () => {
    const text = ['N/A,10.2,100', '10.9,N/A,50', '11.5,,25', 'bad,line', '12.1,12.1,-5', '12.2,x,5', '12.4,12.4,2.5'].join('\n');
    expect(parsePacketScan(text, 2)?.bitsPerSecond).toEqual([1200, 200]);
  });

  it('gives peaks over two-second windows and means over the read ranges', () => {
    const profile = { bitsPerSecond: [10, 20, 90, 10, 0] };
    expect(peakBitrate(profile, [{ from: 0, to: 5 }])).toBe(55);
    expect(peakBitrate(profile, [{ from: 2.2, to: 2.8 }])).toBe(90);
    expect(peakBitrate(profile, [{ from: 9, to: 12 }])).toBeUndefined();
    expect(meanBitrate(profile, [{ from: 0, to: 1 }, { from: 3, to: 4.5 }])).toBe(20 / 3);
  });
});

const piece = (change: Partial<FootagePiece>): FootagePiece => ({
  sourceId: 's1', timelineIn: 0, timelineOut: 10, sourceIn: 0, sourceOut: 10, speed: 100, ...change,
});

describe('what an export reads', () => {
  const footage: FootageSummary = {
    clips: [piece({}), piece({ sourceId: 's2', timelineIn: 10, timelineOut: 14, videoEnabled: false })],
    sound: [piece({ sourceId: 's3', timelineIn: 0, timelineOut: 3 })],
    pictures: [
      piece({ sourceId: 'p1', track: 1, timelineIn: 2, timelineOut: 6, sourceIn: 0, sourceOut: 4, speed: 250 }),
      piece({ sourceId: 'p2', track: 1, timelineIn: 5, timelineOut: 7, opacity: 50 }),
      piece({ sourceId: 't1', track: 2, text: true }),
    ],
    canvas: { width: 1920, height: 1080 },
    sources: { p1: { hasVideo: true, width: 1280, height: 720 }, p2: { hasVideo: true, width: 1920, height: 1080 } },
  };

  it('hides what a covering picture lies over', () => {
    expect(coversFrame(footage.pictures[0]!, footage.sources.p1, footage.canvas)).toBe(true);
    expect(coversFrame(footage.pictures[1]!, footage.sources.p2, footage.canvas)).toBe(false);
    expect(coversFrame(piece({ track: 1 }), { hasVideo: true, width: 1080, height: 1080 }, footage.canvas)).toBe(false);
    expect(coversFrame(piece({ track: 1, fit: 'fill' }), { hasVideo: true, width: 1080, height: 1080 }, footage.canvas)).toBe(true);
    expect(Object.fromEntries(footageCensus(footage))).toEqual({
      'audio:s1': 10,
      'video:s1': 6,
      'audio:s2': 4,
      'audio:s3': 3,
      'video:p1': 4,
      'video:p2': 2,
    });
  });

  it('reads the storyline pictures with visible time and every upper picture but text', () => {
    expect(videoReadRanges(footage)).toEqual([
      { sourceId: 's1', from: 0, to: 10, rate: 1, overlay: false },
      { sourceId: 'p1', from: 0, to: 4, rate: 2.5, overlay: false },
      { sourceId: 'p2', from: 0, to: 10, rate: 1, overlay: true },
    ]);
  });
});

describe('the resolution that matches the footage', () => {
  const canvas = { width: 1920, height: 1080 };
  const sources = {
    uhd: { hasVideo: true, width: 3840, height: 2160 },
    hd: { hasVideo: true, width: 1920, height: 1080 },
    tall: { hasVideo: true, width: 1080, height: 1920 },
    small: { hasVideo: true, width: 320, height: 180 },
    near720: { hasVideo: true, width: 1260, height: 706 },
    odd: { hasVideo: true, width: 1600, height: 900 },
  };
  it.each<[string, Record<string, number>, number]>([
    ['no pictures', { 'audio:hd': 10 }, 1080],
    ['4K footage', { 'video:uhd': 10 }, 2160],
    ['mostly HD under a short 4K shot', { 'video:hd': 8, 'video:uhd': 3 }, 1080],
    ['mostly 4K', { 'video:hd': 3, 'video:uhd': 8 }, 2160],
    // A portrait picture in a landscape frame keeps all its 1920 rows only in a frame 1920 high.
    ['portrait footage in a landscape frame', { 'video:tall': 5 }, 1920],
    ['tiny footage, held at 480', { 'video:small': 5 }, 480],
    ['just under 720, snapped up to it', { 'video:near720': 5 }, 720],
    ['between the choices, kept as it is', { 'video:odd': 5 }, 900],
  ])('%s', (_, census, edge) => {
    expect(footageShortEdge(new Map(Object.entries(census)) as never, sources, canvas)).toBe(edge);
  });
});

describe('the frame rate that follows the footage', () => {
  const sources = {
    pal: { hasVideo: true, frameRate: 25 },
    film: { hasVideo: true, frameRate: 23.976 },
    ntsc: { hasVideo: true, frameRate: 29.97 },
    fast: { hasVideo: true, frameRate: 50 },
    tie: { hasVideo: true, frameRate: 27 },
    still: { hasVideo: true, frameRate: 25, isImage: true },
    sound: { hasVideo: false },
  };
  it.each<[string, Record<string, number>, number | undefined]>([
    ['25 fps footage, nearer 24 than 30', { 'video:pal': 10 }, 24],
    ['23.976 fps film', { 'video:film': 10 }, 24],
    ['29.97 fps video', { 'video:ntsc': 10 }, 30],
    ['50 fps, nearer 60', { 'video:fast': 10 }, 60],
    ['halfway between 24 and 30, the higher wins', { 'video:tie': 10 }, 30],
    ['the rate of most seconds, not of most clips', { 'video:pal': 3, 'video:fast': 8 }, 60],
    ['a still counts for nothing', { 'video:still': 50, 'video:ntsc': 1 }, 30],
    ['sound only: no rate', { 'audio:sound': 10, 'audio:pal': 5 }, undefined],
  ])('%s', (_, census, fps) => {
    expect(footageFrameRate(new Map(Object.entries(census)) as never, sources)).toBe(fps);
  });
});

describe('bitrates', () => {
  const hd = { hasVideo: true, width: 1920, height: 1080, frameRate: 30, duration: 10 };
  it('measures an intra-frame source at 0.3 bits per pixel whatever its size', () => {
    const prores = { ...hd, videoCodec: 'prores', sizeBytes: 1 };
    expect(typicalTargetBitrate(prores, { width: 1920, height: 1080, fps: 30 }, 'h264')).toBeCloseTo(0.3 * 1920 * 1080 * 30);
  });

  it('scales by codec efficiency and by the pixel rate to the 0.75 power', () => {
    const hevc = { ...hd, videoCodec: 'hevc', videoBitrate: 4e6 };
    expect(typicalTargetBitrate(hevc, { width: 1920, height: 1080, fps: 30 }, 'h264')).toBeCloseTo(6.4e6);
    expect(typicalTargetBitrate(hevc, { width: 960, height: 540, fps: 30 }, 'vp9')).toBeCloseTo((6.4e6 * 0.25 ** 0.75) / 1.5);
    expect(typicalTargetBitrate({ ...hd, isImage: true }, { width: 1, height: 1, fps: 1 }, 'h264')).toBeUndefined();
  });

  it('derives a video bitrate from the file size less the sound', () => {
    expect(sourceVideoBitrate({ sizeBytes: 1_000_000, duration: 4, hasAudio: true })).toBe(2_000_000 - 160_000);
    expect(sourceVideoBitrate({ sizeBytes: 10, duration: 4, hasAudio: true })).toBeUndefined();
    expect(sourceAudioKbps({ hasAudio: true, audioCodec: 'pcm_s16le' })).toBe(320);
    expect(sourceAudioKbps({ hasAudio: true, audioCodec: 'mp3', audioBitrate: 200_000 })).toBe(160);
  });

  it('takes the weighted median from the largest value down', () => {
    expect(weightedMedian([{ value: 10, seconds: 1, item: 'a' }, { value: 5, seconds: 3, item: 'b' }])?.value).toBe(5);
    expect(weightedMedian([{ value: 10, seconds: 0, item: 'a' }])).toBeUndefined();
  });
});

describe('size estimates', () => {
  const h264: ExportOption = { kind: 'video', videoCodec: 'h264', quality: 12, balancedQuality: 18, audioBitrateKbps: 0 };
  it('doubles the typical rate for one quality step per doubling, with headroom', () => {
    const estimate = estimateExportSize(h264, 10, undefined, 8);
    expect(estimate).toEqual({ bytes: (20e6 * 10) / 8, approximate: true });
    expect(estimateExportSize({ ...h264, maxVideoBitrateMbps: 12 }, 10, undefined, 8)?.bytes).toBe((12e6 * 10) / 8);
  });

  it.each<[string, ExportOption, number | undefined]>([
    ['an explicit bitrate with AAC', { ...h264, videoBitrateMbps: 5, audioBitrateKbps: 192 }, ((5e6 + 192_000) * 2) / 8],
    ['a PCM audio export', { kind: 'audio', audioCodec: 'pcm', quality: 0, balancedQuality: 0, audioBitrateKbps: 0, bitDepth: 24 }, (48_000 * 2 * 24 * 2) / 8],
    ['ProRes', { ...h264, videoCodec: 'prores' }, undefined],
  ])('%s', (_name, option, bytes) => {
    expect(estimateExportSize(option, 2, undefined, 8)?.bytes).toBe(bytes);
  });

  it('keeps ProRes profiles and holds other qualities in range', () => {
    expect(clampQuality('prores', 3.5, { min: 0, max: 3 })).toBe(3.5);
    expect(clampQuality('h264', 60.4, { min: 0, max: 51 })).toBe(51);
    expect(clampQuality('h264', 17.6, { min: 0, max: 51 })).toBe(18);
  });
});

describe('paths and pieces', () => {
  it.each([
    ['C:/Videos/A.MP4', '\\\\?\\c:\\videos\\a.mp4 ', true],
    ['C:\\clips\\..\\videos\\.\\a.mp4', 'c:\\videos\\a.mp4', true],
    ['\\\\?\\UNC\\server\\share\\a.mp4', '//server/share/A.mp4', true],
    ['C:\\a.mp4', 'D:\\a.mp4', false],
    ['', '', false],
    ['/home/me/A.mp4', '/home/me/a.mp4', false],
    ['/home/me/a.mp4', '/home/me/a.mp4', true],
  ])('%j and %j are the same path: %s', (a, b, same) => {
    expect(sameWindowsPath(a, b)).toBe(same);
  });

  it('compares pieces entry by entry', () => {
    const a = [{ sourceId: 's1', sourceStart: 0, sourceEnd: 1 }];
    expect(samePieces(a, [{ ...a[0]! }])).toBe(true);
    expect(samePieces(a, [{ ...a[0]!, sourceEnd: 2 }])).toBe(false);
    expect(samePieces(a, [])).toBe(false);
  });
});
