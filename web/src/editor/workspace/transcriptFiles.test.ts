import { describe, expect, it } from 'vitest';
import { normalizeCaptionSettings } from '../../project/model/captionSettings';
import { clip as fixtureClip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { subtitleFileText } from '../export/subtitleTrack';
import { applyCaptionPatch } from './captions/captionsModel';
import { entriesPatch, fileEntry } from './captions/captionTracks';
import { buildSpeechDocument } from '../transcript/speechDocument';
import { hasCaptionSource, plainTranscriptText, subtitleCues, transcriptFileName, transcriptJson } from './transcriptFiles';

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/footage/Studio talk.final.mp4',
  proxyPath: '/footage/Studio talk.final.mp4',
  info: { duration: 8, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 },
};
const clip = fixtureClip('c1', 0, 8);
const TEXTS = ['well,', 'hello', 'there.', 'this', 'is', 'um', 'the', 'show.'];
const words: ProjectWord[] = TEXTS.map((text, i) => ({
  id: `w${i}`,
  text,
  sourceId: 's1',
  sourceStart: 0.2 + i * 0.8,
  sourceEnd: 0.6 + i * 0.8,
  originClipId: 'c1',
  ...(text === 'um' ? { hidden: true } : {}),
}));
const documentWith = (cuts: string[]) => buildSpeechDocument([clip], [], 0, [source], { words }, cuts);

describe('the transcript as plain text', () => {
  it('holds the kept words whose text is shown, one sentence a line, as the transcript shows them', () => {
    expect(plainTranscriptText(documentWith([]))).toBe('well, hello there.\nThis is the show.');
    expect(plainTranscriptText(documentWith(['w0@@c1']))).toBe('hello there.\nThis is the show.');
  });

  it('the JSON holds every word with its times', () => {
    const json = JSON.parse(transcriptJson(documentWith([])));
    expect(json.words.map((w: { text: string }) => w.text)).toEqual(TEXTS);
    expect(json.words[1]).toMatchObject({ start: 1, end: 1.4 });
  });
});

describe('subtitle files', () => {
  const cues = [
    { start: 0, end: 1.2345, text: 'Hello <there> & you' },
    { start: 3601.5, end: 3603, text: 'second' },
    { start: 5, end: 5.0001, text: 'too short' },
    { start: 6, end: 7, text: '   ' },
  ];
  it.each([
    ['srt', '1\n00:00:00,000 --> 00:00:01,235\nHello <there> & you\n\n2\n01:00:01,500 --> 01:00:03,000\nsecond\n'],
    ['vtt', 'WEBVTT\n\n00:00:00.000 --> 00:00:01.235\nHello &lt;there&gt; &amp; you\n\n01:00:01.500 --> 01:00:03.000\nsecond\n'],
  ] as const)('%s: numbered or escaped blocks, without empty or zero-length cues', (format, text) => {
    expect(subtitleFileText(cues, format)).toBe(text);
  });
  it('an empty WebVTT file is its header alone', () => {
    expect(subtitleFileText([], 'vtt')).toBe('WEBVTT\n');
    expect(subtitleFileText([], 'srt')).toBe('');
  });

  it('cues come from the kept words of the edit as it plays', () => {
    const parts = { clips: [clip], sources: [source], projectTranscript: { words }, cutIds: ['w3@@c1', 'w4@@c1'], trimmedGapIds: [] };
    const text = subtitleCues(parts, normalizeCaptionSettings({})).map((cue) => cue.text).join(' ');
    expect(text).not.toMatch(/\bthis\b|\bis\b|um/);
    expect(text).toMatch(/hello there\./i);
  });

  // An older project's file for the whole edit, timed to an edit that ran longer than six seconds.
  const wholeEdit = normalizeCaptionSettings({
    imported: {
      name: 'whole.srt',
      cues: [
        { start: 0.5, end: 2, text: 'first' },
        { start: 4, end: 7.5, text: 'runs past' },
        { start: 8, end: 9, text: 'after' },
      ],
    },
  });
  it.each([
    ['the storyline', [], '1\n00:00:00,500 --> 00:00:02,000\nfirst\n\n2\n00:00:04,000 --> 00:00:06,000\nruns past\n'],
    ['a picture above that plays on after the storyline', [lifted('t1', 5, 3)], '1\n00:00:00,500 --> 00:00:02,000\nfirst\n\n2\n00:00:04,000 --> 00:00:07,500\nruns past\n'],
  ])('a whole-edit file is written up to where the edit ends: %s', (_, liftedClips, text) => {
    const parts = { clips: [fixtureClip('c1', 0, 6)], liftedClips, sources: [source], projectTranscript: null, cutIds: [], trimmedGapIds: [] };
    expect(subtitleFileText(subtitleCues(parts, wholeEdit), 'srt')).toBe(text);
  });

  it("the last transcript cue lingers no further than the edit's end", () => {
    const parts = { clips: [fixtureClip('c1', 0, 6.4)], sources: [source], projectTranscript: { words }, cutIds: [], trimmedGapIds: [] };
    const cues = subtitleCues(parts, normalizeCaptionSettings({}));
    expect(cues.at(-1)).toMatchObject({ text: expect.stringMatching(/show\.$/), end: 6.4 });
  });

  it.each([
    ['stored by an earlier version, with its tags and entities', {}, '<i>old</i> &amp; row', 'old & row'],
    ['stored as shown, with what its file escaped', { plain: true }, '<i> & &lt;', '<i> & &lt;'],
  ])('a whole-edit file %s is written as its viewers read it', (_, mark, text, shown) => {
    const settings = normalizeCaptionSettings({ imported: { name: 'a.srt', cues: [{ start: 0, end: 1, text }], ...mark } });
    const parts = { clips: [clip], sources: [source], projectTranscript: null, cutIds: [], trimmedGapIds: [] };
    expect(subtitleCues(parts, settings).map((cue) => cue.text)).toEqual([shown]);
  });

  it("a file's escaped markup, read into the project and read back from it, is written as its text", () => {
    const file = '1\n00:00:01,000 --> 00:00:02,000\nThe &lt;i&gt; tag &amp;amp; more\n';
    const start = normalizeCaptionSettings(undefined);
    const stored = JSON.parse(JSON.stringify(applyCaptionPatch(start, entriesPatch(start, { s1: fileEntry(file, 'a.srt', file.length) }))));
    const parts = { clips: [clip], sources: [source], projectTranscript: null, cutIds: [], trimmedGapIds: [] };
    expect(subtitleFileText(subtitleCues(parts, normalizeCaptionSettings(stored)), 'srt')).toBe('1\n00:00:01,000 --> 00:00:02,000\nThe <i> tag &amp; more\n');
  });

  it('needs kept words, a whole-edit file or a file of cues', () => {
    const none = normalizeCaptionSettings({});
    expect(hasCaptionSource(none, documentWith([]))).toBe(true);
    expect(hasCaptionSource(none, documentWith(words.map((w) => `${w.id}@@c1`)))).toBe(false);
    expect(hasCaptionSource(none, null)).toBe(false);
    expect(hasCaptionSource(normalizeCaptionSettings({ imported: { name: 'a.srt', cues: [{ start: 0, end: 1, text: 'hi' }] } }), null)).toBe(true);
  });
});

it('files are named after the first clip\'s source, else the project', () => {
  expect(transcriptFileName({ clips: [clip], sources: [source] }, 'Talk', '.transcript.json')).toBe('Studio talk.final.transcript.json');
  expect(transcriptFileName({ clips: [], sources: [] }, 'A/B: talk', '.txt')).toBe('A_B_ talk.txt');
});
