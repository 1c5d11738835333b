// The page-wide poller of the connected AI clients ("agent_mcp_sessions"). Only the main window
// polls: every 250 ms while an assistant is connected or the bridge was busy in the last 30
// seconds, otherwise every 4 seconds, and not at all while the page is hidden or nobody listens.
// Each good poll also sets the server side of the page's agent activity.

import { invoke, isDesktop } from '../core';
import { AgentActivity } from '../ui/agentActivity';

export interface AgentMcpSession {
  clientName: string;
  clientVersion: string | null;
  count: number;
  working: boolean;
  busy: boolean;
  turnActive: boolean;
  tool: string | null;
  folder?: string;
  file?: string;
}

export interface AgentFocus {
  folder: string;
  file: string | null;
  clientName: string;
  working: boolean;
}

export const IDLE_INTERVAL_MS = 4_000;
export const ACTIVE_INTERVAL_MS = 250;
export const ACTIVITY_WINDOW_MS = 30_000;

let sessions: AgentMcpSession[] | null = null;
let error: string | null = null;
let connected = false;
let lastActivity = 0;
let timer: ReturnType<typeof setTimeout> | null = null;
let inFlight = false;
let visibilityInstalled = false;
const listeners = new Set<() => void>();

const pageVisible = () => document.visibilityState !== 'hidden';

function cancelTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function schedule(): void {
  if (timer !== null || listeners.size === 0 || !pageVisible()) return;
  timer = setTimeout(
    () => {
      timer = null;
      void pollAgentSessions();
    },
    isAgentActive() ? ACTIVE_INTERVAL_MS : IDLE_INTERVAL_MS,
  );
}

/** The first busy session, else the first working one. */
export function workingSession(list: readonly AgentMcpSession[]): AgentMcpSession | undefined {
  return list.find((s) => s.busy) ?? list.find((s) => s.working);
}

export async function pollAgentSessions(): Promise<void> {
  if (inFlight || !isDesktop()) return;
  inFlight = true;
  try {
    const result = await invoke<AgentMcpSession[]>('agent_mcp_sessions');
    sessions = result;
    error = null;
    connected = result.some((s) => s.count > 0);
    AgentActivity.set({ serverWorking: workingSession(result) !== undefined, serverBusy: result.some((s) => s.busy) });
  } catch (failure) {
    error = failure instanceof Error ? failure.message : String(failure);
    connected = false;
    console.debug('[agent-glow] sessions', failure);
  }
  for (const listener of [...listeners]) listener();
  inFlight = false;
  schedule();
}

export const isAgentActive = (): boolean => connected || Date.now() - lastActivity < ACTIVITY_WINDOW_MS;

export function noteAgentActivity(): void {
  lastActivity = Date.now();
  if (timer !== null && !inFlight && listeners.size > 0 && pageVisible()) {
    cancelTimer();
    void pollAgentSessions();
  }
}

function installVisibility(): void {
  if (visibilityInstalled) return;
  visibilityInstalled = true;
  document.addEventListener('visibilitychange', () => {
    if (!pageVisible()) cancelTimer();
    else if (listeners.size > 0 && !inFlight) void pollAgentSessions();
  });
}

export function subscribeAgentSessions(listener: () => void): () => void {
  installVisibility();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) cancelTimer();
  };
}

export const getAgentSessions = (): AgentMcpSession[] | null => sessions;
export const getAgentSessionsError = (): string | null => error;

const liveSessions = (): AgentMcpSession[] => (error !== null || !sessions ? [] : sessions.filter((s) => s.count > 0));

let focus: AgentFocus | null = null;
let focusKey = '';

export function getAgentFocus(): AgentFocus | null {
  const candidates = liveSessions().filter((s) => s.folder);
  // Stable: busy first, then working, result order among equals.
  const rank = (s: AgentMcpSession) => (s.busy ? 0 : 2) + (s.working ? 0 : 1);
  const first = [...candidates].sort((a, b) => rank(a) - rank(b))[0];
  if (!first?.folder) {
    focus = null;
    focusKey = '';
    return null;
  }
  const key = [first.folder, first.file ?? '', first.clientName, String(first.working)].join('\n');
  if (key !== focusKey || !focus) {
    focusKey = key;
    focus = { folder: first.folder, file: first.file ?? null, clientName: first.clientName, working: first.working };
  }
  return focus;
}

export function activeAgentClientName(): string | null {
  const live = liveSessions();
  const active = live.filter((s) => s.busy || s.working);
  const names = new Set((active.length > 0 ? active : live).map((s) => s.clientName));
  const [only] = [...names];
  return names.size === 1 && only ? only : null;
}

/** Distinct client names in UTF-16 code unit order. */
export const distinctNames = (list: readonly AgentMcpSession[]): string[] =>
  [...new Set(list.filter((s) => s.count > 0).map((s) => s.clientName))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

export const connectedAgentNames = (): string => distinctNames(liveSessions()).join(', ');

/** Back to a fresh page (tests). */
export function resetAgentSessions(): void {
  cancelTimer();
  sessions = null;
  error = null;
  connected = false;
  lastActivity = 0;
  inFlight = false;
  focus = null;
  focusKey = '';
  listeners.clear();
}
