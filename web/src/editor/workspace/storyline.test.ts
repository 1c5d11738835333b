import { describe, expect, it } from 'vitest';
import { clip as fixtureClip } from '../clip_ops/__fixtures__/timelineClips';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { storylineCues } from '../render/resolveStoryline';
import { normalizeCaptionSettings } from '../../project/model/captionSettings';
import { captionAt, captionTrack } from './captionState';
import { withCutoutSources } from '../render/cutoutPictures';
import { storylineOf } from './storyline';

const source: ProjectSource = {
  id: 's1',
  sourcePath: '/footage/talk.mp4',
  proxyPath: '/footage/talk.mp4',
  info: { duration: 4, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 },
};
const clip = fixtureClip('c1', 0, 4);
/** Word i is heard from 0.2 + i s to 0.6 + i s. */
const words: ProjectWord[] = ['one', 'two', 'three', 'four'].map((text, i) => ({
  id: `w${i}`,
  text,
  sourceId: 's1',
  sourceStart: 0.2 + i,
  sourceEnd: 0.6 + i,
  originClipId: 'c1',
}));

const pieces = (cutIds: string[]) =>
  storylineOf([clip], [], 0, [source], { projectTranscript: { words }, cutIds, trimmedGapIds: [] }).segments.map((s) => [
    s.sourceIn,
    s.sourceOut,
    s.docIn,
    s.timelineIn,
  ]);

describe('the preview storyline', () => {
  it.each([
    ['nothing cut plays the clip whole', [], [[0, 4, 0, 0]]],
    // "one" keeps 0.6 s after it and "four" 0.1 s before it (3.1 s, down to its frame at 25 fps);
    // the document keeps the words' places while the timeline closes up.
    ['two cut words inside the clip are skipped', ['w1@@c1', 'w2@@c1'], [[0, 1.2, 0, 0], [3.08, 4, 3.08, 1.2]]],
    ['a cut last word ends the clip after its breathing room', ['w3@@c1'], [[0, 3.2, 0, 0]]],
  ])('%s', (_, cuts, expected) => {
    const got = pieces(cuts);
    expect(got.length).toBe(expected.length);
    got.forEach((piece, i) => piece.forEach((x, k) => expect(x).toBeCloseTo(expected[i][k], 6)));
  });

  it('a clip whose background was removed shows its cut-out in each piece, and each piece of its sound plays at its own place', () => {
    const removed = fixtureClip('c1', 0, 4, { backgroundRemoval: { version: 1, path: '/p/cutouts/cutout-0b7c2d6e-1f3a-4c5b-9d8e-7a6b5c4d3e2f.webm', width: 320, height: 180 }, fadeInSec: 0.5 });
    const sources = withCutoutSources([source], [removed]);
    const storyline = storylineOf([removed], [], 0, sources, { projectTranscript: { words }, cutIds: ['w1@@c1', 'w2@@c1'], trimmedGapIds: [] });
    const standIn = sources[1].id;
    expect(storyline.segments.map((s) => [s.sourceId, s.look.audioEnabled])).toEqual([
      [standIn, false],
      [standIn, false],
    ]);
    // The sound of each piece: its span of the source, where the piece lies in editor time (the
    // playhead's) and on the closed-up timeline; the clip's fade-in only on the first, carried as
    // the piece's fades rather than the clip's fields (the mixer would count those again).
    const sounds = storyline.sounds.map((s) => [s.clip.sourceId, s.clip.in, s.clip.out, s.clip.connectStartSec, s.timelineIn, s.clip.fadeInSec]);
    expect(sounds.length).toBe(2);
    [['s1', 0, 1.2, 0, 0, undefined], ['s1', 3.08, 4, 3.08, 1.2, undefined]].forEach((want, i) =>
      want.forEach((x, k) => (typeof x === 'number' ? expect(sounds[i][k]).toBeCloseTo(x, 6) : expect(sounds[i][k]).toBe(x))),
    );
    expect(storyline.sounds.map((s) => (s.soundFades ?? []).map((f) => [f.type, f.d]))).toEqual([[['in', 0.5]], []]);
  });

  it('without a transcript every clip plays whole', () => {
    const storyline = storylineOf([clip], [], 0, [source], { projectTranscript: null, cutIds: [], trimmedGapIds: [] });
    expect(storyline.segments.map((s) => [s.sourceIn, s.sourceOut])).toEqual([[0, 4]]);
    expect(storyline.total).toBe(4);
  });
});

describe('the caption at the playhead', () => {
  const words2 = { projectTranscript: { words }, cutIds: ['w1@@c1', 'w2@@c1'], trimmedGapIds: [] };
  const storyline = storylineOf([clip], [], 0, [source], words2);
  const at = (highlight: string | null) => {
    const settings = normalizeCaptionSettings({ enabled: true, style: { highlight } });
    const track = captionTrack(storylineCues({ clips: [clip], headGapSec: 0, sources: [source], ...words2 }, settings), highlight !== null);
    return (time: number) => {
      const shown = captionAt(track, storyline, time);
      return shown && { text: shown.cue.words.map((w) => w.text).join(' '), word: shown.word };
    };
  };

  // The playhead runs in editor time, which keeps the cut words' places; the cues lie on the
  // closed-up storyline, so "four" (3.2-3.6 s in the clip) is heard at 1.32 s of it.
  it.each([
    ['the first word, heard', 0.4, { text: 'one', word: 0 }],
    ['the last word after the skipped stretch, heard', 3.4, { text: 'four', word: 0 }],
  ])('%s', (_, time, expected) => {
    expect(at('#ffcc00')(time)).toEqual(expected);
  });

  it('shows the whole cue without a highlighted word when the style has no highlight', () => {
    expect(at(null)(3.4)).toEqual({ text: 'four', word: -1 });
  });

  it('shows nothing after the last cue', () => {
    expect(at('#ffcc00')(3.99 + 10)).toBeNull();
  });
});
