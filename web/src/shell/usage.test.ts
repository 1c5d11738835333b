import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceSlots } from './slots';
import { milestonePending, recordUsage, reportMilestone } from './usage';

afterEach(() => {
  delete serviceSlots.recordUsageEvent;
  delete serviceSlots.milestonePending;
  delete serviceSlots.reportMilestone;
});

describe('the usage helpers', () => {
  it('pass the event and its fields to the service', () => {
    const events: unknown[] = [];
    serviceSlots.recordUsageEvent = (name, fields) => events.push([name, fields]);
    recordUsage('proofread', { item: 'plan', value: 3 });
    recordUsage('undo');
    expect(events).toEqual([
      ['proofread', { item: 'plan', value: 3 }],
      ['undo', {}],
    ]);
  });

  it('log a failing service and let the caller carry on', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fail = () => {
      throw new Error('outbox is full');
    };
    serviceSlots.recordUsageEvent = fail;
    serviceSlots.milestonePending = fail;
    serviceSlots.reportMilestone = fail;
    expect(() => recordUsage('undo')).not.toThrow();
    expect(milestonePending('first_edit')).toBe(false);
    expect(() => reportMilestone('first_edit')).not.toThrow();
    expect(warn).toHaveBeenCalledTimes(3);
  });

  it('see no pending milestone without usage statistics', () => {
    expect(milestonePending('first_edit')).toBe(false);
    serviceSlots.milestonePending = (name) => name === 'first_edit';
    expect(milestonePending('first_edit')).toBe(true);
  });
});
