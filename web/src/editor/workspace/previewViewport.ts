// The mounted preview's canvas zoom view as the rest of the editor (the assistant's workspace
// operations) reads and sets it. One slot holds the mounted preview's accessor; it is emptied when
// that preview unmounts.

import type { CanvasView } from './canvasZoom';

export interface PreviewViewportAccessor {
  get(): CanvasView;
  set(view: CanvasView): void;
}

let slot: PreviewViewportAccessor | null = null;

export function registerPreviewViewport(accessor: PreviewViewportAccessor): () => void {
  slot = accessor;
  return () => {
    if (slot === accessor) slot = null;
  };
}

export const previewViewport = (): PreviewViewportAccessor | null => slot;
