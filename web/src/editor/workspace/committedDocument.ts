// The whole `ProjectDocument` the editor page hands to the project store after every change: the
// history tip of the mode it edits in, written back in the form the project file keeps. Keys that
// hold nothing (no upper-track clips, no head gap, default captions) are left out.

import { storedCaptionSettings } from '../../project/model/captionSettings';
import { NO_MEDIA_LABEL, type ProjectDocument } from '../../project/model/document';
import type { AnchoredEntry, LegacyEntry } from '../../project/model/history';
import type { MediaRecord, ProjectSource } from '../../project/model/sources';
import { encodeMask, type LegacyTranscript } from '../../project/model/transcript';
import { buildStoryDocument, writeBackMasks } from '../clip_ops/wordMasks';
import { buildAnchoredView } from '../transcript/speechDocument';

export interface CommitInput {
  /** The document the page opened (kind, legacy transcript and output as far as the page keeps them). */
  opened: ProjectDocument;
  anchoredMode: boolean;
  anchoredTip: AnchoredEntry;
  legacyTip: LegacyEntry;
  media: MediaRecord | null;
  sources: ProjectSource[];
  mediaLabel: string;
  output: ProjectDocument['output'];
}

/** The source id the legacy transcript names: the shown label once a file names the project. */
export const legacySourceId = (opened: ProjectDocument, label: string) =>
  label === NO_MEDIA_LABEL ? (opened.transcript?.sourceId ?? '') : label;

const maskText = (transcript: LegacyTranscript | null, mask: readonly boolean[]) =>
  transcript !== null && mask.length === transcript.words.length ? encodeMask(mask) : null;

interface StoredView {
  sourceId: string;
  transcript: LegacyTranscript | null;
  mask: string | null;
  trimmedGaps: readonly number[];
}

// The stored form of the latest history entries, made once: the page commits its document again
// whenever anything else in it changes (a source, the output), and viewing a long transcript again
// took longer than the edit; the same parts also let the store see at once what did not change.
// Only the last two are kept (an undo and its redo find theirs): a view holds every word with its
// time in the edit, and one per entry of a full undo stack held hundreds of megabytes.
const KEPT_VIEWS = 2;
let storedViews: { tip: AnchoredEntry; view: StoredView }[] = [];

function storedView(tip: AnchoredEntry, words: NonNullable<AnchoredEntry['transcript']>, sourceId: string): StoredView {
  const kept = storedViews.find((k) => k.tip === tip)?.view;
  if (kept?.sourceId === sourceId) return kept;
  const view = buildAnchoredView(tip.clips, words, tip.cuts, tip.trims, tip.headGapSec);
  const transcript = view.transcript.words.length > 0 ? { ...view.transcript, sourceId } : null;
  const made = { sourceId, transcript, mask: maskText(transcript, view.mask), trimmedGaps: view.trimmedAfterWords };
  storedViews = [...storedViews.filter((k) => k.tip !== tip).slice(1 - KEPT_VIEWS), { tip, view: made }];
  return made;
}

export function committedDocument(input: CommitInput): ProjectDocument {
  const { opened, anchoredTip, legacyTip } = input;
  const tip = input.anchoredMode ? anchoredTip : legacyTip;
  const sourceId = legacySourceId(opened, input.mediaLabel);
  const document: ProjectDocument = {
    kind: opened.kind,
    media: input.media,
    sources: input.sources,
    mediaLabel: input.mediaLabel,
    output: input.output,
    clips: [...tip.clips],
    transcript: null,
    mask: null,
    trimmedGaps: [],
    projectTranscript: null,
    cutIds: [],
    trimmedGapIds: [],
  };
  if (input.anchoredMode) {
    const words = anchoredTip.transcript;
    if (words) {
      const view = storedView(anchoredTip, words, sourceId);
      document.transcript = view.transcript;
      document.mask = view.mask;
      document.trimmedGaps = [...view.trimmedGaps];
    }
    document.projectTranscript = anchoredTip.transcript;
    document.cutIds = [...anchoredTip.cuts];
    document.trimmedGapIds = [...anchoredTip.trims];
  } else {
    const story = buildStoryDocument(legacyTip.clips, { sourceId, headGapSec: legacyTip.headGapSec });
    const transcribed = legacyTip.clips.some((clip) => clip.transcript);
    document.clips = writeBackMasks([...legacyTip.clips], story.spans, legacyTip.mask, legacyTip.trimmed);
    document.transcript = transcribed ? story.transcript : null;
    document.mask = maskText(document.transcript, legacyTip.mask);
    document.trimmedGaps = [...legacyTip.trimmed];
  }
  if (tip.headGapSec > 0) document.headGapSec = tip.headGapSec;
  if (tip.liftedClips.length > 0) document.liftedClips = [...tip.liftedClips];
  const captions = storedCaptionSettings(input.anchoredMode ? anchoredTip.captions : opened.captions);
  if (captions) document.captions = captions;
  return document;
}
