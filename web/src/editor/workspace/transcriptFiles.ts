// What the transcript menu saves and copies: the display transcript as JSON, the words that stay in
// the edit as plain text (one sentence a line), and the edit's captions as a subtitle file.

import { WIDE_CUE_LAYOUT, type CaptionCue } from '../../project/model/captionCues';
import type { CaptionSettings } from '../../project/model/captionSettings';
import { fileBaseName, safeFileName } from '../../project/model/paths';
import { storylineCues, type StorylineParts } from '../render/resolveStoryline';
import { visiblePlainText } from '../transcript/transcriptForAi';
import type { SpeechDocument } from '../transcript/speechDocument';

export const transcriptJson = (document: SpeechDocument): string => `${JSON.stringify(document.transcript, null, 2)}\n`;

/** The kept words whose text is shown, as the transcript shows them, one sentence a line. */
export const plainTranscriptText = (document: SpeechDocument): string => visiblePlainText(document.transcript.words, document.mask);

/** Whether the edit has anything to make captions from: words, a whole-edit file or a file's cues. */
export const hasCaptionSource = (settings: CaptionSettings, document: SpeechDocument | null): boolean =>
  (document?.mask.some(Boolean) ?? false) ||
  settings.imported !== undefined ||
  Object.values(settings.videos ?? {}).some((choice) => choice.kind !== 'none');

/** The caption cues a subtitle file holds: the edit's, cut at 42 characters a line. */
export const subtitleCues = (parts: StorylineParts, settings: CaptionSettings): CaptionCue[] =>
  storylineCues(parts, settings, WIDE_CUE_LAYOUT);

/** A file name after the first storyline clip's source (else the project), with a new extension. */
export function transcriptFileName(parts: Pick<StorylineParts, 'clips' | 'sources'>, projectName: string, extension: string): string {
  const first = parts.clips[0];
  const path = first && parts.sources.find((source) => source.id === first.sourceId)?.sourcePath;
  return `${safeFileName(path ? fileBaseName(path) : projectName || 'transcript')}${extension}`;
}
