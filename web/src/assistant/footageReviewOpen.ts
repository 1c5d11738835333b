// The footage review overlay's page-wide open flag, set by the status card's review button, and
// the footage target it follows: the folder of the busiest connected assistant.

import { useSyncExternalStore } from 'react';
import { pageFlag } from '../ui/pageFlag';
import { getAgentFocus, subscribeAgentSessions, type AgentFocus } from './agentSessions';

const reviewOpen = pageFlag();
export const openFootageReview = reviewOpen.open;
export const closeFootageReview = reviewOpen.close;
export const useFootageReviewOpen = reviewOpen.use;

/** The assistants' current footage target, or null while none works on a folder. */
export const useReviewTarget = (): AgentFocus | null => useSyncExternalStore(subscribeAgentSessions, getAgentFocus);
