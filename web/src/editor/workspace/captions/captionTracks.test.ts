import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../../../media/testing/nodeCore';
import { normalizeCaptionSettings } from '../../../project/model/captionSettings';
import type { ProjectSource } from '../../../project/model/sources';
import { applyCaptionPatch, defaultTextTrack, trackName } from './captionsModel';
import { EMPTY_TRACK, entriesPatch, readTrackEntry, subtitleStreamsOf } from './captionTracks';

describe('subtitle streams of real media', { timeout: 120_000 }, () => {
  // The pages' own runner, over a stand-in core that starts the real ffmpeg and ffprobe.
  let node: NodeCore;
  let runner: SidecarFfmpegRunner;
  let mkv = '';

  beforeAll(async () => {
    node = installNodeCore();
    runner = new SidecarFfmpegRunner();
    const srt = join(node.root, 'talk.srt');
    await writeFile(srt, '1\n00:00:00,500 --> 00:00:01,500\nHello <i>there</i>\n\n2\n00:00:01,600 --> 00:00:02,400\nsecond line\nof two\n');
    const blank = join(node.root, 'blank.srt');
    await writeFile(blank, '1\n00:00:00,000 --> 00:00:00,500\n<i></i>\n');
    mkv = join(node.root, 'talk with subtitles.mkv');
    await runTool('ffmpeg', [
      '-hide_banner', '-v', 'error', '-nostdin', '-f', 'lavfi', '-i', 'testsrc=size=64x36:rate=10:duration=3', '-i', srt, '-i', blank,
      '-map', '0:v', '-map', '1:s', '-map', '2:s', '-c:v', 'mpeg4', '-c:s', 'srt',
      '-metadata:s:s:0', 'language=eng', '-metadata:s:s:0', 'title=Director', '-disposition:s:0', 'default', '-metadata:s:s:1', 'language=fre', '-disposition:s:1', '0',
      '-y', mkv,
    ]);
  });
  afterAll(() => node.dispose());

  it('the file shows its track label, and loading the track writes its cues and turns captions on', async () => {
    const source: ProjectSource = { id: 's1', sourcePath: mkv, proxyPath: mkv, info: { duration: 3, hasAudio: false, hasVideo: true } };
    const streams = await subtitleStreamsOf(source, async () => runner);
    expect(streams.map((s) => [s.index, s.codec, s.language])).toEqual([
      [1, 'subrip', 'eng'],
      [2, 'subrip', 'fre'],
    ]);
    const track = defaultTextTrack(streams)!;
    const label = trackName(track, streams.indexOf(track), 'en', (n) => `Track ${n}`);
    expect(label).toBe('English · Director');

    const entry = await readTrackEntry(runner, mkv, track, label);
    const start = normalizeCaptionSettings(undefined);
    const next = applyCaptionPatch(start, entriesPatch(start, { s1: entry }));
    expect(next.enabled).toBe(true);
    expect(next.videos).toEqual({
      s1: {
        kind: 'track',
        streamIndex: 1,
        name: 'English · Director',
        cues: [
          { start: 0.5, end: 1.5, text: 'Hello there' },
          { start: 1.6, end: 2.4, text: 'second line\nof two' },
        ],
        plain: true,
      },
    });
  });

  it('a track with no caption text fails with a plain sentence', async () => {
    await expect(readTrackEntry(runner, mkv, { index: 2, codec: 'subrip', language: 'fre' }, 'French')).rejects.toThrow(EMPTY_TRACK);
  });
});
