// The transcript editor with 10,000 words in the page engine: its first drawing as the panel mounts
// it, and the redraw after one word is cut (marked cut in place, and taken out into a removed run
// as an anchored cut does), each beside the same page drawing the words as plain spans.

import type { i18n as I18n } from 'i18next';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { DocumentEditor } from '../src/editor/transcript_panel/DocumentEditor';
import type { RemovedWords } from '../src/editor/transcript/removedRuns';
import { segmentTranscript } from '../src/project/model/sentences';
import editorTexts from '../src/locales/en/editor.json';
import type { LegacyWord } from '../src/project/model/transcript';
import { englishTexts } from '../src/testing/i18n';

const WORDS = 10_000;
const CUT = WORDS / 2;
const rounds = Number(new URLSearchParams(location.search).get('rounds') ?? '10');

const makeWords = (count: number): LegacyWord[] =>
  Array.from({ length: count }, (_, i) => ({
    i,
    text: `word${i % 50}${i % 17 === 16 ? '.' : ''}`,
    start: i * 0.5,
    end: i * 0.5 + 0.3,
  }));
const words = makeWords(WORDS);
const transcript = { words, segments: segmentTranscript(words) };
const kept = words.map(() => true);
const markedCut = kept.map((_, i) => i !== CUT);
// The anchored cut: the word leaves the document and is shown as a removed run before the next one.
const remaining = makeWords(WORDS - 1).map((w, i) => ({ ...w, text: words[i < CUT ? i : i + 1].text }));
const afterCut = { words: remaining, segments: segmentTranscript(remaining) };
// The placed words' ids give the paragraphs their keys, so a paragraph that only moved keeps its element.
const ids = words.map((_, i) => ({ id: `w${i}` }));
const idsAfterCut = ids.filter((_, i) => i !== CUT);
const removed: RemovedWords = new Map([
  [CUT, { text: words[CUT].text, words: [], wordOwners: [], ids: [`w${CUT}`], edits: [], speechRestores: [], cutWordIndices: [] }],
]);
const none: RemovedWords = new Map();

const stage = document.getElementById('stage')!;
const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));

/** Milliseconds from the render call to a laid-out page. */
function timed(root: Root, tree: React.ReactNode): number {
  const start = performance.now();
  flushSync(() => root.render(tree));
  stage.getBoundingClientRect();
  void stage.offsetHeight;
  return performance.now() - start;
}

function PlainSpans({ count, cut }: { count: number; cut: number }) {
  return (
    <div style={{ overflow: 'auto', flex: 1 }}>
      {words.slice(0, count).map((w) => (
        <span key={w.i} className={w.i === cut ? 'cut' : 'kept'}>
          {w.text}{' '}
        </span>
      ))}
    </div>
  );
}

async function run(i18n: I18n) {
  const results: Record<string, number[]> = { first: [], marked: [], anchored: [], plainFirst: [], plainMarked: [], plainRemoved: [] };
  const editor = (props: {
    transcript: typeof transcript;
    ids: { id: string }[];
    mask: boolean[];
    removed: RemovedWords;
    staged: boolean;
    key: string;
  }) => (
    <I18nextProvider i18n={i18n}>
      <DocumentEditor
        transcript={props.transcript}
        flatMask={props.mask}
        onFlatMaskChange={() => undefined}
        removedWords={props.removed}
        documentWords={props.ids}
        docKey={props.key}
        stagedMount={props.staged}
      />
    </I18nextProvider>
  );
  for (let round = 0; round < rounds; round += 1) {
    let root = createRoot(stage);
    results.first.push(timed(root, editor({ transcript, ids, mask: kept, removed: none, staged: true, key: 'a' })));
    // The panel draws a long transcript's paragraphs near the view only, a few each frame: the redraws
    // are timed once that drawing has settled (the same count of words two frames running).
    for (let drawn = -1; ; ) {
      await frame();
      await frame();
      const now = stage.querySelectorAll('[data-word]').length;
      if (now > 0 && now === drawn) break;
      drawn = now;
    }
    await frame();
    results.marked.push(timed(root, editor({ transcript, ids, mask: markedCut, removed: none, staged: true, key: 'a' })));
    await frame();
    results.anchored.push(timed(root, editor({ transcript: afterCut, ids: idsAfterCut, mask: remaining.map(() => true), removed, staged: true, key: 'b' })));
    await frame();
    root.unmount();

    root = createRoot(stage);
    results.plainFirst.push(timed(root, <PlainSpans count={WORDS} cut={-1} />));
    await frame();
    results.plainMarked.push(timed(root, <PlainSpans count={WORDS} cut={CUT} />));
    await frame();
    results.plainRemoved.push(timed(root, <PlainSpans count={WORDS - 1} cut={-1} />));
    await frame();
    root.unmount();
  }
  // Each figure's rounds; the runner takes their medians.
  return results;
}

englishTexts('editor', editorTexts).then(run).then(
  (result) => ((window as { __benchResult?: unknown }).__benchResult = result),
  (error: unknown) => ((window as { __benchResult?: unknown }).__benchResult = { error: String(error) }),
);
