// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildAppMenus, type Menu, type MenuCommandItem, type MenuInputs } from './appMenu';
import type { EditCommands, TimelineEditMenu } from './editorMenus';
import { parseBinding } from './shortcuts/binding';
import { initShortcuts, reloadShortcuts, setShortcut } from './shortcuts/shortcutMap';

const noop = () => {};

function inputs(change: Partial<MenuInputs> = {}): MenuInputs {
  return {
    label: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    desktop: true,
    editorOpen: true,
    edit: null,
    timeline: null,
    exportAction: { visible: true, disabled: false, run: vi.fn() },
    agentLocked: false,
    projectsLoading: false,
    packages: { busy: false, openExport: vi.fn(), runImport: vi.fn() },
    updater: null,
    recordingAvailable: true,
    connectAiAvailable: true,
    leaveGuard: (action) => action(),
    newProject: noop,
    exitToProjects: noop,
    save: noop,
    openSettings: noop,
    startRecording: noop,
    closeWindow: noop,
    openShortcuts: noop,
    openConnectAi: noop,
    openWhatsNew: noop,
    openWebsite: noop,
    openCommunity: noop,
    ...change,
  };
}

function item(menus: Menu[], id: string): MenuCommandItem {
  for (const menu of menus) {
    for (const entry of menu.items) {
      if (entry.kind === 'command' && entry.id === id) return entry;
      if (entry.kind === 'submenu') {
        const found = entry.items.find((sub) => sub.kind === 'command' && sub.id === id);
        if (found) return found as MenuCommandItem;
      }
    }
  }
  throw new Error(`no item ${id}`);
}

const edit = (change: Partial<EditCommands> = {}): EditCommands => ({
  canUndo: true,
  canRedo: false,
  undo: vi.fn(),
  redo: vi.fn(),
  undoAgentStep: null,
  ...change,
});

beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
});
afterEach(() => localStorage.clear());

describe('the app menus', () => {
  it('are File, Edit, Clip, Record and Help, with their separators', () => {
    const menus = buildAppMenus(inputs());
    expect(menus.map((m) => m.id)).toEqual(['file', 'edit', 'clip', 'record', 'help']);
    expect(menus[0]!.items.map((i) => (i.kind === 'separator' ? '-' : i.id))).toEqual([
      'new-project',
      'open-project',
      'close-project',
      'save',
      '-',
      'export',
      'export-project',
      'import-project',
      '-',
      'settings',
      '-',
      'quit-lumenquill',
    ]);
  });

  it('show the current keys of a rebound shortcut, and none when the shortcut has no keys', () => {
    expect(item(buildAppMenus(inputs()), 'undo').shortcut).toBe('Ctrl+Z');
    setShortcut('undo', [parseBinding('Ctrl+U')!]);
    expect(item(buildAppMenus(inputs()), 'undo').shortcut).toBe('Ctrl+U');
    setShortcut('undo', []);
    expect(item(buildAppMenus(inputs()), 'undo').shortcut).toBeNull();
    expect(item(buildAppMenus(inputs()), 'quit-lumenquill').shortcut).toBe('Alt+F4');
    expect(item(buildAppMenus(inputs()), 'select-backward').shortcut).toBe('Ctrl+Alt+Y');
  });

  it('names the assistant step that undo reverts, for the label and the usage event', () => {
    const undo = item(buildAppMenus(inputs({ edit: edit({ undoAgentStep: 'Cut 3 words' }) })), 'undo');
    expect(undo.label).toBe('menu.undoAiStep {"step":"Cut 3 words"}');
    expect(undo.commandId).toBe('undo-ai-step');
    expect(item(buildAppMenus(inputs({ edit: edit() })), 'undo').commandId).toBe('undo');
  });

  it.each<[string, string, Partial<MenuInputs>, boolean]>([
    ['open-project', 'without an editor', { editorOpen: false }, true],
    ['new-project', 'without an editor', { editorOpen: false }, false],
    ['export', 'while the assistant holds the editor', { agentLocked: true }, true],
    ['export', 'while the export action is disabled', { exportAction: { visible: true, disabled: true, run: noop } }, true],
    ['export-project', 'while an export runs', { exportAction: { visible: true, disabled: false, busy: true, run: noop } }, true],
    ['export-project', 'outside the desktop app', { desktop: false }, true],
    ['import-project', 'while projects load', { projectsLoading: true }, true],
    ['import-project', 'without an editor', { editorOpen: false }, false],
    ['undo', 'without an editor', { edit: null }, true],
    ['record-screen', 'outside the desktop app', { desktop: false }, true],
    ['record-audio', 'outside the desktop app without voiceover', { desktop: false }, true],
    ['record-audio', 'outside the desktop app with voiceover', { desktop: false, timeline: { canRecordVoiceover: true } as TimelineEditMenu }, false],
    ['check-for-updates', 'without an updater', { updater: null }, true],
  ])('%s %s is disabled: %s', (id, _, change, disabled) => {
    expect(item(buildAppMenus(inputs(change)), id).disabled).toBe(disabled);
  });

  it.each<[string, Partial<MenuInputs>, string]>([
    ['record-screen', { recordingAvailable: false }, 'menu.recordingUnavailable'],
    ['record-audio', { recordingAvailable: false, desktop: false, timeline: { canRecordVoiceover: true } as TimelineEditMenu }, 'menu.recordingUnavailable'],
    ['connect-ai', { connectAiAvailable: false }, 'ai.unavailable'],
  ])('%s stays disabled with its reason while its feature is missing', (id, change, reason) => {
    expect(item(buildAppMenus(inputs(change)), id)).toMatchObject({ disabled: true, disabledReason: reason });
    expect(item(buildAppMenus(inputs()), id)).toMatchObject({ disabled: false });
    expect(item(buildAppMenus(inputs()), id).disabledReason).toBeUndefined();
  });

  it('runs the actions through the leave guard where the user leaves the project', () => {
    const guarded: string[] = [];
    const exitToProjects = vi.fn();
    const menus = buildAppMenus(inputs({ leaveGuard: (action) => (guarded.push('asked'), action()), exitToProjects }));
    item(menus, 'close-project').onSelect();
    expect(guarded).toEqual(['asked']);
    expect(exitToProjects).toHaveBeenCalledOnce();
    const openSettings = vi.fn();
    item(buildAppMenus(inputs({ openSettings })), 'contact-support').onSelect();
    expect(openSettings).toHaveBeenCalledWith('contact');
  });

  it('offers the restart into a ready update, and shows the download progress while it loads', () => {
    const restartToUpdate = vi.fn();
    const ready = item(buildAppMenus(inputs({ updater: { kind: 'ready', version: '2.0.0', check: noop, restartToUpdate } })), 'check-for-updates');
    expect(ready.label).toBe('menu.restartToUpdate {"version":"2.0.0"}');
    ready.onSelect();
    expect(restartToUpdate).toHaveBeenCalledOnce();
    const loading = item(
      buildAppMenus(inputs({ updater: { kind: 'downloading', progressText: 'Downloading 40%', check: noop, restartToUpdate } })),
      'check-for-updates',
    );
    expect(loading).toMatchObject({ label: 'Downloading 40%', disabled: true });
  });
});
