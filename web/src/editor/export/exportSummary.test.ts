// The settings summary of the progress and done views: the rows a video and a sound-only export
// list, read from the settings the export applies.

import { beforeAll, describe, expect, it } from 'vitest';
import type { i18n } from 'i18next';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { SourceInfo } from '../../project/model/sourceInfo';
import exportTexts from '../../locales/en/export.json';
import { englishTexts } from '../../testing/i18n';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { documentPresets } from '../render/exportPresets';
import { exportSummaryFacts, summaryRows } from './exportSummary';

const camera: SourceInfo = {
  duration: 90, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30,
  videoCodec: 'h264', videoBitrate: 8_000_000, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 2,
};
const voice: SourceInfo = { duration: 90, hasVideo: false, hasAudio: true, audioCodec: 'aac', audioBitrate: 128_000, audioSampleRate: 48000, audioChannels: 1 };

function project(info: SourceInfo, output: Record<string, unknown>): ProjectDocument {
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: '/media/take', proxyPath: '/media/take', info }],
    clips: [clip('c1', 0, 75, {}, 's1')],
    output: { width: 1920, height: 1080, fps: 30, ...output },
  });
}

let texts: i18n;
beforeAll(async () => {
  texts = await englishTexts('export', exportTexts);
});

const rowsOf = (document: ProjectDocument, fileName: string, encoder?: string) => {
  const facts = exportSummaryFacts({ document, presets: documentPresets(document), folder: '/home/me/Videos', fileName, ...(encoder ? { encoder } : {}) });
  return Object.fromEntries(summaryRows(facts, texts.getFixedT('en', 'export')).map((row) => [row.label, row.value]));
};

describe('the settings summary', () => {
  it('lists the picture, the encoder, the sound and the subtitle track of a video export', () => {
    const document = project(camera, { exportShortEdge: 720, loudness: 'streaming', subtitleTrack: true, exportPreset: 'small', encoding: { mode: 'quality', speed: 'faster' } });
    const rows = rowsOf(document, 'Talk take 2', 'libx264');
    expect(rows).toMatchObject({
      File: 'Talk take 2.mp4',
      Destination: '/home/me/Videos',
      Duration: '1:15',
      Resolution: '1280 × 720',
      'Frame rate': '30 fps',
      Codec: 'H.264',
      Encoder: 'CPU',
      Quality: 'Small',
      'Encode speed': 'Faster',
      Loudness: 'Streaming (−14 LUFS)',
      Subtitles: 'On',
      Container: 'MP4',
    });
    expect(rows.Audio).toMatch(/^AAC \d+ kbps$/);
    expect(rows['Estimated size']).toMatch(/^~[\d.]+ MB$/);
  });

  it('leaves the picture rows out of a sound-only export, and names an unnamed one "Export"', () => {
    const rows = rowsOf(project(voice, { format: { kind: 'audio', audioContainer: 'flac' } }), '  ');
    expect(Object.keys(rows)).toEqual(['File', 'Destination', 'Duration', 'Quality', 'Audio', 'Loudness', 'Container', 'Estimated size']);
    expect(rows).toMatchObject({ File: 'Export.flac', Audio: 'FLAC', Loudness: 'As mixed', Container: 'FLAC' });
  });

  it('leaves the encode speed out for an encoder that takes none', () => {
    const rows = rowsOf(project(camera, {}), 'Talk', 'h264_videotoolbox');
    expect(rows.Encoder).toBe('Apple hardware');
    expect(rows['Encode speed']).toBeUndefined();
  });
});
