// What the assistant reads of the local models behind background removal and speech enhancement:
// whether this build removes backgrounds and its model is on this computer (or how much it would
// download), and whether speech is denoised by its model or enhanced by the filter chain alone.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { speechDenoiseAvailable } from '../audio_enhance/speechEnhance';
import { backgroundModelStatus, backgroundRemovalAvailable } from '../background_removal/cutout';

export const PROCESSING_MODEL_OPERATIONS = new Set(['processing.background.model', 'processing.audio.model']);

export async function processingModelOperation(operation: string): Promise<BridgeReply> {
  if (operation === 'processing.audio.model')
    return { ok: true, data: { available: true, denoiseModelReady: await speechDenoiseAvailable(), fallbackEnhancerAvailable: true } };
  if (!(await backgroundRemovalAvailable())) return { ok: true, data: { status: 'unavailable', ready: null, downloadBytes: null } };
  try {
    const model = await backgroundModelStatus();
    return { ok: true, data: { status: model.ready ? 'ready' : 'missing', ready: model.ready, downloadBytes: model.ready ? 0 : model.bytes } };
  } catch (error) {
    console.warn('[background-removal] model status failed', error);
    return { ok: true, data: { status: 'unknown', ready: null, downloadBytes: null } };
  }
}
