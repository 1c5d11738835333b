// Marked runs that a cut cannot take out of the video: words so short that frames and the padding
// kept around the words beside them cover all of their time. The editor's own cut of such words
// changes nothing and says so; an assistant's preview refuses them up front with the same reason,
// so that an apply is never offered a cut that cannot land.

import type { CleanupPlan } from '../transcript/cleanupCuts';
import type { SpeechDocument } from '../transcript/speechDocument';
import { cutTakesTime, type CutTiming } from '../transcript/wordCuts';

/** The plan with every applicable run that would take no time refused with `reason`. */
export function refuseTimelessCuts(
  plan: CleanupPlan,
  document: Pick<SpeechDocument, 'words' | 'owners' | 'mask'>,
  timing: Pick<CutTiming, 'frameRate' | 'padding'>,
  reason: string,
): CleanupPlan {
  const removals = plan.removals.map((removal) => {
    if (removal.error !== null) return removal;
    // Each run is measured alone, as the cut measures it: words cut before count as kept, so only
    // the run's own words can take time.
    const keep = document.mask.map((kept, i) => !kept || i < removal.docFrom || i >= removal.docTo);
    const takes = cutTakesTime({ words: document.words, owners: document.owners, keep, ...timing });
    return takes ? removal : { ...removal, error: reason };
  });
  return { ...plan, removals };
}
