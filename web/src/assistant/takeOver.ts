// Taking over from the assistants and giving control back: the pause file makes the tool server
// refuse tool calls and the bridge loops refuse requests. Calls run one at a time in one chain; a
// call changes the state only if no later call was made meanwhile.

import { invoke } from '../core';
import { AgentActivity } from '../ui/agentActivity';
import type { AgentMcpSession } from './agentSessions';
import { setAgentPaused } from './bridgeFiles';

let chain: Promise<void> = Promise.resolve();
let latest = 0;

/** Sets the pause; `onFailure` hears of a pause file that could not be changed. */
export function setPaused(paused: boolean, onFailure: () => void = () => undefined): Promise<void> {
  const call = ++latest;
  const previous = AgentActivity.get().paused;
  AgentActivity.set({ paused, pausePending: true });
  chain = chain.then(async () => {
    try {
      await setAgentPaused(paused);
    } catch (error) {
      console.warn('[agent-pause] set', error);
      if (call === latest) {
        AgentActivity.set({ paused: previous, pausePending: false });
        onFailure();
      }
      return;
    }
    try {
      const sessions = await invoke<AgentMcpSession[]>('agent_mcp_sessions');
      if (call === latest)
        AgentActivity.set({ serverWorking: sessions.some((s) => s.working), serverBusy: sessions.some((s) => s.busy) });
    } catch (error) {
      console.warn('[agent-pause] status', error);
      if (call === latest) AgentActivity.set({ serverWorking: true, serverBusy: true });
    }
    if (call === latest) AgentActivity.set({ pausePending: false });
  });
  return chain;
}
