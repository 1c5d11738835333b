// Plugs the usage statistics into the main window's frame: the events and milestones every part
// records, the user's switch, the session the root starts with its start-up time, and its end that
// the close guard waits for.
// Imported by the main entry before the frame.

import { appSlots, serviceSlots } from '../shell/slots';
import {
  endUsageSession,
  milestonePending,
  recordUsageEvent,
  reportMilestone,
  reportStartupTime,
  setUsageStatsEnabled,
  startUsageStats,
} from './usageStats';

serviceSlots.recordUsageEvent = recordUsageEvent;
serviceSlots.milestonePending = milestonePending;
serviceSlots.reportMilestone = reportMilestone;
serviceSlots.setUsageStatsEnabled = setUsageStatsEnabled;
appSlots.startUsageStats = startUsageStats;
appSlots.reportStartupTime = reportStartupTime;
appSlots.endUsageSession = endUsageSession;
