import { describe, expect, it } from 'vitest';
import { readSubtitleFile } from '../../project/model/subtitles';
import type { ProjectDocument } from '../../project/model/document';
import type { ProjectClip } from '../../project/model/clips';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { hasTranscribedWords, subtitleFileText, subtitleTrackText } from './subtitleTrack';

// Cues as the edit makes them: times off the millisecond grid, two-line captions, markup characters.
const CUES = [
  { start: 0.2004, end: 1.4996, text: 'Well, hello\nthere' },
  { start: 1.5, end: 3.0625, text: '1 < 2 & 3 > 2' },
  { start: 3661.0015, end: 3662.25, text: 'an hour\nlater' },
];

const ms = (seconds: number) => Math.round(seconds * 1000) / 1000;
const readBack = (text: string, format: 'srt' | 'vtt') => {
  const reading = readSubtitleFile(text, `edit.${format}`);
  if ('error' in reading) throw new Error(reading.error);
  return reading.cues;
};

describe('subtitle files read back through the subtitle reader', () => {
  it.each(['srt', 'vtt'] as const)('%s: the same cues, times to the millisecond and line breaks kept', (format) => {
    expect(readBack(subtitleFileText(CUES, format), format)).toEqual(CUES.map((cue) => ({ start: ms(cue.start), end: ms(cue.end), text: cue.text })));
  });

  it.each([
    ['an arrow inside the text', 'left --> right', 'left -> right', 'left --> right'],
    ['a blank line inside the text', 'first\n\n2\nsecond', 'first\n2\nsecond', 'first\n2\nsecond'],
    ['a line of spaces and carriage returns', 'one\r\n   \r\ntwo', 'one\ntwo', 'one\ntwo'],
  ])('%s cannot break the file', (_, text, srtText, vttText) => {
    const cues = [
      { start: 0, end: 1, text },
      { start: 2, end: 3, text: 'after' },
    ];
    expect(readBack(subtitleFileText(cues, 'srt'), 'srt')).toEqual([
      { start: 0, end: 1, text: srtText },
      { start: 2, end: 3, text: 'after' },
    ]);
    expect(readBack(subtitleFileText(cues, 'vtt'), 'vtt')).toEqual([
      { start: 0, end: 1, text: vttText },
      { start: 2, end: 3, text: 'after' },
    ]);
  });

  it('the subtitle track of an export keeps one block per cue and shows no markup', () => {
    const text = subtitleTrackText([{ start: 0, end: 1, text: '<b>bold</b>\n\nnext' }, { start: 1, end: 2, text: 'end' }])!;
    expect(readBack(text, 'vtt')).toEqual([
      { start: 0, end: 1, text: '‹b›bold‹/b›\nnext' },
      { start: 1, end: 2, text: 'end' },
    ]);
  });
});

describe('whether a project can carry a subtitle track', () => {
  const spoken = { sourceId: 's1', duration: 2, languages: ['en'], segments: [], words: [{ i: 0, text: 'hello', start: 0, end: 0.5 }] };
  const silent = { ...spoken, words: [] };
  const document = (clips: ProjectClip[], liftedClips: ProjectClip[] = [], projectTranscript: ProjectDocument['projectTranscript'] = null) =>
    ({ clips, liftedClips, projectTranscript }) as unknown as ProjectDocument;
  const projectWords: ProjectDocument['projectTranscript'] = { words: [{ id: 'w1', sourceId: 's1', text: 'hello', sourceStart: 0, sourceEnd: 0.5 }] };
  it.each([
    ['no transcript', document([clip('c1', 0, 2)]), false],
    ['a transcript without words', document([clip('c1', 0, 2, { transcript: silent })]), false],
    ['words on the storyline', document([clip('c1', 0, 2), clip('c2', 2, 4, { transcript: spoken })]), true],
    ['words only on a track above', document([clip('c1', 0, 2)], [clip('l1', 0, 2, { transcript: spoken })]), true],
    ['words only in the project transcript', document([clip('c1', 0, 2)], [], projectWords), true],
    ['a project transcript without words', document([clip('c1', 0, 2)], [], { words: [] }), false],
  ])('%s', (_, project, expected) => {
    expect(hasTranscribedWords(project)).toBe(expected);
  });
});
