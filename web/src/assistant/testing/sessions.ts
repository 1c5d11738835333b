// A connected assistant as the core's lease scan reports it, idle unless the test says otherwise.

import type { AgentMcpSession } from '../agentSessions';

export const session = (fields: Partial<AgentMcpSession>): AgentMcpSession => ({
  clientName: 'Codex',
  clientVersion: null,
  count: 1,
  working: false,
  busy: false,
  turnActive: false,
  tool: null,
  ...fields,
});
