// Captions that come with a file: its subtitle streams (read from its media info, or probed once per
// file version while the page lives), a text stream read as captions, and a subtitle file the user
// picks for it.

import { open as openDialog } from '../../../core/dialog';
import { readFile, stat } from '../../../core/fs';
import type { FfmpegRunner } from '../../../media/ffmpegRunner';
import { parseProbe, probeArgs } from '../../../media/probe';
import { extractSubtitleStream, readExtractedSubtitles } from '../../../media/subtitleStreams';
import type { CaptionSettings, SourceCaptions } from '../../../project/model/captionSettings';
import type { SubtitleStreamInfo } from '../../../project/model/sourceInfo';
import type { ProjectSource } from '../../../project/model/sources';
import { lastComponent } from '../../../project/model/paths';
import { decodeSubtitleBytes, readSubtitleFile } from '../../../project/model/subtitles';
import { subtitleFileRefusal, withVideoEntries, type CaptionPatch } from './captionsModel';

export const EMPTY_TRACK = 'This subtitle track has no captions.';

const probed = new Map<string, Promise<SubtitleStreamInfo[]>>();

/**
 * The subtitle streams of a file: those its media info records, else (once per path and version,
 * later callers sharing the pending probe) what ffprobe finds; a failed probe counts as none.
 */
export function subtitleStreamsOf(source: ProjectSource, probe: (() => Promise<FfmpegRunner>) | null): Promise<SubtitleStreamInfo[]> {
  if (source.info.subtitleStreams) return Promise.resolve(source.info.subtitleStreams);
  if (!probe || source.info.isImage || !source.info.hasVideo) return Promise.resolve([]);
  const key = `${source.sourcePath}\n${source.info.sourceVersion ?? ''}`;
  let pending = probed.get(key);
  if (!pending) {
    pending = probe()
      .then(async (runner) => parseProbe(await runner.probe(probeArgs(source.sourcePath))).subtitleStreams ?? [])
      .catch((error: unknown) => {
        console.warn('[captions] could not read subtitle tracks:', lastComponent(source.sourcePath), error);
        return [];
      });
    probed.set(key, pending);
  }
  return pending;
}

/** A text stream of a file as that file's captions, named by its label. */
export async function readTrackEntry(runner: FfmpegRunner, path: string, stream: SubtitleStreamInfo, label: string): Promise<SourceCaptions> {
  let reading;
  try {
    const extracted = await extractSubtitleStream(runner, path, { index: stream.index, codec: stream.codec ?? '' });
    if (extracted.text.trim() === '') throw new Error(EMPTY_TRACK);
    reading = readExtractedSubtitles(extracted, 'track.srt');
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    throw new Error(message.startsWith('No captions were found') ? EMPTY_TRACK : message);
  }
  if ('error' in reading) throw new Error(reading.error.startsWith('No captions were found') ? EMPTY_TRACK : reading.error);
  if (reading.cues.length === 0) throw new Error(EMPTY_TRACK);
  return { kind: 'track', streamIndex: stream.index, name: label, cues: reading.cues, plain: true };
}

/** A subtitle file as a file's captions; refuses files over 2 MB before reading them. */
export function fileEntry(text: string, name: string, bytes: number): SourceCaptions {
  const refusal = subtitleFileRefusal(bytes);
  if (refusal) throw new Error(refusal);
  const reading = readSubtitleFile(text, name);
  if ('error' in reading) throw new Error(reading.error);
  return { kind: 'file', name: reading.name, cues: reading.cues, plain: true };
}

/** The user's pick in the desktop file dialog, or null when cancelled. */
export async function chooseSubtitleFile(filterName: string): Promise<{ name: string; text: string; bytes: number } | null> {
  const path = await openDialog({ multiple: false, filters: [{ name: filterName, extensions: ['srt', 'vtt', 'sbv'] }] });
  if (!path) return null;
  const { size } = await stat(path);
  const refusal = subtitleFileRefusal(size);
  if (refusal) throw new Error(refusal);
  return { name: path, text: decodeSubtitleBytes(await readFile(path)), bytes: size };
}

/** The change that gives files their captions and shows them. */
export const entriesPatch = (settings: CaptionSettings, entries: Record<string, SourceCaptions | undefined>): CaptionPatch => {
  const showing = Object.values(entries).some((entry) => entry !== undefined && entry.kind !== 'none');
  return { videos: withVideoEntries(settings.videos, entries), ...(showing ? { enabled: true } : {}) };
};
