// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeCore } from '../core/testing';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import type { DeviceFacts } from './deviceEvents';
import {
  endUsageSession,
  milestonePending,
  recordUsageEvent,
  reportMilestone,
  reportStartupTime,
  resetUsageStats,
  setUsageStatsEnabled,
  startUsageStats,
} from './usageStats';
import type { UsageSnapshot } from './usageSession';

const FACTS: DeviceFacts = {
  cores: 8,
  ramGb: 16,
  gpuVendors: ['nvidia'],
  cpuModel: 'Core-i7',
  gpuModels: ['rtx-4070'],
  systemLanguage: 'en-US',
};

interface CoreOptions {
  enabled: boolean;
  checkpointFails?: boolean;
  switchFails?: boolean;
  device?: DeviceFacts;
}

/**
 * A core that keeps what the real one keeps: each session's last snapshot while statistics are
 * on, none of them once they are switched off (the outbox goes with the switch).
 */
class StatsCore {
  readonly fake: FakeCore;
  enabled: boolean;
  readonly stored = new Map<string, UsageSnapshot>();

  constructor(options: CoreOptions) {
    this.enabled = options.enabled;
    this.fake = new FakeCore({ label: 'main' })
      .handle('usage_stats_settings', () => ({ enabled: this.enabled, firstLaunchMs: Date.UTC(2026, 0, 2), installedBeforeStats: false }))
      .handle('usage_stats_set_enabled', (args) => {
        if (options.switchFails) throw 'Usage lock unavailable';
        this.enabled = args.enabled === true;
        if (!this.enabled) this.stored.clear();
        return null;
      })
      .handle('usage_stats_begin', () => this.enabled)
      .handle('usage_stats_checkpoint', (args) => {
        if (options.checkpointFails) throw 'Usage lock unavailable';
        const { snapshot } = args as unknown as { snapshot: UsageSnapshot };
        if (this.enabled) this.stored.set(snapshot.id, snapshot);
        return null;
      })
      .handle('usage_stats_retry', () => null)
      .handle('usage_stats_device', () => options.device ?? null)
      .install();
    // Without facts to tell, the day's facts count as sent already.
    if (!options.device) localStorage.setItem(STORAGE_KEYS.usageStatsDeviceDay, String(Math.floor(Date.now() / 86_400_000)));
  }

  checkpoints(): { snapshot: UsageSnapshot; finished: boolean }[] {
    return this.fake.callsTo('usage_stats_checkpoint').map((call) => call.args as unknown as { snapshot: UsageSnapshot; finished: boolean });
  }

  /** [name, item, count] of every event the core keeps, by session. */
  storedEvents(): [string, string | undefined, number][][] {
    return [...this.stored.values()].map((snapshot) =>
      snapshot.buckets.flatMap((bucket) => bucket.events.map(({ name, item, count }): [string, string | undefined, number] => [name, item, count])),
    );
  }
}

let core: StatsCore | null = null;
const start = (options: CoreOptions) => (core = new StatsCore(options));

/** Lets the calls the service starts on its own (device facts, first checkpoint) run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  resetUsageStats();
  core?.fake.uninstall();
  core = null;
  localStorage.clear();
  vi.useRealTimers();
});

describe('the usage session of the main window', () => {
  it('counts the events recorded while it runs and sends them with the session end when the window closes', async () => {
    const stats = start({ enabled: true });
    const started = startUsageStats();
    recordUsageEvent('project_open', { item: 'user' });
    await started;
    await settle();
    // What was counted before the core said yes is stored at once.
    expect(stats.checkpoints().map(({ finished, snapshot }) => [finished, snapshot.buckets[0]?.events.length])).toEqual([[false, 1]]);
    recordUsageEvent('menu_command', { item: 'save' });
    recordUsageEvent('menu_command', { item: 'save' });
    await endUsageSession();
    const last = stats.checkpoints().at(-1)!;
    expect(last.finished).toBe(true);
    expect(last.snapshot.id).toMatch(/^[0-9a-f]{32}$/);
    expect(last.snapshot.buckets).toHaveLength(1);
    expect(last.snapshot.buckets[0]!.context).toMatchObject({ installMonth: '2026-01', locale: 'en' });
    expect(stats.storedEvents()).toEqual([
      [
        ['project_open', 'user', 1],
        ['menu_command', 'save', 2],
        ['session_end', 'closed', 1],
      ],
    ]);
    // Waiting uploads of earlier runs at the start, and this session's after its end.
    expect(stats.fake.callsTo('usage_stats_retry')).toHaveLength(2);
    await endUsageSession();
    expect(stats.checkpoints()).toHaveLength(2);
  });

  it('sends a changed session every 30 seconds and nothing while it is unchanged', async () => {
    vi.useFakeTimers();
    const stats = start({ enabled: true });
    await startUsageStats();
    await vi.advanceTimersByTimeAsync(0);
    recordUsageEvent('undo', {});
    await vi.advanceTimersByTimeAsync(29_999);
    expect(stats.checkpoints()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(stats.storedEvents()).toEqual([[['undo', undefined, 1]]]);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(stats.checkpoints()).toHaveLength(1);
  });

  it('keeps nothing and sends nothing while statistics are off', async () => {
    const stats = start({ enabled: false });
    await startUsageStats();
    recordUsageEvent('menu_command', { item: 'save' });
    await endUsageSession();
    expect(stats.checkpoints()).toEqual([]);
    expect(stats.fake.callsTo('usage_stats_retry')).toEqual([]);
  });

  it('ends without rejecting when the core cannot store the checkpoint', async () => {
    const stats = start({ enabled: true, checkpointFails: true });
    await startUsageStats();
    recordUsageEvent('undo', {});
    await expect(endUsageSession()).resolves.toBeUndefined();
    expect(stats.checkpoints().at(-1)!.finished).toBe(true);
  });
});

describe("the user's switch", () => {
  it('drops what was counted before switching off, counts nothing while off, and counts again in a new session once on', async () => {
    const stats = start({ enabled: true });
    await startUsageStats();
    recordUsageEvent('shortcut', { item: 'shortcuts' });
    await setUsageStatsEnabled(false);
    for (let i = 0; i < 3; i += 1) recordUsageEvent('shortcut', { item: 'shortcuts' });
    recordUsageEvent('menu_command', { item: 'whats-new' });
    await setUsageStatsEnabled(true);
    recordUsageEvent('menu_command', { item: 'save' });
    await endUsageSession();

    expect(stats.storedEvents()).toEqual([
      [
        ['menu_command', 'save', 1],
        ['session_end', 'closed', 1],
      ],
    ]);
    // Nothing counted while off was even offered to the core.
    const offered = stats.checkpoints().flatMap(({ snapshot }) => snapshot.buckets.flatMap((b) => b.events));
    expect(offered.filter((event) => event.item === 'whats-new' || (event.item === 'shortcuts' && event.count > 1))).toEqual([]);
    expect(stats.fake.callsTo('usage_stats_begin')).toHaveLength(2);
  });

  it('begins a session when switched on in a run that started with statistics off', async () => {
    const stats = start({ enabled: false });
    await startUsageStats();
    recordUsageEvent('undo', {});
    await setUsageStatsEnabled(true);
    recordUsageEvent('redo', {});
    await endUsageSession();
    expect(stats.storedEvents()).toEqual([
      [
        ['redo', undefined, 1],
        ['session_end', 'closed', 1],
      ],
    ]);
  });

  it('waits for a checkpoint on its way before switching off', async () => {
    const stats = start({ enabled: true });
    let release = () => {};
    const order: string[] = [];
    stats.fake.handle('usage_stats_checkpoint', async () => {
      order.push('checkpoint sent');
      await new Promise<void>((resolve) => (release = resolve));
      order.push('checkpoint settled');
      return null;
    });
    stats.fake.handle('usage_stats_set_enabled', () => {
      order.push('switched off');
      return null;
    });
    const started = startUsageStats();
    recordUsageEvent('undo', {});
    await started;
    await settle();
    const switched = setUsageStatsEnabled(false);
    await settle();
    release();
    await switched;
    expect(order).toEqual(['checkpoint sent', 'checkpoint settled', 'switched off']);
  });

  it('keeps a running session going when switching on while on, as the reset of all settings does', async () => {
    const stats = start({ enabled: true });
    await startUsageStats();
    recordUsageEvent('undo', {});
    await setUsageStatsEnabled(true);
    recordUsageEvent('undo', {});
    await endUsageSession();
    expect(stats.storedEvents()).toEqual([
      [
        ['undo', undefined, 2],
        ['session_end', 'closed', 1],
      ],
    ]);
  });

  it('rejects when the core cannot switch off, and the session goes on while statistics stay on', async () => {
    const stats = start({ enabled: true, switchFails: true });
    await startUsageStats();
    recordUsageEvent('undo', {});
    await expect(setUsageStatsEnabled(false)).rejects.toThrow('Usage lock unavailable');
    recordUsageEvent('redo', {});
    await endUsageSession();
    expect(stats.storedEvents()).toEqual([
      [
        ['undo', undefined, 1],
        ['redo', undefined, 1],
        ['session_end', 'closed', 1],
      ],
    ]);
  });
});

describe('device facts, milestones and the start-up time', () => {
  const deviceEventsOf = (stats: StatsCore) => stats.storedEvents().flat().filter(([name]) => name === 'device');

  it('reports the device facts once a UTC day, the day kept only once they are stored', async () => {
    let stats = start({ enabled: true, device: FACTS, checkpointFails: true });
    await startUsageStats();
    await settle();
    expect(localStorage.getItem(STORAGE_KEYS.usageStatsDeviceDay)).toBeNull();
    resetUsageStats();
    stats.fake.uninstall();

    stats = start({ enabled: true, device: FACTS });
    await startUsageStats();
    await settle();
    expect(deviceEventsOf(stats).map(([, item]) => item)).toEqual(['cores', 'ram_gb', 'gpu_vendor', 'gpu_model', 'cpu_model', 'system_language']);
    expect(localStorage.getItem(STORAGE_KEYS.usageStatsDeviceDay)).toBe(String(Math.floor(Date.now() / 86_400_000)));
    await endUsageSession();
    resetUsageStats();
    stats.fake.uninstall();

    stats = start({ enabled: true, device: FACTS });
    await startUsageStats();
    await endUsageSession();
    expect(stats.fake.callsTo('usage_stats_device')).toEqual([]);
    expect(deviceEventsOf(stats)).toEqual([]);
  });

  it('reports the device facts again after switching off dropped them undelivered', async () => {
    const stats = start({ enabled: true, device: FACTS });
    await startUsageStats();
    await settle();
    await setUsageStatsEnabled(false);
    await setUsageStatsEnabled(true);
    await settle();
    await endUsageSession();
    expect(deviceEventsOf(stats)).toHaveLength(6);
    expect(stats.fake.callsTo('usage_stats_device')).toHaveLength(2);
  });

  it('asks for no device facts while statistics are off', async () => {
    const stats = start({ enabled: false, device: FACTS });
    await startUsageStats();
    await settle();
    expect(stats.fake.callsTo('usage_stats_device')).toEqual([]);
  });

  it('reports the first edit once for the installation, and not while statistics are off', async () => {
    let stats = start({ enabled: false });
    await startUsageStats();
    expect(milestonePending('first_edit')).toBe(false);
    reportMilestone('first_edit');
    await setUsageStatsEnabled(true);
    expect(milestonePending('first_edit')).toBe(true);
    reportMilestone('first_edit');
    expect(milestonePending('first_edit')).toBe(false);
    reportMilestone('first_edit');
    await endUsageSession();
    expect(stats.storedEvents().flat().filter(([name]) => name === 'milestone')).toEqual([['milestone', 'first_edit', 1]]);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.usageStatsActivation)!)).toEqual({ v: 1, cohort: '2026-01', milestones: ['first_edit'] });
    resetUsageStats();
    stats.fake.uninstall();

    // The next run knows it is reached, also from the older plain list.
    for (const record of [localStorage.getItem(STORAGE_KEYS.usageStatsActivation)!, '["first_edit"]']) {
      localStorage.setItem(STORAGE_KEYS.usageStatsActivation, record);
      stats = start({ enabled: true });
      await startUsageStats();
      expect(milestonePending('first_edit')).toBe(false);
      resetUsageStats();
      stats.fake.uninstall();
    }
  });

  it('reports the start-up time once, in seconds since the page began', async () => {
    vi.spyOn(performance, 'now').mockReturnValue(2_345.6);
    const stats = start({ enabled: true });
    await startUsageStats();
    reportStartupTime();
    reportStartupTime();
    await endUsageSession();
    const startup = stats.checkpoints().at(-1)!.snapshot.buckets[0]!.events.filter((event) => event.name === 'startup_time');
    expect(startup).toEqual([{ name: 'startup_time', value: 2.346, count: 1 }]);
    vi.restoreAllMocks();
  });
});
