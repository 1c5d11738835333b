import { describe, expect, it } from 'vitest';
import { checkEditorRequest } from './editorRequestCheck';

const envelope = { version: 1 as const, requestId: 'r1', projectId: 'p' };
const check = (fields: Record<string, unknown>) => checkEditorRequest({ ...envelope, ...fields }, 'p');

describe('the caption commands an assistant sends', () => {
  it.each([
    [{ command: 'captions' }, 'Give enabled, a preset, or a style setting.'],
    [{ command: 'captions', preset: 'huge' }, 'preset must be one of boxed, outline, highlight, large.'],
    [{ command: 'captions', fontSize: 200 }, 'fontSize must be from 24 to 160.'],
    [{ command: 'captions', style: { position: 'left' } }, 'position must be bottom, middle, top or a percentage from 0 to 100.'],
    [{ command: 'captions', style: { glow: true } }, 'Unknown caption setting glow.'],
    [{ command: 'captions', highlight: 'yellow' }, 'highlight must be a hex color or null.'],
    [{ command: 'captions', imported: { cues: [] } }, 'imported must be parsed SRT, VTT or SBV captions with at least one valid cue.'],
    [{ command: 'captions', imported: { cues: [{ start: 0, end: 1, text: '<i> </i>' }] } }, 'imported must be parsed SRT, VTT or SBV captions with at least one valid cue.'],
    [{ command: 'subtitles', format: 'ass' }, 'format must be "srt" or "vtt".'],
    [{ command: 'import_subtitles', name: 'a.srt', content: '' }, 'clipId is required from get_timeline: subtitle files are timed to one video and added to it.'],
    [{ command: 'import_subtitles', clipId: 'c1', name: 'a.txt', content: '' }, 'name must end in .srt, .vtt or .sbv.'],
    [{ command: 'import_subtitles', clipId: 'c1', name: 'a.vtt', content: '00:00:01.000 --> 00:00:02.000\nhi' }, 'This VTT file is missing its WEBVTT header.'],
  ])('refuses %j', (fields, error) => {
    expect(check(fields)).toEqual({ ok: false, error, requestId: 'r1' });
  });

  it('reads the subtitle file at the check, and lays style keys beside "style" into one style', () => {
    const imported = check({ command: 'import_subtitles', clipId: 'c1', name: 'talk.srt', content: '1\n00:00:01,000 --> 00:00:02,500\nHello\n' });
    expect(imported.ok && imported.request.args).toEqual({ clipId: 'c1', name: 'talk.srt', cues: [{ start: 1, end: 2.5, text: 'Hello' }] });
    const styled = check({ command: 'captions', enabled: true, preset: 'boxed', style: { color: '#ff0000' }, fontSize: 80 });
    expect(styled.ok && styled.request.args).toEqual({ enabled: true, preset: 'boxed', style: { color: '#ff0000', fontSize: 80 } });
  });

  it('takes the tags and entities out of the cues an assistant hands in, as a subtitle file has them taken out', () => {
    const cues = [
      { start: 1, end: 2, text: '<i>Hello</i> <font color="#ff0000">there</font>' },
      { start: 2, end: 3, text: '<b></b>' },
      { start: 3, end: 4, text: 'Salt &amp; pepper<br>again' },
    ];
    const checked = check({ command: 'captions', imported: { name: 'talk.srt', cues } });
    expect(checked.ok && checked.request.args).toEqual({
      imported: { name: 'talk.srt', cues: [{ start: 1, end: 2, text: 'Hello there' }, { start: 3, end: 4, text: 'Salt & pepper\nagain' }], plain: true },
    });
  });

  it("takes the sender fields of the tool server's envelope for no caption setting", () => {
    const sent = check({ command: 'captions', enabled: true, sentAtMs: 1, expiresAtMs: 2, senderSession: 'lease.json' });
    expect(sent.ok && sent.request.args).toEqual({ enabled: true });
  });
});

describe('the caption split and caption source commands an assistant sends', () => {
  const marker = 'Transcript revision abc';
  it.each([
    [{ command: 'caption_breaks', breaks: [{ line: 1, word: 2, kind: 'line' }] }, 'marker must be the revision marker line from get_transcript.'],
    [{ command: 'caption_breaks', marker }, 'Give breaks, keepLong or both.'],
    [{ command: 'caption_breaks', marker, breaks: [], keepLong: [] }, 'Give breaks, keepLong or both.'],
    [{ command: 'caption_breaks', marker, breaks: [{ line: 0, word: 2, kind: 'line' }] }, 'breaks must be a list of at most 5000 {line, word, kind}.'],
    [{ command: 'caption_breaks', marker, breaks: { line: 1, word: 2 } }, 'breaks must be a list of at most 5000 {line, word, kind}.'],
    [{ command: 'caption_breaks', marker, breaks: Array(5001).fill({ line: 1, word: 1, kind: 'auto' }) }, 'breaks must be a list of at most 5000 {line, word, kind}.'],
    [{ command: 'caption_breaks', marker, breaks: [{ line: 1, word: 2, kind: 'newline' }] }, 'breaks[].kind must be paragraph, line, join or auto.'],
    [{ command: 'caption_breaks', marker, keepLong: [{ line: 1, word: 1.5 }] }, 'keepLong must be a list of at most 5000 {line, word, keep}.'],
    [{ command: 'caption_breaks', marker, keepLong: [{ line: 1, word: 1, keep: 'no' }] }, 'keepLong[].keep must be true or false.'],
    [{ command: 'clip_captions', from: 'transcript' }, 'clipId must be a video or sound clip from get_timeline.'],
    [{ command: 'clip_captions', clipId: 'c1', from: 'file' }, 'from must be transcript, track or none.'],
    [{ command: 'clip_captions', clipId: 'c1', from: 'track', trackIndex: -1 }, 'trackIndex must be a track index from get_caption_sources.'],
    [{ command: 'clip_captions', clipId: 'c1', from: 'none', trackIndex: 0 }, 'trackIndex goes with from: track.'],
    [{ command: 'clip_captions', clipId: 'c1', from: 'track', sameLanguage: 1 }, 'sameLanguage must be true or false.'],
    [{ command: 'clip_captions', clipId: 'c1', from: 'transcript', sameLanguage: true }, 'sameLanguage goes with from: track.'],
  ])('refuses %j', (fields, error) => {
    expect(check(fields)).toEqual({ ok: false, error, requestId: 'r1' });
  });

  it('keeps a kept-long mark without keep as keep, and carries a track choice as given', () => {
    const breaks = check({ command: 'caption_breaks', marker: ` ${marker} `, breaks: [{ line: 2, word: 1, kind: 'auto' }], keepLong: [{ line: 3, word: 1 }] });
    expect(breaks.ok && breaks.request.args).toEqual({ marker, breaks: [{ line: 2, word: 1, kind: 'auto' }], keepLong: [{ line: 3, word: 1, keep: true }] });
    const track = check({ command: 'clip_captions', clipId: 'c2', from: 'track', trackIndex: 1, sameLanguage: true });
    expect(track.ok && track.request.args).toEqual({ clipId: 'c2', from: 'track', trackIndex: 1, sameLanguage: true });
  });
});
