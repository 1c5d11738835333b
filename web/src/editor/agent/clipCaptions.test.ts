// Where each file's captions come from, as an assistant sets it: the files and their tracks it
// reads, the choice landed for every clip of a file (with the same language for the others), and
// the sentences of what cannot be chosen.

import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_CAPTION_SETTINGS, type CaptionSettings, type SourceCaptions } from '../../project/model/captionSettings';
import type { ProjectClip } from '../../project/model/clips';
import type { SubtitleStreamInfo } from '../../project/model/sourceInfo';
import type { ProjectSource } from '../../project/model/sources';
import { applyCaptionPatch, type CaptionPatch } from '../workspace/captions/captionsModel';
import { clipCaptionCommand, type ClipCaptionInputs } from './clipCaptions';

const video = (id: string, file: string, streams: SubtitleStreamInfo[]) =>
  ({ id, sourcePath: `/media/${file}`, proxyPath: `/media/${file}`, info: { duration: 10, hasVideo: true, hasAudio: true, subtitleStreams: streams } }) as ProjectSource;
const sources = [
  video('s1', 'talk.mp4', []),
  video('s2', 'interview.mkv', [{ index: 2, codec: 'hdmv_pgs_subtitle', language: 'eng' }, { index: 3, codec: 'subrip', language: 'eng', default: true }]),
  video('s3', 'broll.mkv', [{ index: 1, codec: 'subrip', language: 'eng' }]),
];
const clips = [{ id: 'c1', sourceId: 's1' }, { id: 'c2', sourceId: 's2' }, { id: 'c3', sourceId: 's3' }] as ProjectClip[];

function inputs(captions: Partial<CaptionSettings> = {}, busy = false) {
  let settings: CaptionSettings = { ...DEFAULT_CAPTION_SETTINGS, ...captions };
  const changeCaptions = vi.fn((patch: CaptionPatch) => (settings = applyCaptionPatch(settings, patch)));
  const page: ClipCaptionInputs = {
    busy, sources, clips, transcribed: true,
    get captions() {
      return settings;
    },
    changeCaptions,
    streamsOf: async (source) => source.info.subtitleStreams ?? [],
    readTrack: async (source, stream, position): Promise<SourceCaptions> => ({ kind: 'track', streamIndex: stream.index, name: `${source.id} track ${position}`, cues: [{ start: 0, end: 1, text: 'hi' }] }),
    trackLabel: (stream, position) => `${stream.language} ${position}`,
  };
  return { page, changeCaptions, settings: () => settings };
}
const commit = async (change: () => void) => {
  change();
  return true;
};

describe('the caption sources an assistant reads and sets', () => {
  it('lists every file with its clips, captions and tracks, and whether a track is text', async () => {
    const { page } = inputs({ enabled: true, videos: { s2: { kind: 'track', streamIndex: 3, name: 'English', cues: [{ start: 0, end: 1, text: 'hi' }] } } });
    const answer = await clipCaptionCommand('caption_sources', {}, page, commit);
    const files = (answer.data as { files: Record<string, unknown>[] }).files;
    expect(files.map((f) => [f.file, f.clipIds, f.captions])).toEqual([
      ['talk.mp4', ['c1'], { from: 'transcript' }],
      ['interview.mkv', ['c2'], { from: 'track', trackIndex: 1, name: 'English', cues: 1 }],
      ['broll.mkv', ['c3'], { from: 'transcript' }],
    ]);
    expect(files[1]!.tracks).toEqual([
      { trackIndex: 0, name: 'eng 0', language: 'eng', usable: false },
      { trackIndex: 1, name: 'eng 1', language: 'eng', default: true, usable: true },
    ]);
  });

  it.each([
    ['a busy editor', {}, true, { clipId: 'c2', from: 'none' }, 'Lumenquill is busy. Retry when the current job finishes.'],
    ['a subtitle file for the whole edit', { imported: { name: 'all.srt', cues: [{ start: 0, end: 1, text: 'x' }] } }, false, { clipId: 'c2', from: 'none' },
      'A subtitle file for the whole edit is in use. Remove it with remove_imported_subtitles first.'],
    ['a clip not on the timeline', {}, false, { clipId: 'c9', from: 'none' }, 'clipId must be a video or sound clip from get_timeline.'],
    ['a track the file does not have', {}, false, { clipId: 'c2', from: 'track', trackIndex: 5 }, 'interview.mkv has no subtitle track 5. Read get_caption_sources for its tracks.'],
    ['a picture track', {}, false, { clipId: 'c2', from: 'track', trackIndex: 0 }, 'That track holds pictures, not text, so Lumenquill cannot show it as captions.'],
    ['a file without text tracks', {}, false, { clipId: 'c1', from: 'track' }, 'talk.mp4 has no subtitle track with text. Add a subtitle file with import_subtitles instead.'],
  ])('refuses %s', async (_name, captions, busy, args, message) => {
    const { page, changeCaptions } = inputs(captions, busy);
    expect(await clipCaptionCommand('clip_captions', args, page, commit)).toEqual({ ok: false, message });
    expect(changeCaptions).not.toHaveBeenCalled();
  });

  it("shows a file's default text track and the same language on the other files in one step, and switches the captions on", async () => {
    const { page, changeCaptions, settings } = inputs();
    const answer = await clipCaptionCommand('clip_captions', { clipId: 'c2', from: 'track', sameLanguage: true }, page, commit);
    expect(answer.message).toBe('interview.mkv, broll.mkv now show that subtitle track (one undo step); every clip of those files follows it.');
    expect(changeCaptions).toHaveBeenCalledTimes(1);
    expect(settings().enabled).toBe(true);
    expect(Object.entries(settings().videos ?? {}).map(([id, entry]) => [id, entry.kind === 'track' && entry.streamIndex])).toEqual([['s2', 3], ['s3', 1]]);
  });

  it('answers a choice the file already has without a step, and one that changes it as one', async () => {
    const { page, changeCaptions } = inputs({ videos: { s1: { kind: 'none' } } });
    expect((await clipCaptionCommand('clip_captions', { clipId: 'c1', from: 'none' }, page, commit)).message).toBe('talk.mp4 already shows those captions.');
    expect(changeCaptions).not.toHaveBeenCalled();
    const back = await clipCaptionCommand('clip_captions', { clipId: 'c1', from: 'transcript' }, page, commit);
    expect(back).toMatchObject({ message: 'talk.mp4 now shows its transcript captions (one undo step); every clip of that file follows it.', data: { files: [{ sourceId: 's1', captions: { from: 'transcript' } }] } });
    // A step that never lands is not reported as made.
    const stuck = await clipCaptionCommand('clip_captions', { clipId: 'c1', from: 'none' }, inputs().page, async () => false);
    expect(stuck.message).toBe('talk.mp4 already shows those captions.');
  });
});
