// One usage session of the main window as the core's checkpoint takes it: the events counted into
// buckets, one per day and context, each distinct event once with its count. Pure: the service in
// usageStats.ts owns the clock, the commands and the timers.

import type { UsageEventFields } from '../shell/slots';

/** Distinct events a day may hold; the session's end is always counted. */
export const DAILY_EVENT_LIMIT = 4_095;
export const SESSION_END = 'session_end';
const DAY_MS = 86_400_000;

export interface UsageContext {
  plan: string;
  installMonth: string;
  daysSinceInstall: string;
  locale: string;
}

export interface UsageEvent {
  name: string;
  item?: string;
  detail?: string;
  value?: number;
  count: number;
}

export interface UsageBucket {
  recordedAt: number;
  context: UsageContext;
  events: UsageEvent[];
}

export interface UsageSnapshot {
  id: string;
  startedAt: number;
  updatedAt: number;
  elapsedSeconds: number;
  buckets: UsageBucket[];
}

interface CountedBucket extends UsageBucket {
  /** The bucket's events by name, item, detail and value. */
  byKey: Map<string, UsageEvent>;
}

export interface UsageSession {
  readonly id: string;
  readonly startedAt: number;
  /** Buckets by day and context, in the order they were opened. */
  buckets: Map<string, CountedBucket>;
  /** Distinct events held per day. */
  distinctByDay: Map<number, number>;
  /** Changed since the last snapshot was taken. */
  dirty: boolean;
  ended: boolean;
}

/** A session id of 32 hexadecimal digits from the given random bytes. */
export function sessionId(random: Uint8Array): string {
  return [...random.slice(0, 16)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

export function newSession(id: string, now: number): UsageSession {
  return { id, startedAt: now, buckets: new Map(), distinctByDay: new Map(), dirty: false, ended: false };
}

const dayOf = (time: number) => Math.floor(time / DAY_MS);

/** The month of the first launch as "YYYY-MM"; `now` when the first launch is not known. */
export const installMonth = (firstLaunchMs: number | null, now: number) =>
  new Date(firstLaunchMs ?? now).toISOString().slice(0, 7);

/** The context of the buckets recorded at `now`, from the first launch and the page's language. */
export function usageContext(firstLaunchMs: number | null, now: number, locale: string, plan = 'free'): UsageContext {
  const first = firstLaunchMs ?? now;
  return {
    plan,
    installMonth: installMonth(first, now),
    daysSinceInstall: String(Math.max(0, dayOf(now) - dayOf(first))),
    locale,
  };
}

const eventKey = (e: Pick<UsageEvent, 'name' | 'item' | 'detail' | 'value'>) =>
  JSON.stringify([e.name, e.item ?? null, e.detail ?? null, e.value ?? null]);

/**
 * Counts one event at `now` into the bucket of that day and context. A further distinct event of a
 * day that already holds the limit is dropped; "session_end" always counts. Answers whether it
 * was counted.
 */
export function countEvent(
  session: UsageSession,
  name: string,
  fields: UsageEventFields,
  context: UsageContext,
  now: number,
): boolean {
  if (session.ended) return false;
  const day = dayOf(now);
  const key = `${day}:${JSON.stringify(context)}`;
  let bucket = session.buckets.get(key);
  if (!bucket) {
    bucket = { recordedAt: now, context, events: [], byKey: new Map() };
    session.buckets.set(key, bucket);
  }
  const event: UsageEvent = { name, count: 1 };
  if (fields.item !== undefined) event.item = fields.item;
  if (fields.detail !== undefined) event.detail = fields.detail;
  if (fields.value !== undefined) event.value = fields.value;
  const existing = bucket.byKey.get(eventKey(event));
  if (existing) {
    existing.count += 1;
  } else {
    const distinctToday = session.distinctByDay.get(day) ?? 0;
    if (name !== SESSION_END && distinctToday >= DAILY_EVENT_LIMIT) return false;
    bucket.events.push(event);
    bucket.byKey.set(eventKey(event), event);
    session.distinctByDay.set(day, distinctToday + 1);
  }
  session.dirty = true;
  return true;
}

/** The whole session so far, as the checkpoint command takes it; clears the changed mark. */
export function takeSnapshot(session: UsageSession, now: number): UsageSnapshot {
  session.dirty = false;
  const updatedAt = Math.max(now, session.startedAt);
  return {
    id: session.id,
    startedAt: session.startedAt,
    updatedAt,
    elapsedSeconds: (updatedAt - session.startedAt) / 1000,
    buckets: [...session.buckets.values()].map((bucket) => ({
      recordedAt: bucket.recordedAt,
      context: { ...bucket.context },
      events: bucket.events.map((event) => ({ ...event })),
    })),
  };
}
