// The editor's background-removal jobs by clip: they run on while the user edits other clips, so
// they live beside the page rather than in the section. The editor keeps `host` current with its
// clips and the setter a finished cut-out is stored with; the section reads the state.

import { ffmpegRunner } from '../../media/ffmpegRunner';
import { mediaJobs, threadLimitedRunner } from '../../media/scheduler';
import type { ProjectClip } from '../../project/model/clips';
import type { BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import {
  backgroundModelStatus,
  backgroundRemovalAvailable,
  CutoutFailure,
  discardCutout,
  downloadBackgroundModel,
  removeClipBackground,
  showsVideo,
  type StageDisplay,
} from './cutout';

export interface BackgroundJobsState {
  jobs: Record<string, { stage: string; display?: StageDisplay }>;
  errors: Record<string, string>;
  errorCodes: Record<string, string>;
  modelBytes: number | null;
  modelStatus: 'checking' | 'ready' | 'missing' | 'unknown';
}

export interface BackgroundJobsHost {
  inDesktopApp: boolean;
  clips: () => readonly ProjectClip[];
  setBackground?: (clipIds: readonly string[], record: BackgroundRemoval) => void;
  /** Resolves when the result may land: no assistant command is being carried out. */
  assistantIdle?: () => Promise<void>;
  notify: (text: string, tone: 'success' | 'info' | 'error') => void;
}

export class BackgroundJobs {
  state: BackgroundJobsState = { jobs: {}, errors: {}, errorCodes: {}, modelBytes: null, modelStatus: 'checking' };
  readonly #handles = new Map<string, AbortController>();
  readonly #listeners = new Set<() => void>();

  constructor(private readonly host: BackgroundJobsHost) {
    if (!host.inDesktopApp) this.#set({ modelStatus: 'unknown' });
    else void this.#checkModel().catch(() => undefined);
  }

  subscribe = (listener: () => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };
  snapshot = () => this.state;

  #set(patch: Partial<BackgroundJobsState>) {
    this.state = { ...this.state, ...patch };
    for (const listener of this.#listeners) listener();
  }
  #setEntry<K extends 'jobs' | 'errors' | 'errorCodes'>(key: K, clipId: string, value: BackgroundJobsState[K][string] | undefined) {
    const map = this.state[key] as Record<string, unknown>;
    if (value === undefined ? !(clipId in map) : JSON.stringify(map[clipId]) === JSON.stringify(value)) return;
    const next = { ...map };
    if (value === undefined) delete next[clipId];
    else next[clipId] = value;
    this.#set({ [key]: next } as Partial<BackgroundJobsState>);
  }

  async #checkModel() {
    try {
      const status = await backgroundModelStatus();
      this.#set(status.ready ? { modelStatus: 'ready', modelBytes: null } : { modelStatus: 'missing', modelBytes: status.bytes });
    } catch (error) {
      console.warn('[background-removal] model status failed', error);
      this.#set({ modelStatus: 'unknown' });
      throw error;
    }
  }

  start(clip: ProjectClip, source: ProjectSource | undefined) {
    if (this.#handles.has(clip.id)) return;
    const handle = new AbortController();
    this.#handles.set(clip.id, handle);
    const current = () => !handle.signal.aborted && this.#handles.get(clip.id) === handle;
    const stage = (text: string, display: StageDisplay) => current() && this.#setEntry('jobs', clip.id, { stage: text, display });
    this.#setEntry('errors', clip.id, undefined);
    this.#setEntry('errorCodes', clip.id, undefined);
    stage('Waiting to remove background…', { code: 'waitingToRemoveBackground' });
    void this.#run(clip, source, handle, current, stage).finally(() => {
      if (this.#handles.get(clip.id) === handle) {
        this.#handles.delete(clip.id);
        this.#setEntry('jobs', clip.id, undefined);
      }
    });
  }

  async #run(clip: ProjectClip, source: ProjectSource | undefined, handle: AbortController, current: () => boolean, stage: (text: string, display: StageDisplay) => void) {
    try {
      if (!this.host.inDesktopApp || !(await backgroundRemovalAvailable())) throw new Error('Background removal is not available in this app build.');
      if (!source || !showsVideo(clip, source) || clip.text !== undefined || clip.effect !== undefined) throw new Error('Background removal requires a visible video clip.');
      if (this.state.modelStatus === 'checking' || this.state.modelStatus === 'unknown') {
        await this.#checkModel().catch(() => {
          throw new Error('The background-removal model readiness could not be checked.');
        });
      }
      if (this.state.modelStatus === 'missing' || this.state.modelBytes !== null) {
        stage('Downloading the background removal model… 0%', { code: 'downloadingBackgroundModel', percent: 0 });
        await downloadBackgroundModel({
          signal: handle.signal,
          onProgress: (f) => stage(`Downloading the background removal model… ${Math.round(f * 100)}%`, { code: 'downloadingBackgroundModel', percent: Math.round(f * 100) }),
        });
        this.#set({ modelBytes: null, modelStatus: 'ready' });
        stage('Waiting to remove background…', { code: 'waitingToRemoveBackground' });
      }
      const runner = threadLimitedRunner(await ffmpegRunner());
      const record = await mediaJobs.runScheduled(handle.signal, () => removeClipBackground(clip, source, { runner, signal: handle.signal, onStage: stage }), { priority: 'interactive' });
      await this.host.assistantIdle?.();
      const now = this.host.clips().find((c) => c.id === clip.id);
      if (!current() || !now || now.sourceId !== clip.sourceId || !this.host.setBackground) {
        await discardCutout(runner, record);
        if (current()) this.host.notify('The clip was removed before its background was. Nothing was changed.', 'info');
        return;
      }
      this.host.setBackground([clip.id], record);
      this.host.notify('Background removed.', 'success');
    } catch (error) {
      if (!current()) return;
      const text = error instanceof Error ? error.message : 'Background removal failed.';
      this.#setEntry('errors', clip.id, text);
      this.#setEntry('errorCodes', clip.id, error instanceof CutoutFailure ? error.code : undefined);
      this.host.notify(`Background removal failed: ${text}`, 'error');
    }
  }

  cancel(clipId: string) {
    this.#handles.get(clipId)?.abort();
    this.#handles.delete(clipId);
    this.#setEntry('jobs', clipId, undefined);
  }

  /** The editor closes: every job stops. */
  dispose() {
    for (const handle of this.#handles.values()) handle.abort();
    this.#handles.clear();
  }
}
