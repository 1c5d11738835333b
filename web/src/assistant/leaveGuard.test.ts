import { describe, expect, it, vi } from 'vitest';
import { guardLeave, settleLeave } from './leaveGuard';

const editing = { projectOpen: true, working: true, paused: false, agentName: 'Codex' };

describe('guardLeave', () => {
  it.each([
    ['no project is open', { ...editing, projectOpen: false }],
    ['no assistant works', { ...editing, working: false }],
    ['the assistant is paused', { ...editing, paused: true }],
  ])('runs the action at once when %s', (_, state) => {
    const action = vi.fn();
    guardLeave(action, state);
    expect(action).toHaveBeenCalledOnce();
  });

  it('holds the action while an assistant edits, until the user chooses', () => {
    const stay = vi.fn();
    guardLeave(stay, editing);
    expect(stay).not.toHaveBeenCalled();
    settleLeave(false);
    // Dropped: a later answer does not run it.
    settleLeave(true);
    expect(stay).not.toHaveBeenCalled();

    const leave = vi.fn();
    guardLeave(leave, editing);
    settleLeave(true);
    expect(leave).toHaveBeenCalledOnce();
  });
});
