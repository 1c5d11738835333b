// Subtitle texts read into caption cues: SRT, WebVTT and SBV files, ASS/SSA tracks, and the flattening
// that turns overlapping cues into consecutive stretches (each showing every cue active in it). Readers
// answer the cues or the sentence that tells the user what is wrong with the file.

export interface FlatCue {
  start: number;
  end: number;
  text: string;
}

export type SubtitleReading = { name: string; cues: FlatCue[] } | { error: string };

export const SUBTITLE_MAX_CHARACTERS = 2_000_000;
const TRACK_MAX_CHARACTERS = 8_000_000;
const MAX_CUE_TEXT = 10_000;
const MAX_CUES = 20_000;
const WEEK = 604_800;

export const WRONG_EXTENSION = 'Choose an SRT, VTT or SBV subtitle file.';
export const FILE_TOO_LARGE = 'Subtitle files must be 2 MB or smaller.';
export const MISSING_VTT_HEADER = 'This VTT file is missing its WEBVTT header.';
export const FILE_TOO_MUCH_TEXT =
  'This subtitle file has too much caption text. Split it into smaller parts.';
export const FILE_NO_CAPTIONS = 'No captions were found in this subtitle file.';
export const TRACK_TOO_MUCH_TEXT = 'This subtitle track has too much caption text.';
export const TRACK_NO_CAPTIONS = 'No captions were found in this subtitle track.';
export const TOO_MUCH_OVERLAP =
  'Too much overlapping caption text. Split the subtitle file into smaller parts.';

const invalidTimes = (n: number, what: 'file' | 'track') =>
  `Caption ${n} has invalid timestamps. Check the subtitle ${what} and try again.`;

// ---- flattening -----------------------------------------------------------------------------

/** Overlapping cues as consecutive stretches, each showing its active cues' distinct texts in order. */
export function flattenCues(cues: readonly FlatCue[]): { cues: FlatCue[] } | { error: string } {
  const events: { time: number; end: boolean; index: number }[] = [];
  cues.forEach((cue, index) => {
    events.push({ time: cue.start, end: false, index }, { time: cue.end, end: true, index });
  });
  events.sort((a, b) => a.time - b.time || Number(b.end) - Number(a.end) || a.index - b.index);
  const active = new Set<number>();
  const out: FlatCue[] = [];
  let total = 0;
  for (let i = 0; i < events.length; i += 1) {
    const event = events[i];
    if (event.end) active.delete(event.index);
    else active.add(event.index);
    const next = events[i + 1];
    if (!next || next.time <= event.time || active.size === 0) continue;
    // A text active twice (a cue a file repeats, or one stretch that two clips play at once) shows
    // once.
    const texts = [...active].sort((a, b) => a - b).map((k) => cues[k].text);
    const text = [...new Set(texts)].join('\n');
    if (text.length > MAX_CUE_TEXT) return { error: TOO_MUCH_OVERLAP };
    const last = out[out.length - 1];
    if (last && last.end === event.time && last.text === text) {
      last.end = next.time;
      continue;
    }
    total += text.length;
    if (total > SUBTITLE_MAX_CHARACTERS) return { error: TOO_MUCH_OVERLAP };
    out.push({ start: event.time, end: next.time, text });
  }
  return { cues: out };
}

// ---- text cleaning --------------------------------------------------------------------------

// Markup's own entities, which files also write in capitals ("&AMP;").
const MARKUP_ENTITIES = new Map([
  ['amp', '&'],
  ['lt', '<'],
  ['gt', '>'],
  ['quot', '"'],
  ['apos', "'"],
  ['nbsp', '\u00a0'],
  ['lrm', '\u200e'],
  ['rlm', '\u200f'],
]);

// The Latin-1 letters and signs, named in the order of their code points from U+00A0.
const LATIN1_NAMES =
  'nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg plusmn ' +
  'sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest Agrave ' +
  'Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ' +
  'ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN ' +
  'szlig agrave aacute acirc atilde auml aring aelig ccedil egrave eacute ecirc euml igrave iacute ' +
  'icirc iuml eth ntilde ograve oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml ' +
  'yacute thorn yuml';

// The typographic signs and the other letters of the Windows Western code page, and the wide spaces.
const TYPOGRAPHIC: [string, number][] = [
  ['OElig', 0x152], ['oelig', 0x153], ['Scaron', 0x160], ['scaron', 0x161], ['Yuml', 0x178],
  ['Zcaron', 0x17d], ['zcaron', 0x17e], ['fnof', 0x192], ['circ', 0x2c6], ['tilde', 0x2dc],
  ['ensp', 0x2002], ['emsp', 0x2003], ['thinsp', 0x2009], ['ndash', 0x2013], ['mdash', 0x2014],
  ['lsquo', 0x2018], ['rsquo', 0x2019], ['sbquo', 0x201a], ['ldquo', 0x201c], ['rdquo', 0x201d],
  ['bdquo', 0x201e], ['dagger', 0x2020], ['Dagger', 0x2021], ['bull', 0x2022], ['hellip', 0x2026],
  ['permil', 0x2030], ['lsaquo', 0x2039], ['rsaquo', 0x203a], ['euro', 0x20ac], ['trade', 0x2122],
];

// Letter entities tell capitals apart ("&Eacute;" is not "&eacute;").
const NAMED_ENTITIES = new Map<string, string>([
  ...MARKUP_ENTITIES,
  ...LATIN1_NAMES.split(' ').map((name, i): [string, string] => [name, String.fromCharCode(0xa0 + i)]),
  ...TYPOGRAPHIC.map(([name, code]): [string, string] => [name, String.fromCharCode(code)]),
]);

function codePoint(value: number): string {
  const valid =
    Number.isInteger(value) &&
    value > 0 &&
    value <= 0x10ffff &&
    !(value >= 0xd800 && value <= 0xdfff);
  return valid ? String.fromCodePoint(value) : '\ufffd';
}

/** Text with its entities decoded; a name this table does not know stays as written. */
function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z][a-zA-Z0-9]*);/g, (whole, name: string) => {
    if (name.startsWith('#x') || name.startsWith('#X'))
      return codePoint(parseInt(name.slice(2), 16));
    if (name.startsWith('#')) return codePoint(parseInt(name.slice(1), 10));
    return NAMED_ENTITIES.get(name) ?? MARKUP_ENTITIES.get(name.toLowerCase()) ?? whole;
  });
}

const STRIPPED_TAGS = /<\/?(?:b|i|u|s|font|c|v|lang|ruby|rt)(?:[.\s][^>]*)?>/gi;
const INLINE_TIMESTAMP = /<(?:\d{1,2}:)?\d{2}:\d{2}\.\d{3}>/g;

/** Caption text without markup: tags and overrides removed, entities decoded, lines tidied. */
export function cleanCaptionText(text: string): string {
  const plain = text
    .replace(/\r\n?/g, '\n')
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(STRIPPED_TAGS, '')
    .replace(INLINE_TIMESTAMP, '')
    .replace(/\{\\[^}]*\}/g, '');
  return decodeEntities(plain)
    .split('\n')
    // A hard space (the entity, its number, or the character a code-page or UTF-8 file holds) marks
    // an empty cue or pads a line in files made for players; here it is a space.
    .map((line) => line.replace(/[ \t\u00a0]+/g, ' ').replace(/^ | $/g, ''))
    .filter((line) => line !== '')
    .join('\n');
}

// ---- SRT, VTT and SBV -----------------------------------------------------------------------

/** Seconds of "[h:]mm:ss.mmm" (comma or point), or undefined when not a valid time. */
function parseClockTime(text: string): number | undefined {
  const m = /^(?:(\d+):)?(\d{1,2}):(\d{1,2})[.,](\d{1,3})$/.exec(text.trim());
  if (!m) return undefined;
  const hours = m[1] === undefined ? 0 : Number(m[1]);
  const minutes = Number(m[2]);
  const seconds = Number(m[3]);
  if (minutes > 59 || seconds > 59) return undefined;
  const value = hours * 3600 + minutes * 60 + seconds + Number(`0.${m[4]}`);
  return value <= WEEK ? value : undefined;
}

type TextFormat = 'srt' | 'vtt' | 'sbv';

function timingOf(line: string, format: TextFormat): [string, string] | undefined {
  if (format === 'sbv') {
    const m = /^\s*([\d:.,]+?)\s*,\s*([\d:.,]+)\s*$/.exec(line);
    return m ? [m[1], m[2]] : undefined;
  }
  const m = /^\s*(\S+)\s*-->\s*(\S+)(?:\s.*)?$/.exec(line);
  return m ? [m[1], m[2]] : undefined;
}

function limitCues(cues: FlatCue[], tooMuch: string): string | undefined {
  if (cues.length > MAX_CUES || cues.some((c) => c.text.length > MAX_CUE_TEXT)) return tooMuch;
  return undefined;
}

function finish(name: string, cues: FlatCue[], noneMessage: string): SubtitleReading {
  if (cues.length === 0) return { error: noneMessage };
  cues.sort((a, b) => a.start - b.start || a.end - b.end);
  const flat = flattenCues(cues);
  return 'error' in flat ? flat : { name, cues: flat.cues };
}

const VTT_NOTE_BLOCK = /^(?:NOTE|STYLE|REGION)(?:\s|$)/;

/**
 * A block as the cues it holds: a file that leaves out the blank line between cues has a further
 * timing line (with its cue number above it) inside a cue, which starts the next cue rather than
 * being shown as caption text. Text above a block's first cue number is kept apart: it is more text
 * of the cue before the block, whose own text held a blank line.
 */
function blockCues(block: string, format: TextFormat): string[][] {
  const lines = block.split('\n');
  if (format === 'vtt' && VTT_NOTE_BLOCK.test(lines[0].trim())) return [lines];
  const cues: string[][] = [];
  let from = 0;
  let timed = false;
  lines.forEach((line, i) => {
    // Only a line of two valid times: text such as "A --> B" or "2,500" stays text.
    const timing = timingOf(line, format);
    if (!timing || timing.some((time) => parseClockTime(time) === undefined)) return;
    const numbered = i - 1 > from && /^\d+$/.test(lines[i - 1].trim());
    // Before the block's first timing line, a line that is not a cue number is the cue's name.
    if (numbered || timed) {
      const cut = numbered ? i - 1 : i;
      cues.push(lines.slice(from, cut));
      from = cut;
    }
    timed = true;
  });
  cues.push(lines.slice(from));
  return cues;
}

// A line that starts like a clock time: under a cue number it is that cue's (misspelt) timing line.
const BROKEN_TIMING = /^\s*\d+:\d/;

/** The cues of SRT, VTT or SBV text. */
export function parseSubtitleText(text: string, format: TextFormat, name: string): SubtitleReading {
  const normalised = text
    .replace(/^\ufeff/, '')
    .replace(/\r\n?/g, '\n')
    .trim();
  let blocks = normalised.split(/\n[ \t]*\n/);
  if (format === 'vtt') {
    if (!/^WEBVTT(?:[ \t].*)?$/.test(blocks[0]?.split('\n')[0] ?? ''))
      return { error: MISSING_VTT_HEADER };
    blocks = blocks.slice(1);
  }
  const cues: FlatCue[] = [];
  const texts: string[][] = [];
  let count = 0;
  for (const lines of blocks.flatMap((block) => blockCues(block, format))) {
    const first = lines[0].trim();
    if (format === 'vtt' && VTT_NOTE_BLOCK.test(first)) continue;
    let timingIndex = timingOf(lines[0], format) ? 0 : -1;
    if (timingIndex < 0 && lines.length > 1 && timingOf(lines[1], format)) timingIndex = 1;
    // A number is a cue's only when a timing line follows it: a "99" of a lyric or a score after a
    // blank line in a cue's text is more of that text.
    const numbered = /^\d+$/.test(first) && lines.length > 1 && BROKEN_TIMING.test(lines[1]);
    if (timingIndex < 0 && !numbered) {
      if (texts.length > 0) texts[texts.length - 1].push(...lines);
      continue;
    }
    count += 1;
    const timing = timingIndex >= 0 ? timingOf(lines[timingIndex], format) : undefined;
    const start = timing ? parseClockTime(timing[0]) : undefined;
    const end = timing ? parseClockTime(timing[1]) : undefined;
    if (start === undefined || end === undefined) return { error: invalidTimes(count, 'file') };
    cues.push({ start, end, text: '' });
    texts.push(lines.slice(timingIndex + 1));
  }
  const kept: FlatCue[] = [];
  cues.forEach((cue, i) => {
    const cleaned = cleanCaptionText(texts[i].join('\n'));
    // A cue that ends before it starts has no time to show in; it is left out like an empty one.
    if (cleaned !== '' && cue.end > cue.start) kept.push({ ...cue, text: cleaned });
  });
  const tooMuch = limitCues(kept, FILE_TOO_MUCH_TEXT);
  if (tooMuch) return { error: tooMuch };
  return finish(name, kept, FILE_NO_CAPTIONS);
}

const STRICT_UTF8 = new TextDecoder('utf-8', { fatal: true });
// The Windows Western code page's letters and signs at 0x80 to 0x9f (five codes are unused and
// kept); every other byte is the Latin-1 character of its value.
const WESTERN_80_9F = '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178';

function westernText(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes)
    text += byte >= 0x80 && byte < 0xa0 ? WESTERN_80_9F[byte - 0x80] : String.fromCharCode(byte);
  return text;
}

function lineText(bytes: Uint8Array): string {
  try {
    return STRICT_UTF8.decode(bytes);
  } catch {
    return westernText(bytes);
  }
}

/**
 * The text of a subtitle file's bytes. Other programs write UTF-8, UTF-16 with a byte-order mark, or
 * the Windows Western code page; a line that is not UTF-8 is read in that code page, so that its
 * accented letters and curly quotes are not drawn as replacement characters, while the UTF-8 lines
 * of a file pieced together from both stay as they are.
 */
export function decodeSubtitleBytes(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  const lines: string[] = [];
  let from = 0;
  for (let i = 0; i <= bytes.length; i += 1) {
    if (i < bytes.length && bytes[i] !== 0x0a) continue;
    lines.push(lineText(bytes.subarray(from, i)));
    from = i + 1;
  }
  return lines.join('\n');
}

/** The last path component of a file name, at most 255 characters. */
const baseName = (name: string) => (name.split(/[\\/]/).pop() ?? '').slice(0, 255);

/** Reads a subtitle file the user chose (SRT, VTT or SBV by its extension). */
export function readSubtitleFile(text: string, fileName: string): SubtitleReading {
  const extension = /\.([^./\\]+)$/.exec(fileName)?.[1]?.toLowerCase();
  if (extension !== 'srt' && extension !== 'vtt' && extension !== 'sbv')
    return { error: WRONG_EXTENSION };
  if (text.length > SUBTITLE_MAX_CHARACTERS) return { error: FILE_TOO_LARGE };
  return parseSubtitleText(text, extension, baseName(fileName));
}

// ---- ASS and SSA ----------------------------------------------------------------------------

const DEFAULT_COLUMNS = [
  'Layer',
  'Start',
  'End',
  'Style',
  'Name',
  'MarginL',
  'MarginR',
  'MarginV',
  'Effect',
  'Text',
];

function parseAssTime(text: string): number | undefined {
  const m = /^(\d+):(\d{1,2}):(\d{1,2})(?:\.(\d{1,3}))?$/.exec(text.trim());
  if (!m) return undefined;
  const minutes = Number(m[2]);
  const seconds = Number(m[3]);
  if (minutes > 59 || seconds > 59) return undefined;
  const value = Number(m[1]) * 3600 + minutes * 60 + seconds + (m[4] ? Number(`0.${m[4]}`) : 0);
  return value <= WEEK ? value : undefined;
}

/** Dialogue text without override blocks and drawings, with ASS line breaks and hard spaces. */
function assText(text: string): string {
  let drawing = false;
  let out = '';
  for (const part of text.split(/(\{[^}]*\})/)) {
    if (part.startsWith('{') && part.endsWith('}')) {
      const modes = [...part.matchAll(/\\p(\d+)/g)];
      if (modes.length > 0) drawing = Number(modes[modes.length - 1][1]) > 0;
      continue;
    }
    if (!drawing) out += part;
  }
  return out.replace(/\\[Nn]/g, '\n').replace(/\\h/g, ' ');
}

/** Reads the dialogue of an ASS or SSA track. */
export function readAssTrack(text: string, name: string): SubtitleReading {
  if (text.length > TRACK_MAX_CHARACTERS) return { error: TRACK_TOO_MUCH_TEXT };
  const lines = text
    .replace(/^\ufeff/, '')
    .replace(/\r\n?/g, '\n')
    .split('\n');
  let inEvents = false;
  let columns = DEFAULT_COLUMNS;
  const cues: FlatCue[] = [];
  let count = 0;
  for (const raw of lines) {
    const line = raw.trim();
    if (/^\[.*\]$/.test(line)) {
      inEvents = line.toLowerCase() === '[events]';
      continue;
    }
    if (!inEvents) continue;
    if (/^format\s*:/i.test(line)) {
      columns = line
        .slice(line.indexOf(':') + 1)
        .split(',')
        .map((c) => c.trim());
      continue;
    }
    if (!/^dialogue\s*:/i.test(line)) continue;
    count += 1;
    const body = raw.slice(raw.indexOf(':') + 1).replace(/^\s+/, '');
    const textColumn = Math.max(
      0,
      columns.findIndex((c) => c.toLowerCase() === 'text'),
    );
    const fields: string[] = [];
    let rest = body;
    for (let i = 0; i < textColumn; i += 1) {
      const comma = rest.indexOf(',');
      if (comma < 0) break;
      fields.push(rest.slice(0, comma));
      rest = rest.slice(comma + 1);
    }
    const column = (wanted: string) => fields[columns.findIndex((c) => c.toLowerCase() === wanted)];
    const start = parseAssTime(column('start') ?? '');
    const end = parseAssTime(column('end') ?? '');
    if (start === undefined || end === undefined) return { error: invalidTimes(count, 'track') };
    const cleaned = cleanCaptionText(assText(fields.length === textColumn ? rest : ''));
    if (cleaned !== '' && end > start) cues.push({ start, end, text: cleaned });
  }
  const tooMuch = limitCues(cues, TRACK_TOO_MUCH_TEXT);
  if (tooMuch) return { error: tooMuch };
  return finish(baseName(name) || 'Subtitles', cues, TRACK_NO_CAPTIONS);
}
