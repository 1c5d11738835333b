import { afterEach, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { agentOk, RECORDER_AGENT_CHANNEL, serveAgentCommands } from './agentCommandServer';

let core: FakeCore | undefined;
afterEach(() => core?.uninstall());

it('answers each request once to the main window, a thrown error as a refusal with its text', async () => {
  core = installFakeCore({ label: 'recorder' });
  const answers: unknown[] = [];
  core.handle('event:emit_to', (args) => {
    answers.push(args);
    return null;
  });
  const handle = vi.fn(async (action: string) => {
    if (action === 'broken') throw new Error('The bar is not ready.');
    return agentOk(`Did ${action}.`, { action });
  });
  const stop = serveAgentCommands(RECORDER_AGENT_CHANNEL, handle);
  await vi.waitFor(() => expect(core!.callsTo('event:listen')).toHaveLength(1));
  // The main window repeats a request until it is answered.
  for (let i = 0; i < 3; i += 1) core.emitEvent('agent-recorder-command', { id: 'mcp-1', action: 'status', value: null }, 'recorder');
  core.emitEvent('agent-recorder-command', { id: 'mcp-2', action: 'broken' }, 'recorder');
  core.emitEvent('agent-recorder-command', { action: 'status' }, 'recorder');
  await vi.waitFor(() => expect(answers).toHaveLength(2));
  expect(handle).toHaveBeenCalledTimes(2);
  expect(answers).toEqual([
    { target: 'main', event: 'agent-recorder-result', payload: { id: 'mcp-1', ok: true, message: 'Did status.', data: { action: 'status' } } },
    { target: 'main', event: 'agent-recorder-result', payload: { id: 'mcp-2', ok: false, message: 'The bar is not ready.' } },
  ]);
  stop();
  await vi.waitFor(() => expect(core!.bus.listeners('agent-recorder-command')).toEqual([]));
});
