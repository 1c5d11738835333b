// @vitest-environment jsdom
import { promises as fsp } from 'node:fs';
import { join } from 'node:path';
import i18next, { type i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import editor from '../locales/en/editor.json';
import settings from '../locales/en/settings.json';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { readMediaInfo } from '../media/probe';
import { installNodeCore, runTool, type NodeCore } from '../media/testing/nodeCore';
import { normalizeDocument, type ProjectDocument } from '../project/model/document';
import { initShortcuts, reloadShortcuts } from '../shell/shortcuts/shortcutMap';
import { appSlots } from '../shell/slots';
import { actAsync, render, type Rendered } from '../testing/render';
import { SnackbarProvider } from '../ui/snackbar';
import { clip } from './clip_ops/__fixtures__/timelineClips';
import { editorPanes } from './layout/viewSlots';
import type { PaneProps } from './workspace/paneProps';
import { revealTranscriptRange } from './transcript/transcriptReveal';
import { TranscriptWorkspace, type EditCommandsRef, type TranscriptWorkspaceProps } from './TranscriptWorkspace';
import { useWorkspace, type Workspace } from './workspace/useWorkspace';
import { WORKSPACE_OUTSIDE } from './workspace/workspaceContext';
import { spokenDuration } from './workspace/useTranscriptionController';

let texts: i18n;
beforeAll(async () => {
  texts = i18next.createInstance();
  await texts.init({
    lng: 'en',
    ns: ['editor', 'settings'],
    defaultNS: 'editor',
    resources: { en: { editor, settings } },
    interpolation: { escapeValue: false },
  });
});

function documentOf(value: unknown): ProjectDocument {
  return normalizeDocument(value);
}

const info = { duration: 20, hasAudio: true, hasVideo: true, width: 1920, height: 1080 };
const talk = { id: 's1', sourcePath: '/v/talk.mp4', proxyPath: '/v/talk.mp4', info };

let rendered: Rendered | null = null;
let workspace: Workspace;
let probeDraws = 0;
function Probe(_: PaneProps) {
  probeDraws += 1;
  workspace = useWorkspace();
  return <input aria-label="probe field" />;
}

beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
  editorPanes.transcript = Probe;
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  delete editorPanes.transcript;
});

async function mount(initial: ProjectDocument, change: Partial<TranscriptWorkspaceProps> = {}) {
  const committed: ProjectDocument[] = [];
  const commands: EditCommandsRef = { current: null };
  const props: TranscriptWorkspaceProps = {
    initial,
    projectId: 'p1',
    projectName: 'Talk',
    onChange: (document) => committed.push(document()),
    restoredHistory: null,
    onHistoryChange: () => undefined,
    onOpenAppSettings: () => undefined,
    editCommandsRef: commands,
    ...change,
  };
  rendered = await render(page(props));
  return { committed, commands, container: rendered.container, props };
}

const page = (props: TranscriptWorkspaceProps) => (
  <I18nextProvider i18n={texts}>
    <SnackbarProvider>
      <TranscriptWorkspace {...props} />
    </SnackbarProvider>
  </I18nextProvider>
);

const byTitle = (container: HTMLElement, title: string) =>
  [...container.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.title === title || b.textContent === title)!;
const pressed = (button: HTMLButtonElement) => button.getAttribute('aria-pressed') === 'true';
const click = (element: Element) => actAsync(() => (element as HTMLElement).click());
const key = (target: EventTarget, init: KeyboardEventInit) =>
  actAsync(() => target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));

describe('the editor layout and its stored preferences', () => {
  it('opens a new project on the media view, unfolded, with the inspector folded, and writes nothing', async () => {
    localStorage.setItem('ve_sidebar_collapsed', '1');
    localStorage.setItem('ve_activity_panel', 'captions');
    const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }), { isNewProject: true });
    expect(pressed(byTitle(container, 'Media panel'))).toBe(true);
    expect(container.querySelector('#left-panel')!.hasAttribute('hidden')).toBe(false);
    expect(container.querySelector('#right-panel')!.hasAttribute('hidden')).toBe(true);
    expect(localStorage.getItem('ve_sidebar_collapsed')).toBe('1');
    expect(localStorage.getItem('ve_activity_panel')).toBe('captions');
    expect(localStorage.getItem('ve_inspector_collapsed')).toBeNull();
  });

  it('opens a project on the stored view and fold states, writing the flags it read', async () => {
    localStorage.setItem('ve_activity_panel', 'timeline');
    localStorage.setItem('ve_inspector_collapsed', '1');
    const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    expect(pressed(byTitle(container, 'Transcript panel'))).toBe(true);
    expect(container.querySelector('#right-panel')!.hasAttribute('hidden')).toBe(true);
    expect(localStorage.getItem('ve_sidebar_collapsed')).toBe('0');
    expect(localStorage.getItem('ve_inspector_collapsed')).toBe('1');
  });

  it('folds the open view on its button and unfolds on the same view, storing the choice', async () => {
    const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    const transcript = byTitle(container, 'Transcript panel');
    await click(transcript);
    expect(container.querySelector('#left-panel')!.hasAttribute('hidden')).toBe(true);
    expect(localStorage.getItem('ve_sidebar_collapsed')).toBe('1');
    await click(transcript);
    expect(pressed(transcript)).toBe(true);
    expect(localStorage.getItem('ve_sidebar_collapsed')).toBe('0');
    await click(byTitle(container, 'Text panel'));
    expect(localStorage.getItem('ve_activity_panel')).toBe('text');
  });

  it('names the connected assistants on the AI Agent button', async () => {
    appSlots.useConnectedAssistants = () => ['Studio Helper'];
    try {
      const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
      const button = container.querySelector<HTMLButtonElement>('.lq-activity-ai')!;
      expect(button.getAttribute('aria-label')).toBe('AI Agent, connected');
      expect(button.title).toBe('Connected: Studio Helper');
    } finally {
      delete appSlots.useConnectedAssistants;
    }
  });

  it('resizes a panel by key and Home on its handle clears the stored width', async () => {
    localStorage.setItem('ve_editor_panel_sizes', '{"leftPanelWidthPx":300}');
    const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    const handle = container.querySelector<HTMLElement>('.leftPanelResizeHandle')!;
    const grid = container.querySelector<HTMLElement>('.lq-editor-grid')!;
    expect(grid.style.gridTemplateColumns).toContain('300px');
    await key(handle, { key: 'End' });
    expect(JSON.parse(localStorage.getItem('ve_editor_panel_sizes')!).leftPanelWidthPx).toBe(240);
    await key(handle, { key: 'Home' });
    expect(JSON.parse(localStorage.getItem('ve_editor_panel_sizes')!).leftPanelWidthPx).toBeNull();
    expect(grid.style.gridTemplateColumns).not.toContain('px minmax(0, 1.25fr)'.replace('px', '240px'));
  });
});

describe('the workspace', () => {
  it('opens the transcript on revealed words without storing the view', async () => {
    localStorage.setItem('ve_activity_panel', 'media');
    localStorage.setItem('ve_sidebar_collapsed', '1');
    const { container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    expect(container.querySelector('#left-panel')!.hasAttribute('hidden')).toBe(true);
    await actAsync(() => revealTranscriptRange({ start: 3, end: 6 }));
    expect(pressed(byTitle(container, 'Transcript panel'))).toBe(true);
    expect(workspace.docSelection).toEqual([3, 5]);
    expect(localStorage.getItem('ve_activity_panel')).toBe('media');
    expect(localStorage.getItem('ve_sidebar_collapsed')).toBe('0');
  });

  it('draws no pane again when the page above renders it again with the same settings', async () => {
    localStorage.setItem('ve_activity_panel', 'transcript');
    const { props } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    const draws = probeDraws;
    const before = workspace;
    await rendered!.rerender(page({ ...props }));
    expect(probeDraws).toBe(draws);
    expect(workspace).toBe(before);
    await rendered!.rerender(page({ ...props, projectName: 'Talk, edited' }));
    expect(probeDraws).toBe(draws + 1);
    expect(workspace.projectName).toBe('Talk, edited');
  });

  it('keeps the source list through an edit that plays the same sources', async () => {
    localStorage.setItem('ve_activity_panel', 'transcript');
    const { committed } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    const before = workspace.sources;
    await actAsync(() => workspace.handleInsertPoolSources(['s1']));
    expect(committed.at(-1)!.clips).toHaveLength(2);
    expect(workspace.sources).toBe(before);
  });

  it('fails with its sentence outside the layout', async () => {
    const errors: unknown[] = [];
    const Outside = () => {
      try {
        useWorkspace();
      } catch (error) {
        errors.push(error);
      }
      return null;
    };
    rendered = await render(<Outside />);
    expect(errors).toEqual([new Error(WORKSPACE_OUTSIDE)]);
    expect(WORKSPACE_OUTSIDE).toBe('useWorkspace must be used within WorkspaceContext');
  });

  it('leaves undo keys typed in a text field to the field', async () => {
    localStorage.setItem('ve_activity_panel', 'transcript');
    const { committed, container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    await actAsync(() => workspace.handleInsertPoolSources(['s1']));
    expect(committed.at(-1)!.clips).toHaveLength(2);
    const field = container.querySelector<HTMLInputElement>('[aria-label="probe field"]')!;
    await key(field, { key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(committed.at(-1)!.clips).toHaveLength(2);
    await key(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(committed.at(-1)!.clips).toHaveLength(1);
  });

  it('normalises the magnetic timeline once when it is switched on twice in a row', async () => {
    localStorage.setItem('ve_magnetic_timeline_v2', '0');
    localStorage.setItem('ve_activity_panel', 'transcript');
    const gapped = documentOf({ sources: [talk], clips: [clip('c1', 0, 4, { gapAfterSec: 2 }), clip('c2', 5, 8)] });
    const { committed, commands } = await mount(gapped);
    expect(committed.at(-1)!.clips[0]!.gapAfterSec).toBe(2);
    await actAsync(() => {
      workspace.handleToggleMagneticTimeline(true);
      workspace.handleToggleMagneticTimeline(true);
    });
    expect(committed.at(-1)!.clips[0]!.gapAfterSec).toBeUndefined();
    expect(localStorage.getItem('ve_magnetic_timeline_v2')).toBe('1');
    await actAsync(() => commands.current!.undo());
    expect(committed.at(-1)!.clips[0]!.gapAfterSec).toBe(2);
    expect(commands.current!.canUndo).toBe(false);
  });

  it('makes a canvas change one undoable step that a later clip edit keeps', async () => {
    localStorage.setItem('ve_activity_panel', 'media');
    const { committed, commands, container } = await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4)] }));
    const canvas = () => [committed.at(-1)!.output.width, committed.at(-1)!.output.height];
    expect(canvas()).toEqual([1920, 1080]);
    await click(container.querySelector('.lq-canvas-button')!);
    await click([...container.querySelectorAll('.lq-canvas-shape')].find((b) => b.textContent!.startsWith('Vertical'))!);
    expect(canvas()).toEqual([1080, 1920]);
    await click(container.querySelector('.lq-media-quick-add')!);
    expect(committed.at(-1)!.clips).toHaveLength(2);
    expect(canvas()).toEqual([1080, 1920]);
    await actAsync(() => commands.current!.undo());
    expect([committed.at(-1)!.clips.length, ...canvas()]).toEqual([1, 1080, 1920]);
    await actAsync(() => commands.current!.undo());
    expect(canvas()).toEqual([1920, 1080]);
    expect(commands.current!.canUndo).toBe(false);
    await actAsync(() => commands.current!.redo());
    expect(canvas()).toEqual([1080, 1920]);
  });
});

describe('the media pool menu and details', () => {
  const shot = { id: 's2', sourcePath: '/v/shot.mp4', proxyPath: '/v/px-old.mp4', info: { ...info, videoCodec: 'h264', frameRate: 25 } };
  const menuItems = (container: HTMLElement) =>
    [...container.querySelectorAll<HTMLButtonElement>('.lq-media-menu [role="menuitem"]')].map((b) => `${b.textContent}${b.disabled ? ` (${b.title})` : ''}`);
  const card = (container: HTMLElement, id: string) => container.querySelector<HTMLElement>(`[data-pool-id="${id}"]`)!;
  const rightClick = (element: Element) =>
    actAsync(() => element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 })));

  it('offers what applies to the right-clicked file, turns it twice with the menu open, and removes it', async () => {
    localStorage.setItem('ve_activity_panel', 'media');
    const { committed, container } = await mount(documentOf({ sources: [talk, shot], clips: [clip('c1', 0, 5)] }));
    await rightClick(card(container, 's2'));
    expect(card(container, 's2').getAttribute('aria-selected')).toBe('true');
    expect(container.querySelector('.lq-media-menu')!.getAttribute('aria-label')).toBe('1 selected media file');
    // Outside the desktop app the file cannot be shown in its folder.
    expect(menuItems(container)).toEqual([
      'Add to end',
      'Insert at playhead',
      'Rotate left',
      'Rotate right',
      'Watch original',
      'Details',
      'Show in folder (Available in the desktop app.)',
      'Remove from pool',
    ]);
    const item = (text: string) => [...container.querySelectorAll<HTMLButtonElement>('.lq-media-menu [role="menuitem"]')].find((b) => b.textContent === text)!;
    await click(item('Rotate right'));
    await click(item('Rotate right'));
    const turned = committed.at(-1)!.sources.find((s) => s.id === 's2')!;
    expect(turned.info).toMatchObject({ turn: 180, width: 1920, height: 1080 });
    // A copy made for the old turn is dropped.
    expect(turned.proxyPath).toBe('/v/shot.mp4');
    await click(item('Rotate left'));
    expect(committed.at(-1)!.sources.find((s) => s.id === 's2')!.info).toMatchObject({ turn: 90, width: 1080, height: 1920 });

    // The playhead stands at the start: the file goes in before the clip there.
    await click(item('Insert at playhead'));
    expect(container.querySelector('.lq-media-menu')).toBeNull();
    expect(committed.at(-1)!.clips.map((c) => c.sourceId)).toEqual(['s2', 's1']);

    await rightClick(card(container, 's2'));
    await click(item('Remove from pool'));
    expect(container.querySelector('.lq-media-menu')).toBeNull();
    expect(committed.at(-1)!.sources.map((s) => s.id)).toEqual(['s1']);
    expect(committed.at(-1)!.clips.map((c) => c.sourceId)).toEqual(['s1']);
  });

  it('selects every shown card with the select-all keys in the panel, and Escape clears them', async () => {
    localStorage.setItem('ve_activity_panel', 'media');
    const { container } = await mount(documentOf({ sources: [talk, shot] }));
    const selected = () => [...container.querySelectorAll('.lq-media-card[aria-selected="true"]')].map((c) => c.getAttribute('data-pool-id'));
    await key(card(container, 's1'), { key: 'a', code: 'KeyA', ctrlKey: true });
    expect(selected()).toEqual(['s1', 's2']);
    // Typed in the search field, the keys belong to the field: Escape there closes the empty search
    // and gives the focus back to its toggle.
    await click(container.querySelector<HTMLButtonElement>('.lq-media-search-toggle')!);
    expect(document.activeElement).toBe(container.querySelector('.lq-media-search'));
    await key(container.querySelector('.lq-media-search')!, { key: 'Escape' });
    expect(selected()).toEqual(['s1', 's2']);
    expect(container.querySelector('.lq-media-search')).toBeNull();
    expect(document.activeElement).toBe(container.querySelector('.lq-media-search-toggle'));
    await key(card(container, 's2'), { key: 'Escape' });
    expect(selected()).toEqual([]);
  });

  it('shows the details of a file beside its information button, and closes them on Escape', async () => {
    localStorage.setItem('ve_activity_panel', 'media');
    const { container } = await mount(documentOf({ sources: [talk, shot] }));
    const info = card(container, 's2').querySelector<HTMLButtonElement>('.lq-media-info')!;
    expect(info.getAttribute('aria-label')).toBe('Details for shot');
    await click(info);
    const details = container.querySelector('.lq-media-details')!;
    expect(details.querySelector('h3')!.textContent).toBe('shot');
    // It has sound, but nothing is known about it.
    expect([...details.querySelectorAll('h4')].map((h) => h.textContent)).toEqual(['Video', 'File']);
    expect(details.querySelector('[data-row="codec"] dd')!.textContent).toBe('H.264');
    await key(document.body, { key: 'Escape' });
    expect(container.querySelector('.lq-media-details')).toBeNull();
    expect(document.activeElement).toBe(info);
  });
});

describe('the media pool with the real ffprobe', { timeout: 120_000 }, () => {
  let node: NodeCore;
  let video: string;
  beforeAll(async () => {
    node = installNodeCore();
    video = join(node.root, 'walk.mp4');
    await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=d=1:r=25:s=320x180', '-f', 'lavfi', '-i', 'sine=d=1', '-shortest', '-pix_fmt', 'yuv420p', video]);
  }, 120_000);
  afterAll(() => node.dispose());

  const waitFor = async (what: string, probe: () => boolean) => {
    for (let i = 0; i < 600; i += 1) {
      if (probe()) return;
      await actAsync(() => new Promise((resolve) => setTimeout(resolve, 50)));
    }
    throw new Error(`timed out waiting for ${what}`);
  };

  it('tells over the page what a drop of the dragged files would do', async () => {
    const { container } = await mount(documentOf({}));
    // The page listens for the drag events once its listeners are registered with the core.
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 50)));
    const overlay = () => container.querySelector('.lq-drop-overlay')?.textContent ?? null;
    const drag = async (event: string, paths?: string[]) => {
      await actAsync(() => node.core.emitEvent(event, paths ? { paths, position: { x: 10, y: 10 } } : null));
      await actAsync(() => new Promise((resolve) => setTimeout(resolve, 20)));
    };
    // A folder may hold any number of files; a text file is no media file.
    await drag('window://drag-enter', ['/m/a.mp4', '/m/takes']);
    expect(overlay()).toBe('Drop to add to Media pool');
    await drag('window://drag-leave');
    expect(overlay()).toBeNull();
    await drag('window://drag-enter', ['/m/a.mp4', '/m/b.mov', '/m/notes.txt']);
    expect(overlay()).toBe('Drop to add 2 files to Media pool');
    await drag('window://drag-leave');
    await drag('window://drag-enter', ['/m/notes.pdf']);
    expect(overlay()).toBe("These don't look like video, audio or image files");
    await drag('window://drag-drop', ['/m/notes.pdf']);
    expect(overlay()).toBeNull();
  });

  it('imports a file picked twice as one source', async () => {
    node.core.handle('dialog:open', () => [video]);
    const { committed, container } = await mount(documentOf({}));
    const addMedia = () => byTitle(container, 'Add media');
    await click(addMedia());
    await waitFor('the first import', () => committed.at(-1)!.sources.length === 1);
    await waitFor('the import to end', () => !addMedia().disabled);
    await click(addMedia());
    await waitFor('the second import to end', () => !addMedia().disabled);
    expect(committed.at(-1)!.sources.map((s) => s.sourcePath)).toEqual([video]);
    expect(container.querySelectorAll('.lq-media-card')).toHaveLength(1);
    expect(container.textContent).toContain('walk.mp4: already in the project — skipped');
    // The card shows the video's poster, made by ffmpeg into the preview cache.
    await waitFor('the poster', () => /pt-[0-9a-f]+\.jpg/.test(container.querySelector('.lq-media-card img')?.getAttribute('src') ?? ''));
  });

  it('shows a moved file as missing and relinks it to the file the user locates', async () => {
    const probed = await readMediaInfo(new SidecarFfmpegRunner(), video);
    const moved = join(node.root, 'gone', 'walk.mp4');
    localStorage.setItem('ve_activity_panel', 'media');
    const { committed, container } = await mount(
      documentOf({ sources: [{ id: 's1', sourcePath: moved, proxyPath: moved, info: probed.info }], clips: [clip('c1', 0, 1)] }),
    );
    await waitFor('the missing banner', () => container.querySelector('.lq-media-missing') !== null);
    expect(container.querySelector('.lq-media-card')!.getAttribute('data-missing')).toBe('true');
    expect(container.querySelector('.lq-media-card .lq-media-locate')!.textContent).toBe('Locate file');
    // It is the file the project was built from, which the page says as it opens.
    await waitFor('the main file notice', () => container.textContent!.includes(`The video this project was built from is no longer at ${moved}.`));
    node.core.handle('dialog:open', () => video);
    await click(container.querySelector('.lq-media-missing button')!);
    await waitFor('the relink', () => committed.at(-1)!.sources[0]!.sourcePath === video);
    await waitFor('the banner to go', () => container.querySelector('.lq-media-missing') === null);
    expect(await fsp.stat(video)).toBeTruthy();
  });

  it.each([
    ['that changed since it was saved', false, null],
    ['that cannot be read as media any more', true, 'Could not verify the current media streams for'],
  ])('reads a main file %s again as the project opens', async (_, broken, notice) => {
    const path = join(node.root, broken ? 'broken.mp4' : 'walk.mp4');
    if (broken) await fsp.writeFile(path, 'not a video');
    const saved = { duration: 1, hasVideo: true, hasAudio: true, sourceVersion: '1:1' };
    const { committed, container } = await mount(documentOf({ sources: [{ id: 's1', sourcePath: path, proxyPath: path, info: saved }] }));
    if (notice) {
      await waitFor('the notice', () => container.textContent!.includes(`${notice} ${path}.`));
      expect(committed.at(-1)!.sources[0]!.info).toEqual(saved);
    } else {
      await waitFor('the fresh facts', () => committed.at(-1)!.sources[0]!.info.sourceVersion !== '1:1');
      expect(committed.at(-1)!.sources[0]!.info).toMatchObject({ width: 320, height: 180, videoStreamIndex: 0 });
    }
  });
});

// ---- project transcription ----

const txWord = (id: string, a: number, b: number) => ({ id, text: id, sourceId: 's1', sourceStart: a, sourceEnd: b });
const notices = () => [...window.document.querySelectorAll('[data-tone]')].map((n) => n.textContent ?? '');

describe('starting a project transcription', () => {
  it('starts nothing when no clip is heard', async () => {
    await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 4, { audioEnabled: false }), clip('c2', 4, 8, { volume: 0 })] }));
    await actAsync(() => workspace.handleTranscribeProject());
    expect(notices().some((n) => n.startsWith('There is no audible audio to transcribe.'))).toBe(true);
    expect(workspace.projectTxStatus).toBe('idle');
  });

  it('finds nothing new in a transcribed project', async () => {
    // An online method: the local one would first ask the engine, which a plain browser lacks.
    localStorage.setItem('ve_transcription_provider', 'scribe');
    await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 10)], projectTranscript: { words: [txWord('w1', 1, 2)], coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 10 }] } }));
    expect(workspace.uncoveredCount).toBe(0);
    await actAsync(() => workspace.handleTranscribeProject());
    expect(notices().some((n) => n.startsWith('Transcript is up to date — every clip range has already been transcribed.'))).toBe(true);
    expect(workspace.projectTxStatus).toBe('idle');
  });

  it('marks the uncovered parts covered when they are skipped, as one undoable step', async () => {
    await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 10)], projectTranscript: { words: [txWord('w1', 4, 5)], coverage: [{ sourceId: 's1', sourceStart: 3, sourceEnd: 6 }] } }));
    expect(workspace.uncoveredCount).toBe(2);
    await actAsync(() => workspace.handleSkipProjectTranscription());
    expect(workspace.uncoveredCount).toBe(0);
    expect(notices().some((n) => n.startsWith('Skipped 2 new parts — they stay without transcript'))).toBe(true);
    await actAsync(() => workspace.handleUndo());
    expect(workspace.uncoveredCount).toBe(2);
  });

  it('asks for a key and fails with "missing-key" for an online method without one', async () => {
    localStorage.setItem('ve_transcription_provider', 'gemini');
    await mount(documentOf({ sources: [talk], clips: [clip('c1', 0, 10)] }));
    expect(workspace.transcriptionHint.shortText).toBe('Google Gemini · no key');
    await actAsync(() => workspace.handleTranscribeProject());
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(notices().some((n) => n.startsWith('No Google API key yet — add one to transcribe.'))).toBe(true);
    expect(workspace.projectTxStatus).toBe('failed');
    expect(workspace.projectTxError).toBe('missing-key');
    expect(workspace.projectTxDisplayError).toBe('No API key for the chosen transcription method.');
  });
});

describe('durations in the completion notice', () => {
  it.each([
    [4, '4.0 sec'],
    [43, '43 sec'],
    [75, '1 min 15 sec'],
    [120, '2 min'],
    [3600, '1 hr'],
    [3900, '1 hr 5 min'],
  ])('reads %d s as %s', (seconds, text) => {
    expect(spokenDuration(seconds)).toBe(text);
  });
});
