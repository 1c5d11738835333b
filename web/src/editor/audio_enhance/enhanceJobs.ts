// The editor's speech-enhancement jobs by clip. They belong to the open editor, not to the
// inspector, so that a run started from the inspector or by an assistant goes on while the user
// looks at another clip or folds the inspector away. A result lands only on the clip record and
// source it was made from, as one step of the history; anything else discards its files.

import { ffmpegRunner, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import { mediaJobs, threadLimitedRunner } from '../../media/scheduler';
import type { ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { discardEnhancement, enhanceClipSpeech, type EnhanceStage } from './speechEnhance';

export interface EnhanceJobStatus {
  status: 'running' | 'complete' | 'cancelled' | 'failed';
  stage?: string;
  percent?: number;
  error?: string;
  /** The stage's code, which the interface translates. */
  code?: EnhanceStage;
}

/** How a run ended, for the one who started it: changed means the clip moved on meanwhile. */
export type EnhanceOutcome = 'complete' | 'changed' | 'aborted' | 'failed';

export interface EnhanceJobsHost {
  inDesktopApp: boolean;
  clips: () => readonly ProjectClip[];
  sources: () => readonly ProjectSource[];
  /** Whether the clip's sound may be changed now (the editor is not busy). */
  editsAvailable: () => boolean;
  setEnhancement: (clipId: string, record: AudioEnhancement) => void;
  /** The history's current entry: a step moves it. */
  historyEntry: () => unknown;
  /** Resolves when the result may land: no assistant command is being carried out. */
  assistantIdle?: () => Promise<void>;
  runner?: () => Promise<FfmpegRunner>;
  enhance?: typeof enhanceClipSpeech;
}

export type EnhanceStart = { refused: string } | { strength: number; finished: Promise<EnhanceOutcome> };

const HISTORY_LIMIT_MS = 5_000;
const POLL_MS = 25;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export const hasEnhanceableSound = (clip: ProjectClip, source: ProjectSource) =>
  source.info.hasAudio !== false && clip.audioEnabled !== false && clip.text === undefined && clip.effect === undefined;

export const enhancementOf = (clip: ProjectClip | undefined) => clip?.audioEnhancement as AudioEnhancement | undefined;

export class AudioEnhanceJobs {
  state: Readonly<Record<string, EnhanceJobStatus>> = {};
  readonly #handles = new Map<string, AbortController>();
  readonly #listeners = new Set<() => void>();

  constructor(private readonly host: EnhanceJobsHost) {}

  subscribe = (listener: () => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };
  snapshot = () => this.state;

  #set(clipId: string, status: EnhanceJobStatus) {
    this.state = { ...this.state, [clipId]: status };
    for (const listener of this.#listeners) listener();
  }

  running = (clipId: string) => this.#handles.has(clipId);

  #find(clipId: string) {
    const clip = this.host.clips().find((c) => c.id === clipId);
    const source = clip && this.host.sources().find((s) => s.id === clip.sourceId);
    return { clip, source };
  }

  /** Starts a run for the clip at the strength given, else the one of its current result, else 100. */
  start(clipId: string, strength?: number, adjusting = false): EnhanceStart {
    const { clip, source } = this.#find(clipId);
    if (!clip || !source) return { refused: 'Clip or source was not found.' };
    if (!hasEnhanceableSound(clip, source)) return { refused: 'AI Audio Enhancer requires a clip with source audio.' };
    if (!this.host.inDesktopApp) return { refused: 'AI Audio Enhancer requires the desktop app.' };
    if (this.#handles.has(clipId)) return { refused: 'Audio enhancement is already running for this clip.' };
    if (!this.host.editsAvailable()) return { refused: 'Audio edits are unavailable while the workspace is busy.' };
    const reuse = enhancementOf(clip);
    const chosen = strength ?? reuse?.strength ?? 100;
    const handle = new AbortController();
    this.#handles.set(clipId, handle);
    this.#set(clipId, { status: 'running', stage: 'Waiting to enhance audio', code: adjusting ? 'waitingToAdjust' : 'waitingToEnhance' });
    const finished = this.#run(clip, source, chosen, reuse, handle).finally(() => {
      if (this.#handles.get(clipId) === handle) this.#handles.delete(clipId);
    });
    return { strength: chosen, finished };
  }

  async #run(clip: ProjectClip, source: ProjectSource, strength: number, reuse: AudioEnhancement | undefined, handle: AbortController): Promise<EnhanceOutcome> {
    const current = () => !handle.signal.aborted && this.#handles.get(clip.id) === handle;
    const end = (status: EnhanceJobStatus) => {
      if (this.#handles.get(clip.id) === handle) this.#set(clip.id, status);
    };
    let runner: FfmpegRunner | undefined;
    let made: AudioEnhancement | undefined;
    const discard = async () => {
      if (!runner || !made) return;
      try {
        await discardEnhancement(runner, made, reuse);
      } catch {
        console.warn('[audio-enhancement] could not discard an uncommitted result');
      }
    };
    try {
      runner = threadLimitedRunner(await (this.host.runner ?? ffmpegRunner)());
      const ffmpeg = runner;
      made = await mediaJobs.runScheduled(
        handle.signal,
        () =>
          (this.host.enhance ?? enhanceClipSpeech)(clip, source, {
            signal: handle.signal,
            runner: ffmpeg,
            strength,
            reuse,
            onStage: (text, display) => current() && this.#set(clip.id, { status: 'running', stage: text, code: display.code, ...(display.percent !== undefined ? { percent: display.percent } : {}) }),
          }),
        { priority: 'interactive' },
      );
      await this.host.assistantIdle?.();
      const now = this.#find(clip.id);
      if (!current() || !now.clip || !now.source || now.clip.sourceId !== clip.sourceId || now.source.sourcePath !== source.sourcePath || now.clip.audioEnhancement !== clip.audioEnhancement) {
        await discard();
        end({ status: 'cancelled' });
        return handle.signal.aborted ? 'aborted' : 'changed';
      }
      if (!this.host.editsAvailable()) {
        await discard();
        end({ status: 'failed', error: 'Audio edits became unavailable before the result could be saved.' });
        return 'failed';
      }
      const before = this.host.historyEntry();
      this.host.setEnhancement(clip.id, made);
      for (let waited = 0; waited < HISTORY_LIMIT_MS && this.host.historyEntry() === before; waited += POLL_MS) await sleep(POLL_MS);
      if (this.host.historyEntry() === before) {
        await discard();
        end({ status: 'failed', error: 'The enhanced audio was not saved to project history.' });
        return 'failed';
      }
      if (enhancementOf(this.#find(clip.id).clip)?.path !== made.path) {
        await discard();
        end({ status: 'failed', error: 'The enhanced audio result was not committed to the clip.' });
        return 'failed';
      }
      end({ status: 'complete', stage: 'Audio enhancement complete' });
      return 'complete';
    } catch (error) {
      await discard();
      if (handle.signal.aborted || isAbortError(error)) {
        end({ status: 'cancelled' });
        return 'aborted';
      }
      console.warn('[audio] Enhancement failed:', error instanceof Error ? error.message : String(error));
      end({ status: 'failed', error: error instanceof Error ? error.message : String(error) });
      return 'failed';
    }
  }

  /** Aborts the clip's run; whether one was running. */
  cancel(clipId: string): boolean {
    const handle = this.#handles.get(clipId);
    if (!handle) return false;
    handle.abort();
    this.#handles.delete(clipId);
    this.#set(clipId, { status: 'cancelled' });
    return true;
  }

  /** The editor closes: every run stops. */
  dispose() {
    for (const handle of this.#handles.values()) handle.abort();
    this.#handles.clear();
  }
}
