import type { i18n } from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { checkCleanup, cleanupMask } from '../transcript/cleanupCuts';
import { buildSpeechDocument } from '../transcript/speechDocument';
import { hashTranscriptRevision } from '../transcript/transcriptForAi';
import { SOURCES } from './__fixtures__/proofSource';
import { checkCleanupLines, cleanupViewSource } from './cleanupLines';

let i18n: i18n;
const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

/** "So um we build. Then we test it." with "test" held for `testLength` seconds. */
function talk(testLength = 0.5, cuts: string[] = []) {
  const texts = ['So', 'um', 'we', 'build.', 'Then', 'we', 'test', 'it.'];
  let at = 1;
  const words = texts.map((text, k) => {
    const length = text === 'test' ? testLength : 0.5;
    const word = { id: `c1:${k}`, text, sourceId: 's1', sourceStart: at, sourceEnd: at + length, originClipId: 'c1' };
    at += length + 0.5;
    return word;
  });
  const document = buildSpeechDocument([clip('c1', 0, at + 1)], [], 0, SOURCES, { words }, cuts);
  const revision = hashTranscriptRevision({ words: document.transcript.words, anchoredWords: words, spans: document.clipSpans, cuts });
  const marker = `<!-- lumenquill-transcript-revision: ${revision} -->`;
  const analyse = (reply: string) =>
    checkCleanupLines(reply, document, (marked) => checkCleanup(marked, revision, document.transcript.words, document.mask), t);
  return { document, marker, analyse };
}

describe('the clean-up reply', () => {
  it('gives one cut for a marked filler, with its reason as the note, and cutting it changes only that word', () => {
    const { document, marker, analyse } = talk();
    const analysis = analyse(`\`\`\`\n${marker}\n1| So [[um]]{hesitation filler} we build.\n\`\`\``);
    expect(analysis.lines).toEqual([{ tone: 'ok', text: '1 cut found' }]);
    expect(analysis.items).toEqual([{ key: '1', time: 2, error: null, warning: null }]);
    const view = cleanupViewSource(analysis.plan!);
    expect(view.changes).toMatchObject([{ key: '1', docFrom: 1, docTo: 2, before: 'um', after: null, note: 'hesitation filler' }]);
    expect(cleanupMask(analysis.plan!.plan, new Set(['1']), document.mask)).toEqual([true, false, true, true, true, true, true, true]);
  });

  it.each([
    ['a part of a word', '1| So um we [[Re]]configure', 'Line 1 marks only part of the word "Reconfigure". Wrap the whole word in one [[ ]] pair.'],
    ['an unclosed mark', '1| So [[um we build.', 'Line 1 opens a [[ that is never closed.'],
  ])('refuses %s as an error item', (_name, line, error) => {
    const { marker, analyse } = talk();
    const analysis = analyse(`${marker}\n${line}`);
    expect(analysis.items).toEqual([{ key: 'L1', time: 1, error, warning: null }]);
    expect(analysis.lines).toEqual([{ tone: 'warning', text: '1 cut found · 1 can\'t be applied' }]);
  });

  it('warns about a 50-second run with its length', () => {
    const { marker, analyse } = talk(47);
    const analysis = analyse(`${marker}\n2| [[Then we test it.]]{abandoned thought}`);
    expect(analysis.items[0]!.warning).toBe('This removes 0:50 of speech — longer than a single cut usually is.');
  });

  it('says what is new when cuts are already made, and names repeated lines', () => {
    const { marker, analyse } = talk(0.5, ['c1:1']);
    expect(analyse(`${marker}\n1| So [[um]] we build.`).lines).toEqual([
      { tone: 'ok', text: 'Nothing new to remove — the 1 cut in this reply is already removed.' },
    ]);
    expect(analyse(`${marker}\n1| So um we build.\n1| So um we build.\n2| Then [[we]] test it.`).lines).toEqual([
      { tone: 'ok', text: '1 cut found' },
      { tone: 'warning', text: 'Line 1 was repeated identically — one copy was used.' },
    ]);
  });

  it('fails as a whole on a reply for another revision or one the parser refuses', () => {
    const { analyse } = talk();
    expect(analyse('<!-- lumenquill-transcript-revision: 00 -->\n1| So [[um]] we build.')).toEqual({
      plan: null,
      items: [],
      lines: [{ tone: 'error', text: 'This reply was made for a different transcript revision. Copy the current transcript and ask the AI again.' }],
    });
    expect(analyse('1| a\n1| b').lines).toEqual([{ tone: 'error', text: 'Line 1 appears more than once with different text.' }]);
  });
});
