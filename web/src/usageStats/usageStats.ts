// The main window's usage statistics: one usage session per page, begun through the core, its
// counted events sent as a checkpoint every minute while they change and a last time when the
// window closes, followed by a short wait for the delivery. Statistics never get in the way of
// the user's work: every failure is logged and the session goes on or stops quietly.

import { invoke } from '../core';
import { i18n } from '../i18n/localization';
import type { UsageEventFields } from '../shell/slots';
import { countEvent, newSession, SESSION_END, sessionId, takeSnapshot, usageContext, type UsageSession } from './usageSession';

export const CHECKPOINT_EVERY_MS = 60_000;
export const END_DELIVERY_WAIT_MS = 1_500;

interface UsageSettings {
  enabled: boolean;
  firstLaunchMs: number | null;
}

let session: UsageSession | null = null;
let firstLaunchMs: number | null = null;
// Events recorded before the settings have told the install time wait for their context.
let early: { name: string; fields: UsageEventFields; at: number }[] | null = null;
let started: Promise<void> | null = null;
let timer: ReturnType<typeof setInterval> | undefined;
let sending: Promise<void> = Promise.resolve();

const warn = (what: string, error: unknown) => console.warn(`[usage-stats] could not ${what}`, error);

function deliver(): Promise<void> {
  return invoke('usage_stats_retry').then(
    () => undefined,
    (error: unknown) => console.debug('[usage-stats] delivery failed', error),
  );
}

const retryWhenOnline = () => void deliver();

/** Sends the session so far, one checkpoint after the other; an unchanged session sends nothing. */
function checkpoint(finished: boolean): Promise<void> {
  sending = sending.then(async () => {
    const current = session;
    if (!current || (!current.dirty && !finished)) return;
    const snapshot = takeSnapshot(current, Date.now());
    try {
      await invoke('usage_stats_checkpoint', { snapshot, finished });
    } catch (error) {
      current.dirty = true;
      warn('store a checkpoint', error);
    }
  });
  return sending;
}

/**
 * Starts the page's usage session once: events count from now on, and are dropped when the core
 * answers that statistics are off. Earlier sessions' waiting uploads are delivered.
 */
export function startUsageStats(): Promise<void> {
  if (started) return started;
  const own = newSession(sessionId(crypto.getRandomValues(new Uint8Array(16))), Date.now());
  session = own;
  early = [];
  started = (async () => {
    try {
      const settings = await invoke<UsageSettings>('usage_stats_settings');
      if (typeof settings.firstLaunchMs === 'number') firstLaunchMs = settings.firstLaunchMs;
      const waiting = early ?? [];
      early = null;
      for (const { name, fields, at } of waiting) count(own, name, fields, at);
      if (!(await invoke<boolean>('usage_stats_begin'))) {
        session = null;
        return;
      }
    } catch (error) {
      session = null;
      early = null;
      warn('start the usage session', error);
      return;
    }
    timer = setInterval(() => void checkpoint(false), CHECKPOINT_EVERY_MS);
    window.addEventListener('online', retryWhenOnline);
    void deliver();
  })();
  return started;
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

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Ends the session with its closing event and last checkpoint; never rejects. */
export async function endUsageSession(): Promise<void> {
  try {
    await started;
    const current = session;
    if (!current || current.ended) return;
    const elapsed = (Date.now() - current.startedAt) / 1000;
    recordUsageEvent(SESSION_END, { item: 'closed', value: elapsed });
    current.ended = true;
    clearInterval(timer);
    window.removeEventListener('online', retryWhenOnline);
    await checkpoint(true);
    await Promise.race([deliver(), wait(END_DELIVERY_WAIT_MS)]);
  } catch (error) {
    console.debug('[usage-stats] could not end the usage session', error);
  }
}

/** Back to a page without a session; for page tests. */
export function resetUsageStats(): void {
  clearInterval(timer);
  window.removeEventListener('online', retryWhenOnline);
  session = null;
  firstLaunchMs = null;
  early = null;
  started = null;
  sending = Promise.resolve();
}
