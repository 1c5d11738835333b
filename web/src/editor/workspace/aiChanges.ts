// The open project's AI history as the analysis dialog reads it: the editor's bridge shares the log
// it keeps, and the dialog follows it. The dialog's open flag is page-wide too, so the AI panel and
// any other opener share one dialog.

import { useSyncExternalStore } from 'react';
import type { AiChange } from '../../project/model/aiHistory';
import type { AiHistoryLog } from '../../project/store/aiHistoryLog';
import { pageFlag } from '../../ui/pageFlag';

const NO_CHANGES: readonly AiChange[] = [];
let shared: AiHistoryLog | null = null;
let stopFollowing = () => undefined as unknown;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((listener) => listener());

/** Shares the open project's log until the returned function is called. */
export function shareAiHistory(log: AiHistoryLog): () => void {
  stopFollowing();
  shared = log;
  stopFollowing = log.subscribe(notify);
  notify();
  return () => {
    if (shared !== log) return;
    stopFollowing();
    shared = null;
    notify();
  };
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export const useAiChanges = (): readonly AiChange[] =>
  useSyncExternalStore(subscribe, () => shared?.changes ?? NO_CHANGES);

const analysisOpen = pageFlag();
export const openAiAnalysis = analysisOpen.open;
export const closeAiAnalysis = analysisOpen.close;
export const useAiAnalysisOpen = analysisOpen.use;
