// Usage events and milestones, recorded through the usage statistics when they are part of the
// build, and the user's switch for them. Statistics never get in the way of the user's work: a
// failing service is logged, not thrown; only the switch tells its caller that it failed.

import { invoke } from '../core';
import { serviceSlots, type UsageEventFields } from './slots';

const warn = (what: string, error: unknown) =>
  console.warn(`[usage-stats] could not ${what}`, error);

export function recordUsage(name: string, fields: UsageEventFields = {}): void {
  try {
    serviceSlots.recordUsageEvent?.(name, fields);
  } catch (error) {
    warn('record an event', error);
  }
}

/** False without usage statistics, or when the service cannot tell: nothing would take the report. */
export function milestonePending(name: string): boolean {
  try {
    return serviceSlots.milestonePending?.(name) ?? false;
  } catch (error) {
    warn('read a milestone', error);
    return false;
  }
}

export function reportMilestone(name: string): void {
  try {
    serviceSlots.reportMilestone?.(name);
  } catch (error) {
    warn('report a milestone', error);
  }
}

/**
 * Changes the user's switch; through the statistics when they are part of the build, so that their
 * session follows it. Rejects when the switch could not be changed.
 */
export function setUsageStatsEnabled(enabled: boolean): Promise<void> {
  const viaStatistics = serviceSlots.setUsageStatsEnabled;
  return viaStatistics ? viaStatistics(enabled) : invoke<void>('usage_stats_set_enabled', { enabled });
}
