// A removed run of the words of `text`, one word per space-separated piece, as the transcript's
// removed-runs model hands it to the panel.

import type { ProjectWord } from '../../../project/model/transcript';
import type { RemovedRun } from '../../transcript/removedRuns';

export function removedRunOf(text: string): RemovedRun {
  const words = text.split(' ').map((t, k): ProjectWord => ({ id: `r${k}`, text: t, sourceId: 's1', sourceStart: k, sourceEnd: k + 0.5 }));
  return { text, words, wordOwners: [], ids: words.map((w) => w.id), edits: [], speechRestores: [], cutWordIndices: [] };
}
