// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../core/testing';
import { endUsageSession, recordUsageEvent, resetUsageStats, startUsageStats } from './usageStats';
import type { UsageSnapshot } from './usageSession';

let fake: FakeCore | null = null;

function core(enabled: boolean, checkpointFails = false): FakeCore {
  fake = new FakeCore({ label: 'main' })
    .handle('usage_stats_settings', () => ({ enabled, firstLaunchMs: Date.UTC(2026, 0, 2), installedBeforeStats: false }))
    .handle('usage_stats_begin', () => enabled)
    .handle('usage_stats_checkpoint', () => {
      if (checkpointFails) throw 'Usage lock unavailable';
      return null;
    })
    .handle('usage_stats_retry', () => null)
    .install();
  return fake;
}

const checkpoints = () =>
  fake!.callsTo('usage_stats_checkpoint').map((call) => call.args as unknown as { snapshot: UsageSnapshot; finished: boolean });

afterEach(() => {
  resetUsageStats();
  fake?.uninstall();
  fake = null;
});

describe('the usage session of the main window', () => {
  it('counts the events recorded while it runs and sends them with the session end when the window closes', async () => {
    core(true);
    const started = startUsageStats();
    recordUsageEvent('project_open', { item: 'user' });
    await started;
    recordUsageEvent('menu_command', { item: 'save' });
    recordUsageEvent('menu_command', { item: 'save' });
    await endUsageSession();
    const [last, ...more] = checkpoints();
    expect(more).toEqual([]);
    expect(last!.finished).toBe(true);
    expect(last!.snapshot.id).toMatch(/^[0-9a-f]{32}$/);
    expect(last!.snapshot.buckets).toHaveLength(1);
    expect(last!.snapshot.buckets[0]!.context).toMatchObject({ installMonth: '2026-01', locale: 'en' });
    expect(last!.snapshot.buckets[0]!.events.map(({ name, item, count }) => [name, item, count])).toEqual([
      ['project_open', 'user', 1],
      ['menu_command', 'save', 2],
      ['session_end', 'closed', 1],
    ]);
    // Waiting uploads of earlier runs at the start, and this session's after its end.
    expect(fake!.callsTo('usage_stats_retry')).toHaveLength(2);
    await endUsageSession();
    expect(checkpoints()).toHaveLength(1);
  });

  it('keeps nothing and sends nothing while statistics are off', async () => {
    core(false);
    await startUsageStats();
    recordUsageEvent('menu_command', { item: 'save' });
    await endUsageSession();
    expect(checkpoints()).toEqual([]);
    expect(fake!.callsTo('usage_stats_retry')).toEqual([]);
  });

  it('ends without rejecting when the core cannot store the checkpoint', async () => {
    core(true, true);
    await startUsageStats();
    recordUsageEvent('undo', {});
    await expect(endUsageSession()).resolves.toBeUndefined();
    expect(checkpoints()).toHaveLength(1);
  });
});
