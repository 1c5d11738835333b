// The page's word-cut channel: the transcript tells the timeline what a cut is about to remove, and
// the clip commands which clips an insert is about to add, so the timeline can animate the change
// it will see next. One per open project.

import type { CutLayout } from '../transcript/wordCuts';

export interface CutAnnouncement {
  /** The playhead stays on its content through the cut, so it moves with the pieces. */
  playheadRides: boolean;
}

type CutListener = (layout: CutLayout, options: CutAnnouncement) => void;
type InsertListener = (ids: readonly string[]) => void;

export interface TranscriptCutSignal {
  prepare(layout: CutLayout, options: CutAnnouncement): void;
  prepareInsert(ids: readonly string[]): void;
  subscribe(listener: CutListener): () => void;
  subscribeInsert(listener: InsertListener): () => void;
}

export function createTranscriptCutSignal(): TranscriptCutSignal {
  const cuts = new Set<CutListener>();
  const inserts = new Set<InsertListener>();
  return {
    prepare(layout, options) {
      for (const listener of [...cuts]) listener(layout, options);
    },
    prepareInsert(ids) {
      if (ids.length === 0) return;
      for (const listener of [...inserts]) listener(ids);
    },
    subscribe(listener) {
      cuts.add(listener);
      return () => cuts.delete(listener);
    },
    subscribeInsert(listener) {
      inserts.add(listener);
      return () => inserts.delete(listener);
    },
  };
}
