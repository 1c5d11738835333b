// The assistant's workspace operations on the local-model jobs: it starts, watches and cancels the
// editor's own background-removal and speech-enhancement jobs (the ones the inspector shows),
// switches a clip between its processed and its original picture or sound, and reads whether this
// build removes backgrounds and its model is on this computer, and whether speech is denoised by
// its model or enhanced by the filter chain alone.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement, BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { enhancementOf, type AudioEnhanceJobs } from '../audio_enhance/enhanceJobs';
import { speechDenoiseAvailable } from '../audio_enhance/speechEnhance';
import type { BackgroundJobs } from '../background_removal/backgroundJobs';
import { backgroundModelStatus, backgroundRemovalAvailable, showsVideo } from '../background_removal/cutout';

export const PROCESSING_OPERATIONS = new Set([
  'processing.background.model', 'processing.audio.model', 'processing.background.start', 'processing.background.status',
  'processing.background.cancel', 'processing.background.bypass', 'processing.audio.start', 'processing.audio.configure',
  'processing.audio.status', 'processing.audio.cancel', 'processing.audio.bypass',
]);

export interface ProcessingInputs {
  inDesktopApp: boolean;
  clips(): readonly ProjectClip[];
  sources(): readonly ProjectSource[];
  busy(): boolean;
  background: BackgroundJobs;
  enhance: AudioEnhanceJobs;
  /** Stores or drops a clip's cut-out record as one step. */
  setBackground(clipIds: readonly string[], record: BackgroundRemoval | null): void;
  setEnhancement(clipId: string, record: AudioEnhancement): void;
  historyEntry(): unknown;
  fileExists(path: string): Promise<boolean>;
}

const STEP_LIMIT_MS = 5_000;
const POLL_MS = 25;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const refuse = (message: string): BridgeReply => ({ ok: false, message });

/** Polls until the check holds, for at most the limit; whether it did. */
async function within(limitMs: number, check: () => boolean): Promise<boolean> {
  for (let waited = 0; waited < limitMs && !check(); waited += POLL_MS) await sleep(POLL_MS);
  return check();
}

const backgroundOf = (clip: ProjectClip | undefined) => {
  const record = clip?.backgroundRemoval as BackgroundRemoval | undefined;
  return record && typeof record.path === 'string' ? record : undefined;
};

async function modelOperation(operation: string): Promise<BridgeReply> {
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

export async function processingOperation(operation: string, args: Record<string, unknown>, inputs: ProcessingInputs): Promise<BridgeReply> {
  if (operation === 'processing.background.model' || operation === 'processing.audio.model') return modelOperation(operation);
  const clipId = args.clipId as string;
  const clip = inputs.clips().find((c) => c.id === clipId);
  const source = clip && inputs.sources().find((s) => s.id === clip.sourceId);
  const { background, enhance } = inputs;
  const stepped = (before: unknown, check: () => boolean) => within(STEP_LIMIT_MS, () => inputs.historyEntry() !== before).then((moved) => moved && check());
  const current = () => inputs.clips().find((c) => c.id === clipId);

  switch (operation) {
    case 'processing.background.start': {
      if (!clip || !source) return refuse('Clip or source was not found.');
      if (!inputs.inDesktopApp || !(await backgroundRemovalAvailable())) return refuse('Background removal is not available in this app build.');
      if (!showsVideo(clip, source) || clip.text !== undefined || clip.effect !== undefined) return refuse('Background removal requires a visible video clip.');
      if (background.state.jobs[clipId]) return refuse('Background removal is already running for this clip.');
      background.start(clip, source);
      let failure: string | undefined;
      const started = await within(STEP_LIMIT_MS, () => {
        failure = background.state.errors[clipId];
        return failure !== undefined || background.state.jobs[clipId] !== undefined;
      });
      if (failure !== undefined) return refuse(failure);
      return started ? { ok: true, message: 'Background removal started.' } : refuse('Background removal did not start.');
    }
    case 'processing.background.cancel':
      if (!background.state.jobs[clipId]) return refuse('No background-removal job is running for this clip.');
      background.cancel(clipId);
      return { ok: true, data: { cancelled: true } };
    case 'processing.background.status': {
      const { jobs, errors, errorCodes } = background.state;
      const record = backgroundOf(clip);
      const ready = record ? (inputs.inDesktopApp ? await inputs.fileExists(record.path) : null) : null;
      const bypassed = record?.bypassed === true;
      return {
        ok: true,
        data: {
          job: jobs[clipId] ?? null,
          error: errors[clipId] ?? null,
          errorCode: errorCodes[clipId] ?? null,
          result: record ? { ready, bypassed, active: !bypassed && ready === true } : null,
        },
      };
    }
    case 'processing.background.bypass': {
      const record = backgroundOf(clip);
      if (!clip || !record || !showsVideo(clip, source)) return refuse('This clip has no valid video background-removal result.');
      if (background.state.jobs[clipId]) return refuse('Cancel background removal before changing its result.');
      if (inputs.busy()) return refuse('Background-removal edits are unavailable.');
      const wanted = args.bypassed === true;
      if (wanted && record.bypassed === true) return { ok: true, message: 'The original picture is already active.' };
      if (!wanted) {
        if (inputs.inDesktopApp && !(await inputs.fileExists(record.path))) return refuse('The background-removed video is missing.');
        if (record.bypassed !== true) return { ok: true, message: 'The background-removed picture is already active.' };
      }
      const { bypassed: _was, ...shown } = record;
      const before = inputs.historyEntry();
      inputs.setBackground([clipId], wanted ? { ...shown, bypassed: true } : shown);
      const landed = await stepped(before, () => {
        const now = backgroundOf(current());
        return now?.path === record.path && (now.bypassed === true) === wanted;
      });
      if (landed) return { ok: true, data: { bypassed: wanted } };
      return refuse(wanted ? 'The original picture could not be restored.' : 'The background-removed picture could not be activated.');
    }
    case 'processing.audio.start':
    case 'processing.audio.configure': {
      const strength = operation === 'processing.audio.configure' ? Math.round(args.strength as number) : undefined;
      const begun = enhance.start(clipId, strength, strength !== undefined);
      if ('refused' in begun) return refuse(begun.refused);
      return { ok: true, message: 'Audio enhancement started.', data: { clipId, strength: begun.strength } };
    }
    case 'processing.audio.status': {
      const status = enhance.state[clipId];
      const { code: _code, ...job } = status ?? {};
      const record = enhancementOf(clip);
      const ready = record ? (inputs.inDesktopApp ? await inputs.fileExists(record.path) : true) : false;
      const bypassed = record?.bypassed === true;
      return {
        ok: true,
        data: {
          job: status ? job : null,
          enhancement: record ? { strength: record.strength ?? 100, bypassed, active: !bypassed && ready && clip?.audioEnabled !== false, ready } : null,
        },
      };
    }
    case 'processing.audio.cancel':
      return enhance.cancel(clipId) ? { ok: true, data: { cancelled: true } } : refuse('No audio-enhancement job is running for this clip.');
    case 'processing.audio.bypass': {
      const record = enhancementOf(clip);
      if (!record || inputs.busy()) return refuse('This clip has no processed audio to bypass.');
      const wanted = args.bypassed === true;
      if ((record.bypassed === true) === wanted) return { ok: true, data: { bypassed: wanted } };
      const { bypassed: _was, ...playing } = record;
      const before = inputs.historyEntry();
      inputs.setEnhancement(clipId, wanted ? { ...playing, bypassed: true } : playing);
      const landed = await stepped(before, () => {
        const now = enhancementOf(current());
        return now?.path === record.path && (now.bypassed === true) === wanted;
      });
      return landed ? { ok: true, data: { bypassed: wanted } } : refuse('The audio bypass change was not committed.');
    }
    default:
      return refuse('Invalid workspace control request.');
  }
}
