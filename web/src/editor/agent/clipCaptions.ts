// Where each file's captions come from, as a clip's Captions section shows and sets it: the files
// on the timeline with their subtitle tracks, and the choice of transcript, one of the file's text
// tracks (and the same language for the other files) or none, for every clip of that file in one step.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { subtitleCodecKind } from '../../media/subtitleStreams';
import type { CaptionSettings, SourceCaptions } from '../../project/model/captionSettings';
import type { ProjectClip } from '../../project/model/clips';
import { lastComponent } from '../../project/model/paths';
import type { SubtitleStreamInfo } from '../../project/model/sourceInfo';
import type { ProjectSource } from '../../project/model/sources';
import { applyCaptionPatch, captionFileRows, defaultTextTrack, inAllTargets, type CaptionPatch } from '../workspace/captions/captionsModel';
import { entriesPatch } from '../workspace/captions/captionTracks';
import { flag, oneOf, refuse } from './argumentRules';
import { JOB_BUSY } from './transcriptCommands';

export const CLIP_CAPTION_COMMANDS = new Set(['caption_sources', 'clip_captions']);

const CLIP_SENTENCE = 'clipId must be a video or sound clip from get_timeline.';
const CLIP_ID = /^[A-Za-z0-9_:-]{1,120}$/;
const WHOLE_FILE_NOTE = 'A subtitle file for the whole edit replaces every video’s captions; remove it with remove_imported_subtitles to choose per video.';

/** The arguments of "clip_captions": the clip, where its file's captions come from, and for a track which one. */
export function checkClipCaptions(fields: Record<string, unknown>): Record<string, unknown> {
  const { clipId, trackIndex, sameLanguage } = fields;
  if (typeof clipId !== 'string' || !CLIP_ID.test(clipId)) refuse(CLIP_SENTENCE);
  const from = oneOf(fields.from, ['transcript', 'track', 'none'] as const, 'from must be transcript, track or none.');
  const checked: Record<string, unknown> = { clipId, from };
  if (trackIndex !== undefined && trackIndex !== null) {
    if (!Number.isInteger(trackIndex) || (trackIndex as number) < 0) refuse('trackIndex must be a track index from get_caption_sources.');
    if (from !== 'track') refuse('trackIndex goes with from: track.');
    checked.trackIndex = trackIndex;
  }
  if (sameLanguage !== undefined && sameLanguage !== null) {
    checked.sameLanguage = flag('sameLanguage', sameLanguage);
    if (from !== 'track') refuse('sameLanguage goes with from: track.');
  }
  return checked;
}

export interface ClipCaptionInputs {
  busy: boolean;
  sources: readonly ProjectSource[];
  /** Storyline and upper-track clips. */
  clips: readonly ProjectClip[];
  transcribed: boolean;
  captions: CaptionSettings;
  changeCaptions(patch: CaptionPatch): void;
  /** A file's subtitle streams, probed where its media info has none. */
  streamsOf(source: ProjectSource): Promise<SubtitleStreamInfo[]>;
  /** Reads a text stream of a file into its captions entry; throws the reader's sentence. */
  readTrack(source: ProjectSource, stream: SubtitleStreamInfo, position: number): Promise<SourceCaptions>;
  /** The label of a file's stream, as the Captions section names it. */
  trackLabel(stream: SubtitleStreamInfo, position: number): string;
}

/** Where a file's captions come from, as an assistant reads it. */
export function captionsFrom(entry: SourceCaptions | undefined, streams: readonly SubtitleStreamInfo[]): Record<string, unknown> {
  if (!entry) return { from: 'transcript' };
  if (entry.kind === 'none') return { from: 'none' };
  if (entry.kind === 'file') return { from: 'file', name: entry.name, cues: entry.cues.length };
  const position = streams.findIndex((stream) => stream.index === entry.streamIndex);
  return { from: 'track', ...(position >= 0 ? { trackIndex: position } : {}), name: entry.name, cues: entry.cues.length };
}

async function captionSources(inputs: ClipCaptionInputs): Promise<BridgeReply> {
  const { captions } = inputs;
  const files = [];
  for (const row of captionFileRows(captions, inputs.sources, inputs.clips)) {
    const streams = await inputs.streamsOf(row.source);
    files.push({
      sourceId: row.source.id,
      file: lastComponent(row.source.sourcePath),
      clipIds: row.clipIds,
      captions: captionsFrom(captions.videos?.[row.source.id], streams),
      tracks: streams.map((stream, position) => ({
        trackIndex: position,
        name: inputs.trackLabel(stream, position),
        ...(stream.language ? { language: stream.language } : {}),
        ...(stream.default ? { default: true } : {}),
        usable: subtitleCodecKind(stream.codec) === 'text',
      })),
    });
  }
  return {
    ok: true,
    data: {
      enabled: captions.enabled,
      transcribed: inputs.transcribed,
      ...(captions.imported ? { wholeEditFile: { name: captions.imported.name, cues: captions.imported.cues.length, note: WHOLE_FILE_NOTE } } : {}),
      files,
    },
  };
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The entries a "clip_captions" ask gives the files, or the refusal. */
async function askedEntries(inputs: ClipCaptionInputs, source: ProjectSource, args: Record<string, unknown>): Promise<Record<string, SourceCaptions | undefined> | string> {
  if (args.from === 'transcript') return { [source.id]: undefined };
  if (args.from === 'none') return { [source.id]: { kind: 'none' } };
  const file = lastComponent(source.sourcePath);
  const streams = await inputs.streamsOf(source);
  let stream: SubtitleStreamInfo | undefined;
  if (typeof args.trackIndex === 'number') {
    stream = streams[args.trackIndex];
    if (!stream) return `${file} has no subtitle track ${args.trackIndex}. Read get_caption_sources for its tracks.`;
    if (subtitleCodecKind(stream.codec) !== 'text') return 'That track holds pictures, not text, so Lumenquill cannot show it as captions.';
  } else {
    stream = defaultTextTrack(streams);
    if (!stream) return `${file} has no subtitle track with text. Add a subtitle file with import_subtitles instead.`;
  }
  try {
    const entries: Record<string, SourceCaptions | undefined> = { [source.id]: await inputs.readTrack(source, stream, streams.indexOf(stream)) };
    if (args.sameLanguage === true) {
      const rows = captionFileRows(inputs.captions, inputs.sources, inputs.clips);
      for (const target of inAllTargets(inputs.captions, { sourceId: source.id, language: stream.language }, rows)) {
        const theirs = await inputs.streamsOf(target.source);
        entries[target.source.id] = await inputs.readTrack(target.source, target.stream, theirs.indexOf(target.stream));
      }
    }
    return entries;
  } catch (error) {
    return errorText(error);
  }
}

const WHAT: Record<string, string> = { transcript: 'its transcript captions', none: 'no captions', track: 'that subtitle track' };

async function clipCaptions(inputs: ClipCaptionInputs, args: Record<string, unknown>, commit: (change: () => void) => Promise<boolean>): Promise<BridgeReply> {
  if (inputs.busy) return { ok: false, message: JOB_BUSY };
  if (inputs.captions.imported) return { ok: false, message: 'A subtitle file for the whole edit is in use. Remove it with remove_imported_subtitles first.' };
  const clip = inputs.clips.find((c) => c.id === args.clipId);
  const source = clip && captionFileRows(inputs.captions, inputs.sources, [clip])[0]?.source;
  if (!source) return { ok: false, message: CLIP_SENTENCE };
  const entries = await askedEntries(inputs, source, args);
  if (typeof entries === 'string') return { ok: false, message: entries };
  const byId = new Map(inputs.sources.map((s) => [s.id, s]));
  const names = Object.keys(entries).map((id) => lastComponent(byId.get(id)?.sourcePath ?? id));
  const one = names.length === 1;
  const patch = entriesPatch(inputs.captions, entries);
  const report = async () => {
    const out = [];
    for (const id of Object.keys(entries)) out.push({ sourceId: id, captions: captionsFrom(entries[id], await inputs.streamsOf(byId.get(id)!)) });
    return { files: out };
  };
  const changed = applyCaptionPatch(inputs.captions, patch) !== inputs.captions && (await commit(() => inputs.changeCaptions(patch)));
  if (!changed) return { ok: true, message: `${names.join(', ')} already show${one ? 's' : ''} those captions.`, data: { changed, ...(await report()) } };
  const those = one ? 'that file follows' : 'those files follows';
  return {
    ok: true,
    message: `${names.join(', ')} now show${one ? 's' : ''} ${WHAT[args.from as string]} (one undo step); every clip of ${those} it.`,
    data: { changed, ...(await report()) },
  };
}

export function clipCaptionCommand(command: string, args: Record<string, unknown>, inputs: ClipCaptionInputs, commit: (change: () => void) => Promise<boolean>): Promise<BridgeReply> {
  return command === 'caption_sources' ? captionSources(inputs) : clipCaptions(inputs, args, commit);
}
