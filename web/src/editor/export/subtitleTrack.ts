// The subtitle track an export can carry: the project's caption cues as WebVTT, with the language
// tag players show for it.

import type { CaptionCue } from '../../project/model/captionCues';
import type { ProjectDocument } from '../../project/model/document';

/**
 * Whether the project has transcribed words, the only text a subtitle track is made of: in the
 * project-wide transcript (the application's own transcription) or in any clip's own transcript.
 */
export const hasTranscribedWords = (document: ProjectDocument): boolean =>
  (document.projectTranscript?.words.length ?? 0) > 0 ||
  [...document.clips, ...(document.liftedClips ?? [])].some((clip) => (clip.transcript?.words.length ?? 0) > 0);

/** "HH:MM:SS.mmm" (hours not limited to two digits), rounded to the millisecond; SRT writes "," before the milliseconds. */
export function vttTime(seconds: number, separator: '.' | ',' = '.'): string {
  const ms = Math.max(0, Math.round(seconds * 1000));
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  const h = Math.floor(ms / 3_600_000);
  const m = Math.floor((ms % 3_600_000) / 60_000);
  const s = Math.floor((ms % 60_000) / 1000);
  return `${pad(h)}:${pad(m)}:${pad(s)}${separator}${pad(ms % 1000, 3)}`;
}

const escapeVtt = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * A cue's text as the lines of one block: an empty line would end the block early, so blank lines
 * are dropped, and in SubRip an arrow inside the text would read as a new timing line.
 */
function blockText(text: string, format: 'srt' | 'vtt'): string {
  const lines = text.split(/\r\n|\r|\n/).filter((line) => line.trim() !== '');
  const body = lines.join('\n');
  return format === 'srt' ? body.replace(/-->/g, '->') : escapeVtt(body);
}

/**
 * The cues as WebVTT; cues that round to no length or hold only blanks are left out. Angle brackets
 * become guillemet-like marks first, so that a subtitle track never shows markup.
 */
type TimedText = Pick<CaptionCue, 'start' | 'end' | 'text'>;

const writtenCues = (cues: readonly TimedText[]) =>
  cues.filter((cue) => cue.text.trim() !== '' && Math.round(cue.end * 1000) > Math.round(cue.start * 1000));

export function subtitleTrackText(cues: readonly TimedText[]): string | undefined {
  const blocks = writtenCues(cues)
    .map((cue) => `${vttTime(cue.start)} --> ${vttTime(cue.end)}\n${blockText(cue.text.replace(/</g, '‹').replace(/>/g, '›'), 'vtt')}\n`);
  return blocks.length === 0 ? undefined : `WEBVTT\n\n${blocks.join('\n')}`;
}

/** A subtitle file of the cues: numbered SRT blocks, or WebVTT with its markup characters escaped. */
export function subtitleFileText(cues: readonly TimedText[], format: 'srt' | 'vtt'): string {
  const written = writtenCues(cues);
  if (format === 'srt') {
    return written.map((cue, n) => `${n + 1}\n${vttTime(cue.start, ',')} --> ${vttTime(cue.end, ',')}\n${blockText(cue.text, 'srt')}\n`).join('\n');
  }
  if (written.length === 0) return 'WEBVTT\n';
  return `WEBVTT\n\n${written.map((cue) => `${vttTime(cue.start)} --> ${vttTime(cue.end)}\n${blockText(cue.text, 'vtt')}\n`).join('\n')}`;
}

const BIBLIOGRAPHIC: Record<string, string> = {
  ar: 'ara', bg: 'bul', bn: 'ben', ca: 'cat', cs: 'cze', da: 'dan', de: 'ger', el: 'gre', en: 'eng', es: 'spa',
  et: 'est', fa: 'per', fi: 'fin', fr: 'fre', he: 'heb', hi: 'hin', hr: 'hrv', hu: 'hun', id: 'ind', it: 'ita',
  ja: 'jpn', ko: 'kor', lt: 'lit', lv: 'lav', ms: 'may', nl: 'dut', no: 'nor', nb: 'nob', pl: 'pol', pt: 'por',
  ro: 'rum', ru: 'rus', sk: 'slo', sl: 'slv', sr: 'srp', sv: 'swe', ta: 'tam', th: 'tha', tl: 'tgl', tr: 'tur',
  uk: 'ukr', ur: 'urd', vi: 'vie', zh: 'chi',
};

/** The ISO 639-2 code of a transcript language ("en-US" → "eng"); "und" when unknown. */
export function subtitleLanguage(language: string | undefined): string {
  const base = (language ?? '').split(/[-_]/)[0]!.toLowerCase();
  if (/^[a-z]{3}$/.test(base)) return base;
  return BIBLIOGRAPHIC[base] ?? 'und';
}

/** The subtitle codec of a container; none for containers that carry no text track. */
export function subtitleCodec(container: string): string | undefined {
  if (container === 'mp4' || container === 'mov') return 'mov_text';
  if (container === 'mkv') return 'srt';
  if (container === 'webm') return 'webvtt';
  return undefined;
}
