import { describe, expect, it } from 'vitest';
import type { ProjectWord } from '../project/model/transcript';
import type { SourceInfo } from '../project/model/sourceInfo';
import { filesOf, runSourcesOf, type ProbedFile } from './footageTranscription';

const file = (name: string, hasAudio = true): ProbedFile => ({ file: name, path: `/footage/${name}`, sizeBytes: 100, durationSec: 6, hasAudio });
const stream = (index: number) => ({ index, audioCodec: 'aac', audioSampleRate: 48000, audioChannels: 2 });
const probed = (indexes: number[]): SourceInfo => ({
  duration: 6.02,
  hasVideo: true,
  hasAudio: true,
  videoStreamIndex: 0,
  audioStreamIndex: indexes[0]!,
  audioStreams: indexes.map(stream),
});
const word = (sourceId: string, text: string, sourceStart: number, sourceEnd: number): ProjectWord => ({ id: `${sourceId}-${sourceStart}`, text, sourceId, sourceStart, sourceEnd });

describe('runSourcesOf', () => {
  it('hears each sound stream of a file that has several, the named stream of one, the first of an unread one', () => {
    const files = [file('camera.mkv'), file('phone.mp4'), file('unread.mp4'), file('mute.mp4', false)];
    const { sources, clips } = runSourcesOf(files, [probed([1, 2]), probed([1]), undefined, undefined]);
    const heard = clips.map((c) => {
      const source = sources.find((s) => s.id === c.sourceId)!;
      return [source.audioStreamOf ?? source.id, source.sourcePath, source.info.audioStreamIndex, c.in, c.out];
    });
    expect(heard).toEqual([
      ['f1', '/footage/camera.mkv', 1, 0, 6],
      ['f1', '/footage/camera.mkv', 2, 0, 6],
      ['f2', '/footage/phone.mp4', 1, 0, 6],
      ['f3', '/footage/unread.mp4', undefined, 0, 6],
    ]);
  });
});

describe('filesOf', () => {
  const files = [file('camera.mkv'), file('other.mp4'), file('mute.mp4', false)];
  const { sources } = runSourcesOf(files, [probed([1, 2]), probed([1]), undefined]);

  it("gives a file the words of all its streams once, by time, and the stretches any stream covered", () => {
    const words = [
      word('f1-audio-2', 'hello', 1, 1.4),
      word('f1-audio-1', 'Hello', 1.05, 1.35), // the other microphone heard the same word
      word('f1-audio-1', 'yes', 2, 2.3), // a voice only this microphone heard
      word('f1-audio-2', 'world', 2.5, 3),
      word('f2', 'other', 0.5, 0.9),
    ];
    const covered = [
      { sourceId: 'f1-audio-1', sourceStart: 0, sourceEnd: 4 },
      { sourceId: 'f1-audio-2', sourceStart: 3, sourceEnd: 6 },
      { sourceId: 'f2', sourceStart: 0, sourceEnd: 6 },
    ];
    const listed = filesOf(files, sources, words, covered);
    expect(listed.map((f) => [f.file, f.words.map((w) => [w.text, w.start]), f.coverage])).toEqual([
      ['camera.mkv', [['hello', 1], ['yes', 2], ['world', 2.5]], [[0, 6]]],
      ['other.mp4', [['other', 0.5]], [[0, 6]]],
      ['mute.mp4', [], []],
    ]);
    expect(listed[2]!.noAudio).toBe(true);
  });

  it('keeps a word said twice by one stream', () => {
    const words = [word('f2', 'no', 1, 1.3), word('f2', 'no', 1.2, 1.5)];
    expect(filesOf(files, sources, words, [])[0]!.words.map((w) => w.start)).toEqual([1, 1.2]);
  });
});
