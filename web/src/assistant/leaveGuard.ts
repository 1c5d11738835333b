// Leaving the open project while an assistant edits it makes the assistant's next steps fail, so
// such an action is held until the user chooses in the leave dialog.

import { useSyncExternalStore } from 'react';

export interface HeldLeave {
  agentName: string | null;
  run(): void;
}

let held: HeldLeave | null = null;
const listeners = new Set<() => void>();

function set(next: HeldLeave | null): void {
  held = next;
  for (const listener of listeners) listener();
}

/** Runs `action` at once unless a project is open and an unpaused assistant works on it. */
export function guardLeave(action: () => void, state: { projectOpen: boolean; working: boolean; paused: boolean; agentName: string | null }): void {
  if (!state.projectOpen || !state.working || state.paused) {
    action();
    return;
  }
  set({ agentName: state.agentName, run: action });
}

/** The user's answer: run the held action, or drop it. */
export function settleLeave(leave: boolean): void {
  const action = held;
  set(null);
  if (leave) action?.run();
}

export const useHeldLeave = (): HeldLeave | null =>
  useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => held,
  );
