// @vitest-environment node
import { readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../media/testing/nodeCore';
import {
  extractSubtitleStream,
  readExtractedSubtitles,
  subtitleCodecKind,
  subtitleExtractionArgs,
} from './subtitleStreams';
import {
  FILE_NO_CAPTIONS,
  MISSING_VTT_HEADER,
  WRONG_EXTENSION,
  FILE_TOO_LARGE,
  TOO_MUCH_OVERLAP,
  cleanCaptionText,
  flattenCues,
  readAssTrack,
  readSubtitleFile,
} from './subtitles';

const fixture = (name: string) =>
  readFile(join(__dirname, '__fixtures__', 'subtitles', name), 'utf8');

describe('subtitle files', () => {
  it('reads SRT, flattening overlapping cues into stretches', async () => {
    expect(readSubtitleFile(await fixture('overlap.srt'), '/home/me/clip one.srt')).toEqual({
      name: 'clip one.srt',
      cues: [
        { start: 0, end: 2, text: 'A' },
        { start: 2, end: 4, text: 'A\nB' },
        { start: 4, end: 6, text: 'B' },
        { start: 7.5, end: 9, text: 'Hello&world\nsecond line\ncontinued text' },
      ],
    });
  });

  it('reads WebVTT, skipping notes and styles and cleaning markup', async () => {
    expect(readSubtitleFile(await fixture('cues.vtt'), 'cues.vtt')).toEqual({
      name: 'cues.vtt',
      cues: [
        { start: 1, end: 2.5, text: 'Hi there' },
        { start: 3, end: 4, text: 'two \u{1F600} \ufffd <tag>' },
      ],
    });
  });

  it('reads SBV', async () => {
    expect(readSubtitleFile(await fixture('cues.sbv'), 'cues.SBV')).toEqual({
      name: 'cues.SBV',
      cues: [
        { start: 1, end: 2, text: 'First line\nsecond line' },
        { start: 2.5, end: 3, text: 'Next' },
      ],
    });
  });

  it('reads the events of an ASS track', async () => {
    expect(readAssTrack(await fixture('track.ass'), 'English')).toEqual({
      name: 'English',
      cues: [
        { start: 1, end: 2.5, text: 'Hello,\nworld' },
        { start: 3.5, end: 4, text: 'shape gone' },
      ],
    });
  });

  it.each([
    [
      '1\n00:01:60,000 --> 00:02:00,000\nA',
      'a.srt',
      'Caption 1 has invalid timestamps. Check the subtitle file and try again.',
    ],
    [
      '1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 -> 00:00:04,000\nB',
      'a.srt',
      'Caption 2 has invalid timestamps. Check the subtitle file and try again.',
    ],
    [
      '1\n168:00:00,001 --> 168:00:01,000\nA',
      'a.srt',
      'Caption 1 has invalid timestamps. Check the subtitle file and try again.',
    ],
    ['00:01.000 --> 00:02.000\nA', 'a.vtt', MISSING_VTT_HEADER],
    ['WEBVTTX\n\n00:01.000 --> 00:02.000\nA', 'a.vtt', MISSING_VTT_HEADER],
    [
      '1\n00:00:01,000 --> 00:00:01,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\n<b></b>',
      'a.srt',
      FILE_NO_CAPTIONS,
    ],
    ['1\n00:00:01,000 --> 00:00:02,000\nA', 'a.txt', WRONG_EXTENSION],
    ['x'.repeat(2_000_001), 'a.srt', FILE_TOO_LARGE],
  ])('refuses %#', (text, name, error) => {
    expect(readSubtitleFile(text, name)).toEqual({ error });
  });

  it('refuses bad ASS times and empty tracks', () => {
    const head =
      '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n';
    expect(readAssTrack(`${head}Dialogue: 0,0:60:00.00,0:61:00.00,D,,0,0,0,,A`, 't')).toEqual({
      error: 'Caption 1 has invalid timestamps. Check the subtitle track and try again.',
    });
    expect(readAssTrack(head, 't')).toEqual({
      error: 'No captions were found in this subtitle track.',
    });
  });

  it('cleans tags, overrides and entities', () => {
    expect(cleanCaptionText('Hello&amp;<b>world</b>')).toBe('Hello&world');
    expect(
      cleanCaptionText('<font color="red">a</font>{\\an8}  b\t c<br/>&nbsp;&quot;d&apos;&#65;'),
    ).toBe('a b c\n\u00a0"d\'A');
  });

  it('refuses overlaps with too much text', () => {
    const many = Array.from({ length: 3 }, () => ({ start: 0, end: 1, text: 'x'.repeat(4000) }));
    expect(flattenCues(many)).toEqual({ error: TOO_MUCH_OVERLAP });
  });
});

describe('embedded subtitle streams', { timeout: 120_000 }, () => {
  // The pages' own runner, over a stand-in core that starts the real ffmpeg.
  let node: NodeCore;
  let runner: SidecarFfmpegRunner;
  let folder = '';

  beforeAll(() => {
    node = installNodeCore();
    runner = new SidecarFfmpegRunner();
    folder = node.root;
  });
  afterAll(() => node.dispose());

  const leftovers = async () =>
    (await readdir(await runner.ensureWorkDir())).filter((n) => n.startsWith('subtitles_'));

  async function makeMkv(): Promise<string> {
    const srt = join(folder, 'in.srt');
    await writeFile(
      srt,
      '1\n00:00:00,500 --> 00:00:01,500\nFirst <i>cue</i>\n\n2\n00:00:01,000 --> 00:00:02,000\nSecond\n',
    );
    const ass = join(folder, 'in.ass');
    const track = await fixture('track.ass');
    await writeFile(ass, track.replace(/^Dialogue: .*not an event\n/m, ''));
    const mkv = join(folder, 'with subtitles.mkv');
    await runTool('ffmpeg', [
      '-hide_banner',
      '-v',
      'error',
      '-nostdin',
      '-f',
      'lavfi',
      '-i',
      'testsrc=size=64x36:rate=10:duration=3',
      '-i',
      srt,
      '-i',
      ass,
      '-map',
      '0:v',
      '-map',
      '1:s',
      '-map',
      '2:s',
      '-c:v',
      'mpeg4',
      '-c:s:0',
      'srt',
      '-c:s:1',
      'ass',
      '-y',
      mkv,
    ]);
    return mkv;
  }

  it('extracts a subtitle track from an MKV and reads it, leaving no temporary file', async () => {
    const mkv = await makeMkv();
    const srt = await extractSubtitleStream(runner, mkv, { index: 1, codec: 'subrip' });
    expect(srt.format).toBe('srt');
    expect(readExtractedSubtitles(srt, 'Track 1')).toEqual({
      name: 'Track 1',
      cues: [
        { start: 0.5, end: 1, text: 'First cue' },
        { start: 1, end: 1.5, text: 'First cue\nSecond' },
        { start: 1.5, end: 2, text: 'Second' },
      ],
    });
    const ass = await extractSubtitleStream(runner, mkv, { index: 2, codec: 'ass' });
    expect(ass.format).toBe('ass');
    expect(readExtractedSubtitles(ass, 'Signs')).toMatchObject({
      cues: [
        { start: 1, end: 2.5, text: 'Hello,\nworld' },
        { start: 3.5, end: 4, text: 'shape gone' },
      ],
    });
    expect(await leftovers()).toEqual([]);
  });

  it('reports a failed extraction and still removes its temporary file', async () => {
    const mkv = await makeMkv();
    await expect(
      extractSubtitleStream(runner, mkv, { index: 9, codec: 'subrip' }),
    ).rejects.toThrow(/Could not read subtitle track 9/);
    await expect(
      extractSubtitleStream(runner, mkv, { index: 1, codec: 'hdmv_pgs_subtitle' }),
    ).rejects.toThrow(/pictures/);
    expect(await leftovers()).toEqual([]);
  });

  it('builds the extraction command for each kind of stream', () => {
    expect(subtitleExtractionArgs('/m.mkv', { index: 3, codec: 'ssa' }, '/t/o.ass')).toEqual([
      '-hide_banner',
      '-v',
      'error',
      '-nostdin',
      '-i',
      '/m.mkv',
      '-map',
      '0:3',
      '-c:s',
      'ass',
      '-f',
      'ass',
      '-y',
      '/t/o.ass',
    ]);
    expect(
      subtitleExtractionArgs('/m.mkv', { index: 2, codec: 'mov_text' }, '/t/o.srt').slice(8, 12),
    ).toEqual(['-c:s', 'srt', '-f', 'srt']);
    expect(['webvtt', 'dvd_subtitle', 'eia_608'].map(subtitleCodecKind)).toEqual([
      'text',
      'picture',
      'unsupported',
    ]);
  });
});
