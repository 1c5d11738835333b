// Any part of the editor can ask every mounted timeline to bring a time into view.

const listeners = new Set<(time: number) => void>();

export function revealTimelineTime(time: number): void {
  if (!Number.isFinite(time)) return;
  for (const listener of [...listeners]) listener(time);
}

export function subscribeRevealTime(listener: (time: number) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The scrollLeft that centres a time, or null when it already lies inside the view less 5 % a side. */
export function revealScroll(time: number, pxPerSec: number, scrollLeft: number, viewport: number, contentWidth: number): number | null {
  const x = time * pxPerSec;
  const margin = viewport * 0.05;
  if (x >= scrollLeft + margin && x <= scrollLeft + viewport - margin) return null;
  const target = Math.min(Math.max(0, contentWidth - viewport), Math.max(0, x - viewport / 2));
  return target === scrollLeft ? null : target;
}
