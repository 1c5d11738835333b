// Where media carried out of a side panel can land: the timeline registers itself while it is
// mounted, and the panel's drag asks for the target under the pointer on every move.

export interface PoolDropTarget {
  /** The element that receives drops. */
  element(): Element | null;
  /** Whether a drop at the point would be taken; the target shows its own preview. */
  over(x: number, y: number, ids: readonly string[]): boolean;
  leave(): void;
  drop(ids: readonly string[], x: number, y: number): void;
}

const poolTargets: PoolDropTarget[] = [];

export function registerPoolDropTarget(target: PoolDropTarget): () => void {
  poolTargets.push(target);
  return () => {
    const index = poolTargets.indexOf(target);
    if (index >= 0) poolTargets.splice(index, 1);
  };
}

/** The first registered target whose element holds the element under the point. */
export function poolDropTargetAt(x: number, y: number): PoolDropTarget | null {
  const hit = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;
  if (!hit) return null;
  return poolTargets.find((target) => target.element()?.contains(hit) === true) ?? null;
}
