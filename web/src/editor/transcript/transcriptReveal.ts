// Requests to show a stretch of the transcript (from the caption lane, for instance). Every listener
// hears a request at once; the last one is also kept for a short while, so that a transcript editor
// that only mounts because of the request (the panel was closed) can still take it over.

/** A range of display word indices, end exclusive. */
export interface RevealRange {
  start: number;
  end: number;
}

/** How long a kept request may wait for an editor to mount. */
export const KEPT_REVEAL_MS = 2000;
/** How many animation frames an editor looks for the word's element before it gives up. */
export const REVEAL_FRAME_TRIES = 60;

type Listener = (range: RevealRange) => void;

export class TranscriptReveals {
  readonly #listeners = new Set<Listener>();
  #kept: { range: RevealRange; at: number } | null = null;

  /** Broadcasts a request; a range whose end is not after its start is ignored. */
  reveal(range: RevealRange, now = Date.now()): void {
    if (!(range.end > range.start)) return;
    const request = { start: range.start, end: range.end };
    this.#kept = { range: request, at: now };
    for (const listener of [...this.#listeners]) listener(request);
  }

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** The kept request when it is recent enough, taken over (and so no longer kept). */
  takeKept(now = Date.now()): RevealRange | null {
    const kept = this.#kept;
    if (!kept || now - kept.at > KEPT_REVEAL_MS) return null;
    this.#kept = null;
    return kept.range;
  }

  /** An editor scrolled to a word: the kept request has been served. */
  clearKept(): void {
    this.#kept = null;
  }
}

export const transcriptReveals = new TranscriptReveals();

export const revealTranscriptRange = (range: RevealRange) => transcriptReveals.reveal(range);

/**
 * Scrolls to an element that may not be laid out yet: looks for it on each animation frame from the
 * next one on, at most REVEAL_FRAME_TRIES times. Returns a function that stops looking.
 */
export function scrollWhenLaidOut(
  find: () => Element | null,
  scroll: (element: Element) => void,
  frame: (callback: () => void) => number = requestAnimationFrame,
  cancel: (handle: number) => void = cancelAnimationFrame,
): () => void {
  let tries = 0;
  let handle = 0;
  const look = () => {
    tries += 1;
    const element = find();
    if (element) scroll(element);
    else if (tries < REVEAL_FRAME_TRIES) handle = frame(look);
  };
  handle = frame(look);
  return () => cancel(handle);
}
