import { describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import type { CleanupPlan, CleanupRemoval } from '../transcript/cleanupCuts';
import { buildSpeechDocument } from '../transcript/speechDocument';
import { refuseTimelessCuts } from './timelessCuts';

const TOO_SHORT = 'Nothing was cut: the selected words are too short to take out of the video.';
const sources: ProjectSource[] = [{ id: 's1', sourcePath: '/v/s1.mp4', proxyPath: '', info: { duration: 10, hasAudio: true, hasVideo: true } }];
const word = (text: string, start: number, end: number): ProjectWord => ({ id: text, text, sourceId: 's1', sourceStart: start, sourceEnd: end, originClipId: 'c1' });
// "a" lasts 10 ms between two words that touch it, less than a frame at 25 fps; "now" is a whole word.
const words = [word('save', 1, 1.4), word('a', 1.4, 1.41), word('copy', 1.41, 1.81), word('now', 3, 3.4)];
const document = buildSpeechDocument([clip('c1', 0, 10)], [], 0, sources, { words }, []);

const run = (docFrom: number, docTo: number, error: string | null = null): CleanupRemoval => ({
  key: String(docFrom),
  time: words[docFrom]!.sourceStart,
  text: words.slice(docFrom, docTo).map((w) => w.text).join(' '),
  reason: null,
  error,
  warning: null,
  docFrom,
  docTo,
});
const plan = (...removals: CleanupRemoval[]): CleanupPlan => ({ revision: 'r1', errors: [], removals, alreadyRemoved: [] });
const errorsOf = (checked: CleanupPlan) => checked.removals.map((r) => [r.text, r.error]);
const at25 = { frameRate: () => 25, padding: { padIn: 0.1, padOut: 0.6 } };

describe('refuseTimelessCuts', () => {
  it.each<[string, CleanupRemoval[], (string | null)[]]>([
    ['a word shorter than a frame between words that touch it', [run(1, 2)], [TOO_SHORT]],
    ['a whole word, beside the short one', [run(1, 2), run(3, 4)], [TOO_SHORT, null]],
    ['the short word in one run with a longer one', [run(1, 3)], [null]],
    ['a run refused for its own reason', [run(3, 4, 'Line 2 could not be validated.')], ['Line 2 could not be validated.']],
  ])('%s', (_name, removals, errors) => {
    const checked = refuseTimelessCuts(plan(...removals), document, at25, TOO_SHORT);
    expect(checked.removals.map((r) => r.error)).toEqual(errors);
  });

  it('measures with the frames of the source: without them the short word has time to take', () => {
    const checked = refuseTimelessCuts(plan(run(1, 2)), document, { ...at25, frameRate: () => undefined }, TOO_SHORT);
    expect(errorsOf(checked)).toEqual([['a', null]]);
  });

  it('counts the words cut before as kept: a run whose only word left is too short is refused', () => {
    // "copy" is cut already; the run asks for "a" and "copy" again, and only "a" is new to cut.
    const cutBefore = { ...document, mask: document.mask.map((kept, i) => kept && i !== 2) };
    const checked = refuseTimelessCuts(plan(run(1, 3)), cutBefore, at25, TOO_SHORT);
    expect(errorsOf(checked)).toEqual([['a copy', TOO_SHORT]]);
  });
});
