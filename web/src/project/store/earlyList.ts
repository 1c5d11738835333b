// The core's project list, asked for by the main window's entry as the page starts: the answer is
// there by the time the store's module has arrived, instead of being asked for only then. The
// store's first listing takes it; every later listing asks the core again.

import { invoke } from '../../core';

let early: Promise<unknown> | null = null;

/** Asks the core for the project list now, for the store's first listing. */
export function askProjectListEarly(): void {
  if (early) return;
  early = invoke<unknown>('project_list_metadata');
  // A failure is the first listing's to report.
  early.catch(() => undefined);
}

/** The answer asked for early, once; null when none is waiting. */
export function takeEarlyProjectList(): Promise<unknown> | null {
  const answer = early;
  early = null;
  return answer;
}
