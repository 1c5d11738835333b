import { describe, expect, it } from 'vitest';
import { countEvent, DAILY_EVENT_LIMIT, newSession, sessionId, takeSnapshot, usageContext, type UsageContext } from './usageSession';

const DAY = 86_400_000;
const T0 = Date.UTC(2026, 11, 16, 10, 0);
const context: UsageContext = { plan: 'free', installMonth: '2026-11', daysSinceInstall: '30', locale: 'en' };

describe('a usage session', () => {
  it('counts repeats of one event, keeps events that differ in any field apart, and opens a bucket per day and context', () => {
    const session = newSession('a'.repeat(32), T0);
    countEvent(session, 'menu_command', { item: 'save' }, context, T0 + 1);
    countEvent(session, 'menu_command', { item: 'save' }, context, T0 + 2);
    countEvent(session, 'menu_command', { item: 'export' }, context, T0 + 3);
    countEvent(session, 'proofread', { item: 'plan', value: 2 }, context, T0 + 4);
    countEvent(session, 'proofread', { item: 'plan', value: 3 }, context, T0 + 5);
    countEvent(session, 'menu_command', { item: 'save' }, { ...context, locale: 'de' }, T0 + 6);
    countEvent(session, 'menu_command', { item: 'save' }, context, T0 + DAY);
    const snapshot = takeSnapshot(session, T0 + DAY + 500);
    expect(snapshot).toMatchObject({ id: 'a'.repeat(32), startedAt: T0, updatedAt: T0 + DAY + 500, elapsedSeconds: 86_400.5 });
    expect(snapshot.buckets).toEqual([
      {
        recordedAt: T0 + 1,
        context,
        events: [
          { name: 'menu_command', item: 'save', count: 2 },
          { name: 'menu_command', item: 'export', count: 1 },
          { name: 'proofread', item: 'plan', value: 2, count: 1 },
          { name: 'proofread', item: 'plan', value: 3, count: 1 },
        ],
      },
      { recordedAt: T0 + 6, context: { ...context, locale: 'de' }, events: [{ name: 'menu_command', item: 'save', count: 1 }] },
      { recordedAt: T0 + DAY, context, events: [{ name: 'menu_command', item: 'save', count: 1 }] },
    ]);
  });

  it('marks itself changed by an event until a snapshot is taken, and counts nothing once ended', () => {
    const session = newSession('b'.repeat(32), T0);
    expect(session.dirty).toBe(false);
    expect(countEvent(session, 'undo', {}, context, T0)).toBe(true);
    expect(session.dirty).toBe(true);
    const before = takeSnapshot(session, T0);
    expect(session.dirty).toBe(false);
    countEvent(session, 'undo', {}, context, T0);
    expect(before.buckets[0]!.events[0]!.count).toBe(1);
    session.ended = true;
    expect(countEvent(session, 'redo', {}, context, T0)).toBe(false);
    expect(takeSnapshot(session, T0).buckets[0]!.events).toEqual([{ name: 'undo', count: 2 }]);
  });

  it('holds at most the daily limit of distinct events a day, but always the session end, and starts afresh the next day', () => {
    const session = newSession('c'.repeat(32), T0);
    for (let i = 0; i < DAILY_EVENT_LIMIT; i += 1) countEvent(session, 'shortcut', { item: `s${i}` }, context, T0);
    expect(countEvent(session, 'shortcut', { item: 'one-more' }, { ...context, locale: 'fr' }, T0)).toBe(false);
    expect(countEvent(session, 'shortcut', { item: 's0' }, context, T0)).toBe(true);
    expect(countEvent(session, 'session_end', { item: 'closed' }, context, T0)).toBe(true);
    expect(countEvent(session, 'shortcut', { item: 'one-more' }, context, T0 + DAY)).toBe(true);
  });

  it.each<[string, number | null, number, UsageContext]>([
    ['installed today', T0, T0, { plan: 'free', installMonth: '2026-12', daysSinceInstall: '0', locale: 'en' }],
    ['installed months ago', Date.UTC(2026, 8, 30, 23), T0, { plan: 'free', installMonth: '2026-09', daysSinceInstall: '77', locale: 'en' }],
    ['no first launch known', null, T0, { plan: 'free', installMonth: '2026-12', daysSinceInstall: '0', locale: 'en' }],
    ['a first launch after now', T0 + DAY, T0, { plan: 'free', installMonth: '2026-12', daysSinceInstall: '0', locale: 'en' }],
  ])('gives the context of %s', (_, firstLaunch, now, expected) => {
    expect(usageContext(firstLaunch, now, 'en')).toEqual(expected);
  });

  it('makes session ids of 32 hexadecimal digits', () => {
    expect(sessionId(new Uint8Array([0, 1, 171, 255, ...new Array<number>(12).fill(16)]))).toBe(`0001abff${'10'.repeat(12)}`);
  });
});
