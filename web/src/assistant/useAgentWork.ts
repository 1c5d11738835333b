// The page's view of the assistants' work, for the status card and the frame: the working
// assistant, the connected names and the lock, following the sessions poller and the agent
// activity.

import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { AgentActivity, isAgentBusy, type AgentActivityState } from '../ui/agentActivity';
import { activityLabel } from './activityLabel';
import {
  distinctNames,
  getAgentSessions,
  getAgentSessionsError,
  pollAgentSessions,
  subscribeAgentSessions,
  workingSession,
} from './agentSessions';

export interface WorkingAssistant {
  name: string;
  activity: string | null;
  /** Inside a tool call now. */
  active: boolean;
}

export interface AgentWork {
  activity: AgentActivityState;
  locked: boolean;
  draining: boolean;
  working: WorkingAssistant | null;
  connectedNames: readonly string[];
  turnActive: boolean;
}

let snapshotKey = '';
let snapshot: { working: WorkingAssistant | null; names: readonly string[]; turnActive: boolean } = {
  working: null,
  names: [],
  turnActive: false,
};

function sessionSnapshot() {
  const sessions = getAgentSessionsError() === null ? (getAgentSessions() ?? []) : [];
  const found = workingSession(sessions);
  const working = found ? { name: found.clientName, activity: activityLabel(found.tool), active: found.busy } : null;
  const names = getAgentSessionsError() === null ? distinctNames(sessions) : [];
  const turnActive = sessions.some((s) => s.turnActive);
  const key = JSON.stringify([working, names, turnActive]);
  if (key !== snapshotKey) {
    snapshotKey = key;
    snapshot = { working, names, turnActive };
  }
  return snapshot;
}

/** Subscribes to the sessions poller for as long as the caller is mounted, polling once at once. */
export function useAgentSessionsPolling(): void {
  useEffect(() => {
    const stop = subscribeAgentSessions(() => undefined);
    void pollAgentSessions();
    return stop;
  }, []);
}

export function useAgentWorkState(): AgentWork {
  const sessions = useSyncExternalStore(subscribeAgentSessions, sessionSnapshot);
  const activity = useSyncExternalStore(AgentActivity.subscribe, AgentActivity.get);
  return useMemo(() => {
    const locked = isAgentBusy(activity);
    const draining = activity.paused && (activity.pausePending || activity.requests > 0 || activity.serverBusy);
    return { activity, locked, draining, working: sessions.working, connectedNames: sessions.names, turnActive: sessions.turnActive };
  }, [activity, sessions]);
}
