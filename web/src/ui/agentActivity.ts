// The page-wide signal of assistant work. Open menus and dialogs close when an assistant starts, so
// the page event "lumenquill-agent-started" is raised each time the activity turns busy.

import { useSyncExternalStore } from 'react';

export const AGENT_STARTED_EVENT = 'lumenquill-agent-started';

export interface AgentActivityState {
  serverWorking: boolean;
  serverBusy: boolean;
  /** Bridge requests being run. */
  requests: number;
  paused: boolean;
  pausePending: boolean;
}

const IDLE: AgentActivityState = { serverWorking: false, serverBusy: false, requests: 0, paused: false, pausePending: false };

export const isAgentBusy = (s: AgentActivityState): boolean =>
  s.pausePending || s.requests > 0 || s.serverBusy || (s.serverWorking && !s.paused);

let state = IDLE;
const listeners = new Set<() => void>();

export const AgentActivity = {
  get: (): AgentActivityState => state,
  /** Sets some fields (the assistant link owns them). */
  set(change: Partial<AgentActivityState>): void {
    const wasBusy = isAgentBusy(state);
    const next = { ...state, ...change, requests: Math.max(0, change.requests ?? state.requests) };
    // The sessions poller sets its fields every few seconds, mostly to what they were: the state
    // stays the same object then, or everything that follows it (the editor's frame among them)
    // would draw again for nothing.
    if ((Object.keys(next) as (keyof AgentActivityState)[]).every((key) => next[key] === state[key])) return;
    state = next;
    for (const listener of listeners) listener();
    if (!wasBusy && isAgentBusy(state)) window.dispatchEvent(new Event(AGENT_STARTED_EVENT));
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export const useAgentBusy = (): boolean =>
  useSyncExternalStore(AgentActivity.subscribe, () => isAgentBusy(state));
