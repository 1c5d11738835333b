import { describe, expect, it } from 'vitest';
import { normalizeCaptionSettings, type CaptionSettings, type SourceCaptions } from '../../../project/model/captionSettings';
import type { SubtitleStreamInfo } from '../../../project/model/sourceInfo';
import type { ProjectSource } from '../../../project/model/sources';
import { TEXT_SOURCE_ID } from '../../../project/model/clips';
import { clip } from '../../clip_ops/__fixtures__/timelineClips';
import { editShowsPicture } from './useCaptionCommands';
import { applyCaptionPatch, boxSwitchPatch, captionFileRows, inAllTargets, panelIsEmpty, resetPatch, trackName, visibilityOf } from './captionsModel';
import { entriesPatch, fileEntry } from './captionTracks';

const source = (id: string, info: Partial<ProjectSource['info']> = {}, more: Partial<ProjectSource> = {}): ProjectSource => ({
  id,
  sourcePath: `/footage/${id}.mkv`,
  proxyPath: `/footage/${id}.mkv`,
  info: { duration: 10, hasAudio: true, hasVideo: true, width: 320, height: 180, ...info },
  ...more,
});
const settings = (value: unknown = {}) => normalizeCaptionSettings(value);
const track = (streamIndex: number): SourceCaptions => ({ kind: 'track', streamIndex, name: 'English', cues: [{ start: 0, end: 1, text: 'hi' }] });
const stream = (index: number, language?: string, more: Partial<SubtitleStreamInfo> = {}): SubtitleStreamInfo => ({ index, codec: 'subrip', ...(language ? { language } : {}), ...more });

describe('what the captions panel shows', () => {
  const video = source('v');
  const talk = source('a', { hasVideo: false });
  it.each([
    ['words on a video, captions never turned on', settings(), [video], true, { empty: false, on: false, disabled: false, note: null, styleEditor: false }],
    ['words on a video, captions on', settings({ enabled: true }), [video], true, { empty: false, on: true, disabled: false, note: null, styleEditor: true }],
    ['words but no video', settings({ enabled: true }), [talk], true, { empty: false, on: false, disabled: true, note: 'needVideo', styleEditor: false }],
    ['no words, no captions yet', settings(), [video], false, { empty: true }],
    ['no words, a file showing its subtitles', settings({ videos: { v: track(2) } }), [video], false, { empty: false, on: false, disabled: false, note: null, styleEditor: false }],
    ['no words and no video, a file turned off', settings({ enabled: true, videos: { a: { kind: 'none' } } }), [talk], false, { empty: true }],
  ])('%s', (_, captions, sources, hasWords, want) => {
    const available = editShowsPicture([clip('c1', 0, 5, {}, sources[0]!.id)], [], sources);
    const facts = { hasWords, available };
    const empty = panelIsEmpty(captions, facts);
    expect(empty ? { empty } : { empty, ...visibilityOf(captions, facts) }).toEqual(want);
  });

  it('a separated audio track is listed once, under its video; pictures and text clips are not listed', () => {
    const sources = [source('v'), source('va', { hasVideo: false }, { audioStreamOf: 'v' }), source('still', { isImage: true, hasAudio: false }), source('b')];
    const clips = [clip('c1', 0, 2, {}, 'v'), clip('c2', 2, 4, {}, 'va'), clip('c3', 4, 6, {}, 'still'), clip('c4', 6, 8, {}, 'b'), clip('t1', 0, 2, { text: { content: 'Title' } } as never, TEXT_SOURCE_ID)];
    const rows = captionFileRows(settings({ videos: { b: { kind: 'none' } } }), sources, clips);
    expect(rows.map((row) => [row.source.id, row.clipIds, row.kind])).toEqual([
      ['v', ['c1', 'c2'], 'transcript'],
      ['b', ['c4'], 'none'],
    ]);
    expect(captionFileRows(settings({ imported: { name: 'edit.srt', cues: [{ start: 0, end: 1, text: 'x' }] } }), sources, clips).map((row) => row.kind)).toEqual(['whole', 'whole']);
  });
});

describe('changes of the caption record', () => {
  it('turning the box off on a style that never set an outline writes outline false, and turning it on keeps that', () => {
    const start = settings({ enabled: true });
    const off = applyCaptionPatch(start, { style: boxSwitchPatch(start.style, false) });
    expect(off.style).toMatchObject({ box: false, outline: false });
    const on = applyCaptionPatch(off, { style: boxSwitchPatch(off.style, true) });
    expect(on.style).toMatchObject({ box: true, outline: false });
  });

  it.each([
    ['the last file back on the transcript removes the per-file map', { v: track(2) }, { v: undefined }, undefined, false],
    ['one of two files back on the transcript keeps the other', { v: track(2), w: { kind: 'none' } }, { v: undefined }, { w: { kind: 'none' } }, false],
    ['a loaded track shows the captions', undefined, { v: track(3) }, { v: track(3) }, true],
    ['None leaves the visibility as it was', undefined, { v: { kind: 'none' } }, { v: { kind: 'none' } }, false],
  ] as [string, CaptionSettings['videos'], Record<string, SourceCaptions | undefined>, CaptionSettings['videos'], boolean][])('%s', (_, videos, entries, want, enabled) => {
    const start = settings({ videos });
    const next = applyCaptionPatch(start, entriesPatch(start, entries));
    expect(next.videos).toEqual(want);
    expect('videos' in next).toBe(want !== undefined);
    expect(next.enabled).toBe(enabled);
  });

  it('a change that changes nothing gives back the same record', () => {
    const start = settings({ enabled: true, style: { fontSize: 60 } });
    expect(applyCaptionPatch(start, { enabled: true, style: { fontSize: 60 } })).toBe(start);
  });

  it.each([
    ['position', { position: 40 }, 'bottom'],
    ['fontSize', { fontSize: 90 }, 56],
    ['boxOpacity', { boxOpacity: 20 }, undefined],
    ['highlight', { highlight: '#ff0000' }, '#fff800'],
  ] as const)('resetting %s', (field, style, want) => {
    const reset = applyCaptionPatch(settings({ style }), { style: resetPatch(field) });
    expect((reset.style as unknown as Record<string, unknown>)[field]).toBe(want);
  });
});

describe('subtitles of a file', () => {
  it.each([
    ['over 2 MB', 2_000_001, 'Subtitle files must be 2 MB or smaller.'],
    ['of another kind', 10, 'Choose an SRT, VTT or SBV subtitle file.'],
  ])('a subtitle file %s is refused', (_, bytes, message) => {
    const name = bytes > 2_000_000 ? 'big.srt' : 'notes.txt';
    expect(() => fileEntry('1\n00:00:00,000 --> 00:00:01,000\nhi\n', name, bytes)).toThrow(message);
  });

  it('a subtitle file at the limit is read into the file entry', () => {
    expect(fileEntry('1\n00:00:00,000 --> 00:00:01,000\nhi\n', '/subs/talk.en.srt', 2_000_000)).toEqual({ kind: 'file', name: 'talk.en.srt', cues: [{ start: 0, end: 1, text: 'hi' }], plain: true });
  });

  it.each([
    [stream(2, 'eng', { title: 'English' }), 'English'],
    [stream(2, 'eng', { title: 'SDH' }), 'English · SDH'],
    [stream(2, undefined, { title: 'Commentary' }), 'Commentary'],
    [stream(2), 'Track 2'],
    [stream(2, 'qaa'), 'QAA'],
  ])('the label of %o is %s', (info, label) => {
    expect(trackName(info, 1, 'en', (n) => `Track ${n}`)).toBe(label);
  });

  it('"use in all videos" is offered only for other files with a matching text track not already chosen', () => {
    const files = [
      source('a', { subtitleStreams: [stream(2, 'eng')] }),
      source('b', { subtitleStreams: [stream(3, 'fre'), stream(4, 'eng'), stream(5, 'eng', { default: true })] }),
      source('c', { subtitleStreams: [stream(2, 'eng-GB')] }),
      source('d', { subtitleStreams: [stream(2, 'eng', { codec: 'hdmv_pgs_subtitle' }), stream(3)] }),
      source('e', { subtitleStreams: [stream(2, 'fre')] }),
    ];
    const chosen = settings({ videos: { a: track(2), c: track(2) } });
    const rows = files.map((s) => ({ source: s }));
    expect(inAllTargets(chosen, { sourceId: 'a', language: 'eng' }, rows).map((target) => [target.source.id, target.stream.index])).toEqual([['b', 5]]);
    expect(inAllTargets(chosen, { sourceId: 'a', language: undefined }, rows)).toEqual([]);
  });
});
