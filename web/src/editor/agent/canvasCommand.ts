// The assistant's canvas change: the project's shape from a ratio and its frame rate, set as the
// canvas popup sets them, as one undoable step. The resolution stays the export's choice.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { canvasFromRatio, ratioText } from '../../shell/canvas/canvasRatio';
import type { CanvasChange } from '../workspace/projectCanvas';
import { NOTHING_CHANGED } from './timelineActions';

export interface CanvasInputs {
  /** Whether the project shows pictures at all; a sound-only project has no canvas. */
  hasPicture: boolean;
  /** Lands the change as the canvas popup does; whether it changed anything. */
  changeCanvas(change: CanvasChange): boolean;
}

/** `args` as checked: `aspect` as its two sides, `fps`, either left out. */
export async function setCanvasCommand(inputs: CanvasInputs, args: Record<string, unknown>, committed: () => Promise<boolean>): Promise<BridgeReply> {
  if (!inputs.hasPicture) return { ok: false, message: 'This project has no picture, so it has no canvas.' };
  const aspect = args.aspect as readonly [number, number] | undefined;
  const fps = args.fps as number | undefined;
  const canvas = aspect && canvasFromRatio(aspect[0], aspect[1]);
  if (canvas && !(Number.isFinite(canvas.width) && Number.isFinite(canvas.height))) return { ok: false, message: 'That aspect ratio cannot be used.' };
  const change: CanvasChange = { ...canvas, ...(fps !== undefined ? { fps } : {}) };
  if (!inputs.changeCanvas(change) || !(await committed())) return { ok: true, message: NOTHING_CHANGED, data: { changed: false } };
  const shape = canvas ? ` to ${ratioText(canvas.width, canvas.height)}` : '';
  const rate = fps !== undefined ? ` at ${fps} fps` : '';
  return { ok: true, message: `Canvas set${shape}${rate}. Resolution is chosen at export.`, data: { changed: true } };
}
