// The connection state one connect surface shows: the installed tool server's path, its
// self-check, and the connected clients from the page's sessions poller. Each surface asks for the
// path and the check once, when it is first enabled, so every opening refreshes the install.

import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, isDesktop } from '../core';
import {
  getAgentSessions,
  getAgentSessionsError,
  pollAgentSessions,
  subscribeAgentSessions,
  type AgentMcpSession,
} from './agentSessions';

export type McpCheck = 'checking' | 'ready' | 'failed' | 'unavailable';

export interface McpStatus {
  path: string;
  pathError: string;
  check: McpCheck;
  checkError: string;
  retest(): void;
  sessions: AgentMcpSession[] | null;
  sessionsError: string;
  liveCount: number;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useMcpStatus(enabled: boolean): McpStatus {
  const desktop = isDesktop();
  const [path, setPath] = useState('');
  const [pathError, setPathError] = useState('');
  const [check, setCheck] = useState<McpCheck>(desktop ? 'checking' : 'unavailable');
  const [checkError, setCheckError] = useState('');
  const [sessions, setSessions] = useState<AgentMcpSession[] | null>(null);
  const [sessionsError, setSessionsError] = useState('');
  const asked = useRef(false);

  const retest = useCallback(() => {
    if (!desktop) return;
    setCheck('checking');
    setCheckError('');
    invoke('agent_mcp_check').then(
      () => setCheck('ready'),
      (error: unknown) => {
        setCheck('failed');
        setCheckError(message(error));
      },
    );
  }, [desktop]);

  useEffect(() => {
    if (!enabled || !desktop || asked.current) return;
    asked.current = true;
    invoke<string>('agent_mcp_path').then(setPath, (error: unknown) => setPathError(message(error)));
    retest();
  }, [enabled, desktop, retest]);

  useEffect(() => {
    if (!enabled || !desktop) return;
    const copy = () => {
      const error = getAgentSessionsError();
      if (error !== null) {
        setSessions(null);
        setSessionsError(error);
      } else {
        const list = getAgentSessions();
        if (list) {
          setSessions(list);
          setSessionsError('');
        }
      }
    };
    copy();
    const stop = subscribeAgentSessions(copy);
    void pollAgentSessions();
    return stop;
  }, [enabled, desktop]);

  const liveCount = sessions?.reduce((sum, s) => sum + s.count, 0) ?? 0;
  return { path, pathError, check, checkError, retest, sessions, sessionsError, liveCount };
}
