// The settings summary the progress and done views show: what the export was started with, kept
// as facts so that it reads in the language the page shows when it is drawn.

import type { ProjectDocument } from '../../project/model/document';
import { cleanExportFileName } from '../../project/model/output';
import { formatClock } from '../../ui/format';
import { renderSettings, takesEncodeSpeed, type VideoCodec } from '../render/encoderArgs';
import { documentExportTarget } from '../render/exportCommand';
import { documentEstimate, type DocumentPresets } from '../render/exportPresets';
import { FORMAT_LABELS, VIDEO_CODEC_LABELS, sizeText, soundText } from './exportChoices';

export interface ExportSummaryFacts {
  file: string;
  destination: string;
  durationSec: number;
  /** The picture, for video exports. */
  picture?: { width: number; height: number; fps: number; codec: VideoCodec; encoder?: string; speed?: string };
  preset: DocumentPresets['preset'];
  audio: string;
  loudness: string;
  subtitles: boolean;
  container: string;
  estimate: string | null;
}

export interface SummaryStart {
  /** The document with the export's settings as its `output`. */
  document: ProjectDocument;
  /** The presets of that document: the encoding the export applies. */
  presets: DocumentPresets;
  folder: string;
  fileName: string;
  /** The video encoder the export will use, when it is known. */
  encoder?: string;
}

export function exportSummaryFacts({ document, presets, folder, fileName, encoder }: SummaryStart): ExportSummaryFacts {
  const hasPictures = document.sources.some((source) => source.info.hasVideo);
  const applied = presets.output;
  const settings = renderSettings(applied, hasPictures);
  const name = cleanExportFileName(fileName) || 'Export';
  let picture: ExportSummaryFacts['picture'];
  if (settings.kind === 'video') {
    const target = documentExportTarget({ ...document, output: applied });
    const takesSpeed = settings.videoCodec !== 'prores' && (encoder === undefined || takesEncodeSpeed(encoder));
    picture = {
      width: target.width,
      height: target.height,
      fps: applied.fps,
      codec: settings.videoCodec,
      ...(encoder !== undefined ? { encoder } : {}),
      ...(takesSpeed ? { speed: applied.encoding?.speed ?? 'balanced' } : {}),
    };
  }
  return {
    file: `${name}.${settings.extension}`,
    destination: folder,
    durationSec: presets.duration,
    ...(picture ? { picture } : {}),
    preset: presets.preset,
    audio: soundText(settings, applied),
    loudness: applied.loudness ?? 'off',
    subtitles: settings.kind === 'video' && applied.subtitleTrack === true,
    container: settings.container,
    estimate: sizeText(documentEstimate(presets, document)),
  };
}

export interface SummaryRow {
  key: string;
  label: string;
  value: string;
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** The summary's rows in the page's language; picture rows only for video. */
export function summaryRows(facts: ExportSummaryFacts, t: Translate): SummaryRow[] {
  const { picture } = facts;
  const rows: [string, string | null | undefined][] = [
    ['file', facts.file],
    ['destination', facts.destination],
    ['duration', formatClock(facts.durationSec)],
    ['resolution', picture && `${picture.width} × ${picture.height}`],
    ['frameRate', picture && t('summary.fps', { fps: Number(picture.fps.toFixed(3)) })],
    ['codec', picture && VIDEO_CODEC_LABELS[picture.codec]],
    ['encoder', picture?.encoder && t(`encoderMetadata.${picture.encoder}.name`)],
    ['quality', t(`quality.${facts.preset}`)],
    ['speed', picture?.speed && t(`speed.${picture.speed}`)],
    ['audio', facts.audio],
    ['loudness', t(`loudness.${facts.loudness}`)],
    ['subtitles', picture && t(facts.subtitles ? 'summary.on' : 'summary.off')],
    ['container', FORMAT_LABELS[facts.container] ?? facts.container],
    ['size', facts.estimate],
  ];
  return rows.filter((row): row is [string, string] => Boolean(row[1])).map(([key, value]) => ({ key, label: t(`summary.${key}`), value }));
}
