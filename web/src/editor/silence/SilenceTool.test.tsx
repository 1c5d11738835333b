// @vitest-environment jsdom
// The silence tool in the editor page, on a real file: the page measures it with the real ffmpeg
// through its runner, lists the silence, removes it in one undoable step and takes it back.

import { createElement } from 'react';
import { join } from 'node:path';
import i18next, { type i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { initShortcuts, reloadShortcuts } from '../../shell/shortcuts/shortcutMap';
import { REAL_RUN_LIMIT_MS } from '../../testing/programs';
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

function documentOf(value: unknown): ProjectDocument {
  return normalizeDocument(value);
}

let rendered: Rendered | null = null;
let workspace: Workspace;
function Probe(_: PaneProps) {
  workspace = useWorkspace();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

async function mount(initial: ProjectDocument) {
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

const byTitle = (container: HTMLElement, title: string) =>
  [...container.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.title === title || b.textContent === title)!;
const click = (element: Element) => actAsync(() => (element as HTMLElement).click());
const txWord = (id: string, a: number, b: number) => ({ id, text: id, sourceId: 's1', sourceStart: a, sourceEnd: b });

describe('the silence tool on a real file', { timeout: REAL_RUN_LIMIT_MS }, () => {
  let node: NodeCore;
  let tone: string;
  let longTone: string;
  beforeAll(async () => {
    node = installNodeCore();
    tone = join(node.root, 'tone.wav');
    longTone = join(node.root, 'long.wav');
    // Tone, two seconds of silence, tone: six seconds, and the same going on for fifteen minutes (the
    // editor reads each file's real length as it opens, so a long file must really be long).
    const toneThenSilence = (seconds: number, rate: number, path: string) =>
      runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `aevalsrc='if(between(t,2,4),0,0.5*sin(2*PI*440*t))':s=${rate}:d=${seconds}`, path]);
    await Promise.all([toneThenSilence(6, 16000, tone), toneThenSilence(900, 8000, longTone)]);
  }, REAL_RUN_LIMIT_MS);
  afterAll(() => node.dispose());

  // A stop for a hang, not a speed check: measuring the fifteen-minute file takes seconds alone and
  // far longer on a small machine busy with every other suite.
  const waitFor = async (what: string, probe: () => boolean) => {
    for (let i = 0; i < 3000; i += 1) {
      if (probe()) return;
      await actAsync(() => new Promise((resolve) => setTimeout(resolve, 50)));
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  const toneSource = (duration: number, path = tone) => ({ id: 's1', sourcePath: path, proxyPath: path, info: { duration, hasAudio: true, hasVideo: false } });
  // The special view shows the real silence tool, with the probe beside it to read the workspace.
  const special = editorPanes.special!;
  const SpecialWithProbe = (props: PaneProps) => (
    <>
      <Probe {...props} />
      {createElement(special, props)}
    </>
  );
  beforeEach(() => {
    editorPanes.special = SpecialWithProbe;
  });
  afterEach(() => {
    editorPanes.special = special;
  });
  const openSpecial = () => {
    localStorage.setItem('ve_activity_panel', 'special');
    localStorage.setItem('ve_sidebar_collapsed', '0');
  };
  const scanStatus = (container: HTMLElement) => container.querySelector('.silencePanel')?.getAttribute('data-scan-status');
  const length = (document: ProjectDocument) => document.clips.reduce((sum, c) => sum + (c.out - c.in), 0);

  it('finds the silence, removes it in one step that keeps the words outside it, and one undo brings it back', async () => {
    openSpecial();
    const words = { words: [txWord('hello', 0.5, 1), txWord('world', 4.5, 5)], coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 6 }] };
    const { committed, container } = await mount(documentOf({ sources: [toneSource(6)], clips: [clip('c1', 0, 6)], projectTranscript: words }));
    await waitFor('the scan', () => scanStatus(container) === 'ready');
    const rows = [...container.querySelectorAll('.silenceRangeList__row')];
    expect(rows.map((row) => row.getAttribute('data-silence-id'))).toEqual(['s1:2000']);
    expect(rows[0]!.textContent).toContain('0:02.15');
    const [silence] = workspace.pendingSilences;
    expect(silence!.start).toBeCloseTo(2.15, 2);
    expect(silence!.end).toBeCloseTo(3.9, 1);
    expect(workspace.pendingSilenceOverlay).toEqual([{ clipId: 'c1', start: silence!.start, end: silence!.end }]);

    await click(container.querySelector('[data-silence-remove]')!);
    await waitFor('the removal', () => committed.at(-1)!.clips.length === 2);
    const after = committed.at(-1)!;
    expect(length(after)).toBeCloseTo(6 - (silence!.end - silence!.start), 6);
    expect(workspace.speechDocument?.words.map((w) => w.text)).toEqual(['hello', 'world']);
    // Nothing is left to remove: the silence is gone from the clips.
    expect(workspace.pendingSilences).toEqual([]);

    await actAsync(() => workspace.handleUndo());
    expect(committed.at(-1)!.clips.map((c) => [c.in, c.out])).toEqual([[0, 6]]);
    expect(workspace.pendingSilences.map((s) => s.id)).toEqual(['s1:2000']);
  });

  it('keeps a spared silence, and does not measure a 15-minute file until "Analyze audio" is pressed', async () => {
    openSpecial();
    const { container } = await mount(documentOf({ sources: [toneSource(900, longTone)], clips: [clip('c1', 0, 6)] }));
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(scanStatus(container)).toBe('idle');
    expect(container.textContent).toContain('This file is 15m 00s long.');
    await click(byTitle(container, 'Analyze audio'));
    await waitFor('the scan', () => scanStatus(container) === 'ready');
    expect(workspace.pendingSilences.map((s) => s.id)).toEqual(['s1:2000']);

    const checkbox = container.querySelector<HTMLInputElement>('.silenceRangeList__row input[type="checkbox"]')!;
    await click(checkbox);
    expect(workspace.activeSilences).toEqual([]);
    const remove = container.querySelector<HTMLButtonElement>('[data-silence-remove]')!;
    expect(remove.disabled).toBe(true);
    expect(remove.title).toBe('Every silence is kept. Check one in the list to remove it.');
  });
});
