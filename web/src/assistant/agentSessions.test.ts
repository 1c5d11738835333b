// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { AgentActivity } from '../ui/agentActivity';
import { activityLabel } from './activityLabel';
import {
  activeAgentClientName,
  connectedAgentNames,
  getAgentFocus,
  getAgentSessions,
  noteAgentActivity,
  pollAgentSessions,
  resetAgentSessions,
  subscribeAgentSessions,
} from './agentSessions';
import { session } from './testing/sessions';


let fake: FakeCore;
let answer: () => unknown;

beforeEach(() => {
  fake = installFakeCore();
  fake.handle('agent_mcp_sessions', () => answer());
  AgentActivity.set({ serverWorking: false, serverBusy: false, requests: 0, paused: false, pausePending: false });
});

afterEach(() => {
  resetAgentSessions();
  vi.useRealTimers();
  fake.uninstall();
});

describe('the derived views', () => {
  it('name the connected clients, the active one and the footage followed', async () => {
    answer = () => [
      session({ clientName: 'Codex', clientVersion: '1', folder: '/idle' }),
      session({ clientName: 'Codex', clientVersion: '2' }),
      session({ clientName: 'OpenCode', working: true, busy: true, tool: 'get_timeline', folder: '/busy', file: 'a.mp4' }),
      session({ clientName: 'Gone', count: 0 }),
    ];
    await pollAgentSessions();
    expect(connectedAgentNames()).toBe('Codex, OpenCode');
    expect(activeAgentClientName()).toBe('OpenCode');
    const focus = getAgentFocus();
    expect(focus).toEqual({ folder: '/busy', file: 'a.mp4', clientName: 'OpenCode', working: true });
    // The same values give the same object.
    expect(getAgentFocus()).toBe(focus);
    expect(AgentActivity.get()).toMatchObject({ serverWorking: true, serverBusy: true });
  });

  it('keep the activity the same object, waking no one, when a poll finds what the last one did', async () => {
    answer = () => [session({ clientName: 'Codex', working: true, busy: false })];
    await pollAgentSessions();
    const before = AgentActivity.get();
    const woken = vi.fn();
    const stop = AgentActivity.subscribe(woken);
    await pollAgentSessions();
    expect(AgentActivity.get()).toBe(before);
    expect(woken).not.toHaveBeenCalled();
    answer = () => [session({ clientName: 'Codex', working: true, busy: true })];
    await pollAgentSessions();
    stop();
    expect(AgentActivity.get()).toMatchObject({ serverWorking: true, serverBusy: true });
    expect(woken).toHaveBeenCalledTimes(1);
  });

  it('treat a failed poll as no assistant but keep the last list and the server flags', async () => {
    answer = () => [session({ working: true, folder: '/f' })];
    await pollAgentSessions();
    answer = () => {
      throw 'Permission denied (os error 13)';
    };
    await pollAgentSessions();
    expect(getAgentSessions()).toHaveLength(1);
    expect(connectedAgentNames()).toBe('');
    expect(getAgentFocus()).toBeNull();
    expect(AgentActivity.get().serverWorking).toBe(true);
  });

  it('give no single active name when two clients work', async () => {
    answer = () => [session({ clientName: 'A', working: true }), session({ clientName: 'B', working: true })];
    await pollAgentSessions();
    expect(activeAgentClientName()).toBeNull();
  });
});

describe('polling', () => {
  it('polls only with a listener, fast after bridge activity', async () => {
    vi.useFakeTimers();
    answer = () => [];
    noteAgentActivity();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fake.callsTo('agent_mcp_sessions')).toHaveLength(0);

    const stop = subscribeAgentSessions(() => undefined);
    await pollAgentSessions();
    await vi.advanceTimersByTimeAsync(1_000);
    // Active for 30 s after the activity: every 250 ms.
    expect(fake.callsTo('agent_mcp_sessions').length).toBeGreaterThanOrEqual(4);
    await vi.advanceTimersByTimeAsync(30_000);
    const before = fake.callsTo('agent_mcp_sessions').length;
    await vi.advanceTimersByTimeAsync(4_000);
    expect(fake.callsTo('agent_mcp_sessions').length - before).toBe(1);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.callsTo('agent_mcp_sessions').length - before).toBe(1);
  });
});

describe('activityLabel', () => {
  it.each([
    ['app_status', 'Checking Lumenquill'],
    ['sample_frame', 'Watching the footage'],
    ['shape_the__story-arc', 'Shape the story arc'],
    ['', null],
    [null, null],
    ['__', null],
  ])('%s gives %s', (tool, label) => expect(activityLabel(tool)).toBe(label));
});
