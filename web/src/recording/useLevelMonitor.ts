// Live input levels before a take: while `active`, the core's level monitor runs for the inputs in
// use, started 400 ms after they settle and stopped when they change or metering ends.

import { useEffect } from 'react';
import { startLevelMonitor, stopLevelMonitor } from './recorderInputs';

export const LEVEL_MONITOR_DELAY_MS = 400;

export function useLevelMonitor(active: boolean, inputs: { mic: boolean; desktop: boolean; micDeviceId: string | null; desktopDeviceId: string | null }): void {
  const { mic, desktop, micDeviceId, desktopDeviceId } = inputs;
  useEffect(() => {
    if (!active) return;
    if (!mic && !desktop) {
      void stopLevelMonitor().catch(() => undefined);
      return;
    }
    const timer = setTimeout(() => {
      startLevelMonitor({
        desktop,
        mic,
        ...(mic && micDeviceId !== null ? { micDeviceId } : {}),
        ...(desktop && desktopDeviceId !== null ? { desktopDeviceId } : {}),
      }).catch((error: unknown) => console.warn('[recording] could not start the level monitor', error));
    }, LEVEL_MONITOR_DELAY_MS);
    return () => {
      clearTimeout(timer);
      void stopLevelMonitor().catch(() => undefined);
    };
  }, [active, mic, desktop, micDeviceId, desktopDeviceId]);
}
