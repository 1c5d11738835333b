import { describe, expect, it, vi } from 'vitest';
import type { EditCommands as EditMenuCommands } from '../shell/editorMenus';
import { menuCommandsRef } from './menuCommands';
import type { EditCommands } from './TranscriptWorkspace';

const page = (canUndo: boolean, canRedo: boolean, undoAgentStep?: string): EditCommands => ({
  undo: vi.fn(),
  redo: vi.fn(),
  canUndo,
  canRedo,
  keepOutput: vi.fn(),
  ...(undoAgentStep !== undefined ? { undoAgentStep } : {}),
});

describe('the undo commands handed to the menus', () => {
  it.each([
    { what: 'a step that leaves Undo and Redo as they were', next: page(true, false), handed: false },
    { what: 'Undo turned off', next: page(false, false), handed: true },
    { what: 'Redo turned on', next: page(true, true), handed: true },
    { what: 'an assistant step to undo', next: page(true, false, 'Cut filler words'), handed: true },
    { what: 'the page gone', next: null, handed: true },
  ])('are handed on again only when what the menus show changed: $what', ({ next, handed }) => {
    const publish = vi.fn<(edit: EditMenuCommands | null) => void>();
    const ref = menuCommandsRef(publish);
    ref.current = page(true, false);
    ref.onChange!();
    expect(publish).toHaveBeenCalledTimes(1);
    expect(publish.mock.calls[0]![0]).toMatchObject({ canUndo: true, canRedo: false, undoAgentStep: null });
    ref.current = next;
    ref.onChange!();
    expect(publish).toHaveBeenCalledTimes(handed ? 2 : 1);
    const shown = next && { canUndo: next.canUndo, canRedo: next.canRedo, undoAgentStep: next.undoAgentStep ?? null };
    if (handed) expect(publish.mock.calls[1]![0]).toEqual(shown && expect.objectContaining(shown));
  });

  it('undo and redo from the menus reach the commands the page wrote last, not those first handed on', () => {
    const publish = vi.fn<(edit: EditMenuCommands | null) => void>();
    const ref = menuCommandsRef(publish);
    const first = page(true, true);
    ref.current = first;
    ref.onChange!();
    const later = page(true, true);
    ref.current = later;
    ref.onChange!();
    const shown = publish.mock.calls[0]![0]!;
    shown.undo();
    shown.redo();
    expect(later.undo).toHaveBeenCalledTimes(1);
    expect(later.redo).toHaveBeenCalledTimes(1);
    expect(first.undo).not.toHaveBeenCalled();
    expect(first.redo).not.toHaveBeenCalled();
  });

  it('nothing is handed on while there was no page and still is none', () => {
    const publish = vi.fn<(edit: EditMenuCommands | null) => void>();
    const ref = menuCommandsRef(publish);
    ref.onChange!();
    expect(publish).not.toHaveBeenCalled();
  });
});
