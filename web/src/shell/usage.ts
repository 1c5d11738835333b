// Usage events of the frame (menu commands and shortcuts), recorded through the usage statistics
// when they are part of the build.

import { serviceSlots } from './slots';

export function recordUsage(name: 'menu_command' | 'shortcut', item: string): void {
  try {
    serviceSlots.recordUsageEvent?.(name, item);
  } catch (error) {
    console.warn('[usage-stats] could not record an event', error);
  }
}
