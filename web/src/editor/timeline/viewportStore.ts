// The visible window of one timeline, published on every scroll and resize so that painters and
// tile requests follow the view without re-rendering the timeline.

export interface Viewport {
  scrollLeft: number;
  width: number;
  pxPerSec: number;
}

export class TimelineViewportStore {
  #value: Viewport;
  readonly #listeners = new Set<() => void>();

  constructor(initial: Viewport) {
    this.#value = initial;
  }

  get = (): Viewport => this.#value;

  set(next: Viewport): void {
    const v = this.#value;
    if (v.scrollLeft === next.scrollLeft && v.width === next.width && v.pxPerSec === next.pxPerSec) return;
    this.#value = { ...next };
    for (const listener of [...this.#listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };
}
