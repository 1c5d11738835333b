// The usage facts of a finished export: the features its clips use, counted, and the project's and
// the output's facts in bands; both sent through the usage statistics' event slot.

import { afterEach, describe, expect, it } from 'vitest';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { SourceInfo } from '../../project/model/sourceInfo';
import { serviceSlots, type UsageEventFields } from '../../shell/slots';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { renderSettings } from '../render/encoderArgs';
import { canvasShape, featureCounts, projectFacts, recordExportUsage } from './exportUsage';

const camera: SourceInfo = { duration: 900, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
const still: SourceInfo = { duration: 5, hasVideo: true, hasAudio: false, isImage: true, width: 400, height: 400 };
const words = (count: number) => ({ sourceId: 's1', duration: count, languages: ['en'], segments: [], words: Array.from({ length: count }, (_, i) => ({ i, text: `w${i}`, start: i, end: i + 0.8 })) });

function project(output: Record<string, unknown> = {}): ProjectDocument {
  return normalizeDocument({
    kind: 'video',
    sources: [
      { id: 's1', sourcePath: '/media/cam.mp4', proxyPath: '/media/cam.mp4', info: camera },
      { id: 'p1', sourcePath: '/media/logo.png', proxyPath: '/media/logo.png', info: still },
    ],
    clips: [
      // 20 words, the middle 6 cut.
      clip('c1', 0, 20, { transcript: words(20), mask: '7,6,7', transform: { x: 10, y: 0, scale: 80 }, fadeInSec: 1, flipH: true }, 's1'),
      clip('c2', 100, 400, { transform: { x: 0, y: 20, scale: 120 } }, 's1'),
    ],
    liftedClips: [{ ...clip('l1', 0, 4, {}, 'p1'), connectStartSec: 2, videoTrack: 1 }],
    captions: { enabled: true, style: { box: true } },
    output: { width: 1080, height: 1920, fps: 30, ...output },
  });
}

afterEach(() => {
  delete serviceSlots.recordUsageEvent;
});

describe("a finished export's usage facts", () => {
  it('counts the features the exported clips use, and the captions with their style', () => {
    expect(featureCounts(project())).toEqual({ transform: 2, fade: 1, flip: 1, captions: 1, caption_style: 1 });
  });

  it.each([
    [1920, 1080, '16:9'],
    [1080, 1920, '9:16'],
    [1000, 1010, '1:1'],
    [1080, 1350, '4:5'],
    [1440, 1080, '4:3'],
    [2520, 1080, '21:9'],
    [1000, 1100, 'other'],
  ])('a %i × %i canvas is "%s"', (width, height, shape) => {
    expect(canvasShape(width, height)).toBe(shape);
  });

  it("tells the project's and the output's facts, with counts in bands", () => {
    const document = project({ exportShortEdge: 720, loudness: 'podcast', subtitleTrack: true, exportPreset: 'small' });
    const facts = projectFacts({ document, settings: renderSettings(document.output, true), durationSec: 320 });
    expect(facts).toEqual({
      kind: 'video',
      canvas: '9:16',
      fps: '30',
      length_minutes: '3',
      clips: '2',
      video_tracks: '2',
      audio_tracks: '1',
      video_sources: '1',
      audio_sources: '0',
      image_sources: '1',
      transcribed: 'true',
      words_cut: '5',
      output_kind: 'video',
      container: 'mp4',
      video_codec: 'h264',
      audio_codec: 'aac',
      preset: 'small',
      resolution: '720p',
      loudness: 'podcast',
      subtitles: 'true',
      fps_follows_footage: 'false',
    });
  });

  it('sends one "export_feature" event per feature and one "export_project" event per fact', () => {
    const events: [string, UsageEventFields][] = [];
    serviceSlots.recordUsageEvent = (name, fields) => events.push([name, fields]);
    const document = project({ format: { kind: 'audio', audioContainer: 'mp3' } });
    recordExportUsage({ document, settings: renderSettings(document.output, true), durationSec: 20 });
    expect(events.filter(([name]) => name === 'export_feature')).toContainEqual(['export_feature', { item: 'transform', value: 2 }]);
    const facts = Object.fromEntries(events.filter(([name]) => name === 'export_project').map(([, fields]) => [fields.item, fields.detail]));
    expect(facts).toMatchObject({ output_kind: 'audio', container: 'mp3', audio_codec: 'mp3', length_minutes: '0', subtitles: 'false' });
    expect(facts).not.toHaveProperty('resolution');
    expect(facts).not.toHaveProperty('video_codec');
  });
});
