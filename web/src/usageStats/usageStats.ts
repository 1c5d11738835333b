// The main window's usage statistics: one usage session at a time, begun through the core, its
// counted events sent as a checkpoint every 30 seconds while they change and a last time when the
// window closes, followed by a short wait for the delivery. The user's switch ends the session
// (nothing counted while off is kept) and switching on begins a new one. Statistics never get in
// the way of the user's work: every failure is logged and the session goes on or stops quietly.

import { invoke } from '../core';
import { i18n } from '../i18n/localization';
import { readStored, removeStored, writeStored } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import type { UsageEventFields } from '../shell/slots';
import { readActivation, withMilestone } from './activation';
import { DEVICE_EVENT, deviceEvents, type DeviceFacts } from './deviceEvents';
import {
  countEvent,
  installMonth,
  newSession,
  SESSION_END,
  sessionId,
  takeSnapshot,
  usageContext,
  type UsageSession,
} from './usageSession';

export const CHECKPOINT_EVERY_MS = 30_000;
export const END_DELIVERY_WAIT_MS = 1_500;
export const MILESTONE_EVENT = 'milestone';
export const STARTUP_EVENT = 'startup_time';
const DAY_MS = 86_400_000;

interface UsageSettings {
  enabled: boolean;
  firstLaunchMs: number | null;
}

/** The session that counts events now; none while statistics are off. */
let session: UsageSession | null = null;
let firstLaunchMs: number | null = null;
// Events recorded before the settings have told the install time wait for their context.
let early: { name: string; fields: UsageEventFields; at: number }[] | null = null;
let started: Promise<void> | null = null;
let switching: Promise<void> = Promise.resolve();
let timer: ReturnType<typeof setInterval> | undefined;
let sending: Promise<unknown> = Promise.resolve();
let startupReported = false;
// Milestones reported in this run whose checkpoint has not been stored yet.
const reporting = new Set<string>();

const warn = (what: string, error: unknown) => console.warn(`[usage-stats] could not ${what}`, error);

function deliver(): Promise<void> {
  return invoke('usage_stats_retry').then(
    () => undefined,
    (error: unknown) => console.debug('[usage-stats] delivery failed', error),
  );
}

const retryWhenOnline = () => void deliver();

/**
 * Sends the session so far, one checkpoint after the other; an unchanged session sends nothing.
 * Answers whether everything `target` had counted when its turn came is stored.
 */
function checkpoint(target: UsageSession, finished = false): Promise<boolean> {
  const run = sending.then(async () => {
    // A session ended by the switch sends nothing more: what it counted is to be dropped.
    if (target !== session) return false;
    if (!target.dirty && !finished) return true;
    const snapshot = takeSnapshot(target, Date.now());
    try {
      await invoke('usage_stats_checkpoint', { snapshot, finished });
      return true;
    } catch (error) {
      target.dirty = true;
      warn('store a checkpoint', error);
      return false;
    }
  });
  sending = run;
  return run;
}

function openSession(): UsageSession {
  session = newSession(sessionId(crypto.getRandomValues(new Uint8Array(16))), Date.now());
  return session;
}

function stopTimers(): void {
  clearInterval(timer);
  window.removeEventListener('online', retryWhenOnline);
}

/** Asks the core to begin `own`; it counts on only when the core answers that statistics are on. */
async function begin(own: UsageSession): Promise<void> {
  try {
    const on = await invoke<boolean>('usage_stats_begin');
    if (session !== own) return;
    if (!on) {
      session = null;
      return;
    }
  } catch (error) {
    if (session === own) session = null;
    warn('start the usage session', error);
    return;
  }
  timer = setInterval(() => void checkpoint(own), CHECKPOINT_EVERY_MS);
  window.addEventListener('online', retryWhenOnline);
  void checkpoint(own);
  void deliver();
  void reportDevice(own);
}

const utcDay = (time: number) => String(Math.floor(time / DAY_MS));

/** The device facts, once a UTC day: the day is kept once a checkpoint that holds them is stored. */
async function reportDevice(own: UsageSession): Promise<void> {
  const today = utcDay(Date.now());
  if (readStored(STORAGE_KEYS.usageStatsDeviceDay) === today) return;
  try {
    const facts = await invoke<DeviceFacts>('usage_stats_device');
    if (session !== own) return;
    for (const fields of deviceEvents(facts)) count(own, DEVICE_EVENT, fields, Date.now());
    if (await checkpoint(own)) writeStored(STORAGE_KEYS.usageStatsDeviceDay, today);
  } catch (error) {
    warn('report the device facts', error);
  }
}

/**
 * Starts the page's usage statistics once: events count from now on, and are dropped when the core
 * answers that statistics are off. Earlier sessions' waiting uploads are delivered.
 */
export function startUsageStats(): Promise<void> {
  if (started) return started;
  const own = openSession();
  early = [];
  started = (async () => {
    try {
      const settings = await invoke<UsageSettings>('usage_stats_settings');
      if (typeof settings.firstLaunchMs === 'number') firstLaunchMs = settings.firstLaunchMs;
    } catch (error) {
      session = null;
      early = null;
      warn('start the usage session', error);
      return;
    }
    const waiting = early ?? [];
    early = null;
    for (const { name, fields, at } of waiting) count(own, name, fields, at);
    await begin(own);
  })();
  return started;
}

async function switchOff(): Promise<void> {
  const current = session;
  session = null;
  stopTimers();
  await sending;
  try {
    await invoke('usage_stats_set_enabled', { enabled: false });
    // The outbox went with the switch, and with it the device facts not yet delivered.
    removeStored(STORAGE_KEYS.usageStatsDeviceDay);
  } catch (error) {
    // The switch may still be on: the session goes on if the core says so.
    if (current && !current.ended && !session) {
      session = current;
      await begin(current);
    }
    throw error;
  }
}

async function switchOn(): Promise<void> {
  await invoke('usage_stats_set_enabled', { enabled: true });
  if (!started) return startUsageStats();
  // A session that counts already, or the one the closing window ended, is left as it is.
  if (!session) await begin(openSession());
}

/**
 * Turns usage statistics on or off for this installation, the page's session with them: switching
 * off ends it and drops what it counted, switching on begins a new one. Rejects when the core could
 * not change the switch.
 */
export function setUsageStatsEnabled(enabled: boolean): Promise<void> {
  const run = switching.then(async () => {
    await started;
    await (enabled ? switchOn() : switchOff());
  });
  switching = run.catch(() => undefined);
  return run;
}

function count(target: UsageSession, name: string, fields: UsageEventFields, at: number): void {
  countEvent(target, name, fields, usageContext(firstLaunchMs, at, i18n.language || 'en'), at);
}

export function recordUsageEvent(name: string, fields: UsageEventFields): void {
  const current = session;
  if (!current) return;
  if (early) early.push({ name, fields, at: Date.now() });
  else count(current, name, fields, Date.now());
}

/** The time from the page's start to its first view with the project list, once per page. */
export function reportStartupTime(): void {
  if (startupReported) return;
  startupReported = true;
  recordUsageEvent(STARTUP_EVENT, { value: Math.round(performance.now()) / 1000 });
}

const reachedMilestones = () => readActivation(readStored(STORAGE_KEYS.usageStatsActivation))?.milestones ?? [];

/** Whether a counting session would take the milestone, which this installation has not reached yet. */
export function milestonePending(name: string): boolean {
  return session !== null && !session.ended && early === null && !reporting.has(name) && !reachedMilestones().includes(name);
}

/** Counts the milestone; it is kept as reached once a checkpoint that holds it is stored. */
export function reportMilestone(name: string): void {
  const own = session;
  if (!own || !milestonePending(name)) return;
  reporting.add(name);
  count(own, MILESTONE_EVENT, { item: name }, Date.now());
  void checkpoint(own).then((stored) => {
    if (!stored) return;
    const record = readActivation(readStored(STORAGE_KEYS.usageStatsActivation));
    const cohort = installMonth(firstLaunchMs, Date.now());
    try {
      writeStored(STORAGE_KEYS.usageStatsActivation, JSON.stringify(withMilestone(record, name, cohort)));
    } catch (error) {
      warn('keep the milestone', error);
    }
  });
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Ends the session with its closing event and last checkpoint; never rejects. */
export async function endUsageSession(): Promise<void> {
  try {
    await started;
    await switching;
    const current = session;
    if (!current || current.ended) return;
    const elapsed = (Date.now() - current.startedAt) / 1000;
    recordUsageEvent(SESSION_END, { item: 'closed', value: elapsed });
    current.ended = true;
    stopTimers();
    await checkpoint(current, true);
    await Promise.race([deliver(), wait(END_DELIVERY_WAIT_MS)]);
  } catch (error) {
    console.debug('[usage-stats] could not end the usage session', error);
  }
}

/** Back to a page without a session; for page tests. */
export function resetUsageStats(): void {
  stopTimers();
  session = null;
  firstLaunchMs = null;
  early = null;
  started = null;
  switching = Promise.resolve();
  sending = Promise.resolve();
  startupReported = false;
  reporting.clear();
}
