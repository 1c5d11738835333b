// Plugs the usage statistics into the main window's frame: the events every part records, the
// session the root starts, and its end that the close guard waits for.
// Imported by the main entry before the frame.

import { appSlots, serviceSlots } from '../shell/slots';
import { endUsageSession, recordUsageEvent, startUsageStats } from './usageStats';

serviceSlots.recordUsageEvent = recordUsageEvent;
appSlots.startUsageStats = startUsageStats;
appSlots.endUsageSession = endUsageSession;
