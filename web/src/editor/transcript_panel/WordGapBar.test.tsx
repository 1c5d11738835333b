// @vitest-environment jsdom
// The word-gap bar in the editor page: it counts the long pauses at its threshold, marks them on the
// timeline and skips them in playback only while its switches say so, and removes them in one step.

import { createElement } from 'react';
import i18next, { type i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { initShortcuts, reloadShortcuts } from '../../shell/shortcuts/shortcutMap';
import { actAsync, render, type Rendered } from '../../testing/render';
import { SnackbarProvider } from '../../ui/snackbar';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { editorPanes } from '../layout/viewSlots';
import type { PaneProps } from '../workspace/paneProps';
import { TranscriptWorkspace } from '../TranscriptWorkspace';
import { useWorkspace, type Workspace } from '../workspace/useWorkspace';

let texts: i18n;
beforeAll(async () => {
  texts = i18next.createInstance();
  await texts.init({ lng: 'en', ns: ['editor'], defaultNS: 'editor', resources: { en: { editor } }, interpolation: { escapeValue: false } });
});

let workspace: Workspace;
const transcriptPane = editorPanes.transcript!;
function TranscriptWithProbe(props: PaneProps) {
  workspace = useWorkspace();
  return createElement(transcriptPane, props);
}

let rendered: Rendered | null = null;
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('ve_activity_panel', 'transcript');
  localStorage.setItem('ve_sidebar_collapsed', '0');
  initShortcuts();
  reloadShortcuts();
  editorPanes.transcript = TranscriptWithProbe;
});
afterEach(async () => {
  editorPanes.transcript = transcriptPane;
  await rendered?.unmount();
  rendered = null;
});

// Words at 2–3, 4–5 and 8–9 s of a 12 s clip: with 0.1 s kept before and 0.6 s after each word the
// pauses leave 1.9 s before the first, 0.3 s, 2.3 s, and 2.4 s after the last.
const txWord = (id: string, a: number, b: number) => ({ id, text: id, sourceId: 's1', sourceStart: a, sourceEnd: b });
function documentOf(extra: Record<string, unknown> = {}): ProjectDocument {
  return normalizeDocument({
    ...extra,
    sources: [{ id: 's1', sourcePath: '/media/talk.mp4', proxyPath: '/media/talk.mp4', info: { duration: 12, hasAudio: true, hasVideo: true, frameRate: 25 } }],
    clips: [clip('c1', 0, 12)],
    projectTranscript: { words: [txWord('one', 2, 3), txWord('two', 4, 5), txWord('three', 8, 9)] },
  });
}

async function mount(initial = documentOf()) {
  const committed: ProjectDocument[] = [];
  rendered = await render(
    <I18nextProvider i18n={texts}>
      <SnackbarProvider>
        <TranscriptWorkspace
          initial={initial}
          projectId="p1"
          projectName="Talk"
          onChange={(document) => committed.push(document())}
          restoredHistory={null}
          onHistoryChange={() => undefined}
          onOpenAppSettings={() => undefined}
        />
      </SnackbarProvider>
    </I18nextProvider>,
  );
  return { committed, container: rendered.container };
}

const click = (element: Element) => actAsync(() => (element as HTMLElement).click());
const toolButton = (container: HTMLElement) => container.querySelector<HTMLButtonElement>('[data-tool="word-gaps"]')!;
const status = (container: HTMLElement) => container.querySelector('#silence-panel .silenceBar__status')?.textContent ?? null;
const removeButton = (container: HTMLElement) => container.querySelector<HTMLButtonElement>('#silence-panel [data-word-gap-remove]')!;
const switchNamed = (container: HTMLElement, name: string) =>
  [...container.querySelectorAll<HTMLInputElement>('#silence-panel input[role="switch"]')].find((input) => input.parentElement!.textContent === name)!;
const length = (document: ProjectDocument) => document.clips.reduce((sum, c) => sum + (c.out - c.in), 0);

describe('the word-gap bar', () => {
  it.each([
    [1, '3 word gaps found', 'Remove 3 word gaps'],
    [2, '2 word gaps found', 'Remove 2 word gaps'],
    [2.35, '1 word gap found', 'Remove 1 word gap'],
    [5, 'No word gaps found', 'Remove 0 word gaps'],
  ])('at a threshold of %s s says "%s"', async (threshold, line, button) => {
    localStorage.setItem('ve_silence_prefs', JSON.stringify({ autoTrimThresholdSec: threshold }));
    const { container } = await mount();
    await click(toolButton(container));
    expect(toolButton(container).getAttribute('aria-pressed')).toBe('true');
    expect(status(container)).toBe(line);
    expect(removeButton(container).textContent).toBe(button);
    expect(removeButton(container).disabled).toBe(line === 'No word gaps found');
  });

  it('marks the gaps only while open and shown, skips them only while skipping is on, and hiding them turns skipping off', async () => {
    const { container } = await mount();
    expect(workspace.pendingSilenceOverlay).toEqual([]);
    await click(toolButton(container));
    const marks = workspace.pendingSilenceOverlay.map((m) => [m.clipId, m.start, m.end]);
    [
      ['c1', 0, 1.9],
      ['c1', 5.6, 7.9],
      ['c1', 9.6, 12],
    ].forEach(([id, start, end], k) => {
      expect(marks[k]![0]).toBe(id);
      expect(marks[k]![1]).toBeCloseTo(start as number, 9);
      expect(marks[k]![2]).toBeCloseTo(end as number, 9);
    });
    expect(marks).toHaveLength(3);
    expect(workspace.pendingSilenceSkip).toEqual([]);

    await click(switchNamed(container, 'Skip removals during playback'));
    expect(workspace.pendingSilenceSkip).toHaveLength(3);
    await click(switchNamed(container, 'Show removals on the timeline'));
    expect(workspace.pendingSilenceOverlay).toEqual([]);
    expect(workspace.pendingSilenceSkip).toEqual([]);
    const skip = switchNamed(container, 'Skip removals during playback');
    expect([skip.checked, skip.disabled]).toEqual([false, true]);

    await click(switchNamed(container, 'Show removals on the timeline'));
    expect(workspace.pendingSilenceOverlay).toHaveLength(3);
    await click(toolButton(container));
    expect(container.querySelector('#silence-panel')).toBeNull();
    expect(workspace.pendingSilenceOverlay).toEqual([]);
  });

  it('removes every offered gap in one step that one undo takes back', async () => {
    const { committed, container } = await mount();
    await click(toolButton(container));
    await click(removeButton(container));
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
    // 1.9 s + 2.3 s + 2.4 s less what the 25 fps frame grid keeps.
    expect(length(committed.at(-1)!)).toBeCloseTo(12 - 1.88 - 2.28 - 2.4, 6);
    expect(status(container)).toBe('No word gaps found');
    await actAsync(() => workspace.handleUndo());
    expect(committed.at(-1)!.clips.map((c) => [c.in, c.out])).toEqual([[0, 12]]);
    expect(status(container)).toBe('3 word gaps found');
  });

  it('takes a gap the transcript trimmed before with the long ones, and empties the trim list', async () => {
    // The 1 s pause after "one" is too short for the threshold, but it was trimmed.
    const { committed, container } = await mount(documentOf({ trimmedGapIds: ['one'] }));
    await click(toolButton(container));
    expect(status(container)).toBe('4 word gaps found');
    await click(removeButton(container));
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const after = committed.at(-1)!;
    expect(after.trimmedGapIds).toEqual([]);
    // The trimmed pause goes too, less the audio kept around its words: 3.6–3.9 s.
    expect(length(after)).toBeCloseTo(12 - 1.88 - 0.28 - 2.28 - 2.4, 6);
  });
});
