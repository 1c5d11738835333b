// Requests from elsewhere in the editor to show part of the inspector: a section by its id, the
// keyframe under the playhead on a lane, or a part of the Animation tab. One request waits at a time; an
// inspector that mounts later takes a request made while none was mounted, and each is taken once.

export type RevealRequest =
  | { kind: 'section'; section: string }
  | { kind: 'keyframe'; lane: 'video' | 'audio' }
  | { kind: 'animation'; part: 'in' | 'out' };

let pending: RevealRequest | null = null;
const listeners = new Set<() => void>();

function post(request: RevealRequest) {
  pending = request;
  for (const listener of [...listeners]) listener();
}

export const requestInspectorSection = (section: string) => post({ kind: 'section', section });
export const requestInspectorKeyframe = (lane: 'video' | 'audio') => post({ kind: 'keyframe', lane });
/** Opens the Animation tab on the entrance or the exit. */
export const revealTextAnimationPart = (part: 'in' | 'out') => post({ kind: 'animation', part });

/** The waiting request, which is then no longer waiting. */
export function takeReveal(): RevealRequest | null {
  const request = pending;
  pending = null;
  return request;
}

export function subscribeReveal(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The tab that holds a section. */
export function sectionTab(section: string): 'video' | 'audio' | 'effects' {
  if (section === 'ai_background_removal' || section === 'green_screen') return 'effects';
  if (section === 'captions') return 'audio';
  return 'video';
}
