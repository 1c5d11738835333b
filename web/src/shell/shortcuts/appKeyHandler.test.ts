// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceSlots, type UsageEventFields } from '../slots';
import type { ShellCommands } from '../shellCommands';
import { handleAppKeyDown } from './appKeyHandler';
import { initShortcuts, reloadShortcuts } from './shortcutMap';

function shell(change: Partial<ShellCommands> = {}): ShellCommands {
  return {
    editorOpen: true,
    projectsLoading: false,
    saving: false,
    exportAction: { visible: true, disabled: false, run: vi.fn() },
    agent: { locked: false, leaveGuard: (action) => action() },
    newProject: vi.fn(),
    exitToProjects: vi.fn(),
    save: vi.fn(),
    openSettings: vi.fn(),
    ...change,
  };
}

function press(init: KeyboardEventInit, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

const usage: [string, UsageEventFields][] = [];
beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
  serviceSlots.recordUsageEvent = (name, fields) => usage.push([name, fields]);
});
afterEach(() => {
  delete serviceSlots.recordUsageEvent;
  usage.length = 0;
  document.body.replaceChildren();
});

describe('the application key handler', () => {
  it('saves with Ctrl+S, and leaves Ctrl+S in a text field to the field', () => {
    const commands = shell();
    const outside = press({ key: 's', code: 'KeyS', ctrlKey: true });
    handleAppKeyDown(outside, { shell: commands, openShortcuts: vi.fn() });
    expect(commands.save).toHaveBeenCalledOnce();
    expect(outside.defaultPrevented).toBe(true);
    expect(usage).toEqual([['shortcut', { item: 'save' }]]);

    const field = document.createElement('input');
    document.body.append(field);
    const inField = press({ key: 's', code: 'KeyS', ctrlKey: true }, field);
    handleAppKeyDown(inField, { shell: commands, openShortcuts: vi.fn() });
    expect(commands.save).toHaveBeenCalledOnce();
    expect(inField.defaultPrevented).toBe(false);
  });

  it('ignores Ctrl+N while a dialog is open, and repeated key presses', () => {
    const commands = shell();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    handleAppKeyDown(press({ key: 'n', code: 'KeyN', ctrlKey: true }), {
      shell: commands,
      openShortcuts: vi.fn(),
    });
    dialog.remove();
    handleAppKeyDown(press({ key: 'n', code: 'KeyN', ctrlKey: true, repeat: true }), {
      shell: commands,
      openShortcuts: vi.fn(),
    });
    expect(commands.newProject).not.toHaveBeenCalled();
    handleAppKeyDown(press({ key: 'n', code: 'KeyN', ctrlKey: true }), {
      shell: commands,
      openShortcuts: vi.fn(),
    });
    expect(commands.newProject).toHaveBeenCalledOnce();
  });

  it('lets an unavailable action pass, but never lets the engine open its own dialogs', () => {
    const commands = shell({ editorOpen: false, exportAction: null });
    const open = press({ key: 'o', code: 'KeyO', ctrlKey: true });
    handleAppKeyDown(open, { shell: commands, openShortcuts: vi.fn() });
    expect(open.defaultPrevented).toBe(true);
    expect(commands.exitToProjects).not.toHaveBeenCalled();
    const exportKey = press({ key: 'e', code: 'KeyE', ctrlKey: true });
    handleAppKeyDown(exportKey, { shell: commands, openShortcuts: vi.fn() });
    expect(exportKey.defaultPrevented).toBe(false);
    const save = press({ key: 's', code: 'KeyS', ctrlKey: true });
    handleAppKeyDown(save, { shell: commands, openShortcuts: vi.fn() });
    expect(save.defaultPrevented).toBe(false);
    localStorage.setItem('ve_keyboard_shortcuts', JSON.stringify({ save: ['Ctrl+Alt+S'] }));
    reloadShortcuts();
    const unbound = press({ key: 's', code: 'KeyS', ctrlKey: true });
    handleAppKeyDown(unbound, { shell: shell(), openShortcuts: vi.fn() });
    expect(unbound.defaultPrevented).toBe(true);
    expect(usage).toEqual([]);
  });

  it('opens the shortcuts with F1 and the settings with Ctrl+,', () => {
    const commands = shell();
    const openShortcuts = vi.fn();
    handleAppKeyDown(press({ key: 'F1', code: 'F1' }), { shell: commands, openShortcuts });
    handleAppKeyDown(press({ key: ',', code: 'Comma', ctrlKey: true }), {
      shell: commands,
      openShortcuts,
    });
    expect(openShortcuts).toHaveBeenCalledOnce();
    expect(commands.openSettings).toHaveBeenCalledOnce();
    expect(usage).toEqual([
      ['shortcut', { item: 'shortcuts' }],
      ['shortcut', { item: 'settings' }],
    ]);
  });
});
