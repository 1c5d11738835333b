// The workspace operations an assistant runs on the preview's player, and which workspace
// operations still run while the editor is busy (reading, pausing, watching jobs never waits).

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { viewOf } from '../workspace/canvasZoom';
import type { PreviewViewportAccessor } from '../workspace/previewViewport';
import type { PlayheadTimeStore } from '../workspace/playheadStore';

export const WORKSPACE_BUSY = 'The workspace is busy.';
export const TRANSPORT_NOT_READY = 'The preview transport is not ready.';
export const PREVIEW_NOT_READY = 'The preview is not ready.';

const WHILE_BUSY = new Set([
  'fill.list', 'graphics.list', 'processing.background.status', 'processing.background.cancel', 'processing.background.model',
  'processing.audio.status', 'processing.audio.cancel', 'processing.audio.model', 'transport.get', 'transport.pause',
  'preview.viewport.get', 'preview.capture',
]);

export const TRANSPORT_OPERATIONS = new Set(['transport.get', 'transport.play', 'transport.pause', 'transport.seek']);
export const PREVIEW_VIEWPORT_OPERATIONS = new Set(['preview.viewport.get', 'preview.viewport.set', 'preview.viewport.reset']);

/** The busy sentence for an operation that waits for the editor, or none. */
export const workspaceBusyRefusal = (operation: string, busy: boolean): string | null => (busy && !WHILE_BUSY.has(operation) ? WORKSPACE_BUSY : null);

const seconds = (value: number) => Math.round(value * 1000) / 1000;

/** A transport operation on the player as it is now; play and pause act only when it is not already so. */
export function runTransport(operation: string, args: Record<string, unknown>, playhead: PlayheadTimeStore): BridgeReply {
  const transport = playhead.transport();
  if (transport === null) return { ok: false, message: TRANSPORT_NOT_READY };
  const playing = playhead.isPlaying();
  switch (operation) {
    case 'transport.get':
      return { ok: true, data: { time: seconds(playhead.get()), duration: seconds(transport.duration()), playing } };
    case 'transport.seek':
      playhead.set(args.at as number);
      return { ok: true };
    default: {
      const hold = operation === 'transport.play' ? playhead.hold() : null;
      if (hold) return { ok: false, message: hold.reason };
      if ((operation === 'transport.play') !== playing) transport.togglePlay();
      return { ok: true };
    }
  }
}

/**
 * A viewport operation on the preview's canvas zoom, the same view the user's wheel and zoom menu
 * change. Without a mounted preview the view reads as fit, which is where a preview starts.
 */
export function runPreviewViewport(operation: string, args: Record<string, unknown>, viewport: PreviewViewportAccessor | null): BridgeReply {
  if (operation === 'preview.viewport.get') {
    const view = viewport?.get() ?? null;
    return { ok: true, data: { zoom: view?.scale ?? 1, panX: view?.cx ?? 0.5, panY: view?.cy ?? 0.5, fit: view === null } };
  }
  if (viewport === null) return { ok: false, message: PREVIEW_NOT_READY };
  if (operation === 'preview.viewport.reset') {
    viewport.set(null);
    return { ok: true, data: { fit: true } };
  }
  const { zoom, panX, panY } = args as { zoom: number; panX: number; panY: number };
  viewport.set(zoom === 1 ? null : viewOf(zoom, panX, panY));
  return { ok: true, data: { zoom, panX, panY } };
}
