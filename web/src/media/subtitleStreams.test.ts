import { readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from './testing/nodeCore';
import {
  extractSubtitleStream,
  readExtractedSubtitles,
  subtitleCodecKind,
  subtitleExtractionArgs,
} from './subtitleStreams';

const fixture = (name: string) =>
  readFile(join(__dirname, '../project/model/__fixtures__/subtitles', name), 'utf8');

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
