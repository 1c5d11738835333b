// The main window's record flow: what to record (the picker), the capture access of the inputs it
// needs (the access card), and the hand-over: screen takes to the recorder bar window, camera takes
// to the camera dialog, sound takes to the recorder bar in its sound form (or, outside the desktop
// shell, to the in-page sound dialog). One flow per main window, kept in a small store.

import { useSyncExternalStore, type ComponentType } from 'react';
import { isDesktop } from '../../core';
import { allWindowLabels } from '../../core/window';
import type { RecordingMode } from '../../shell/slots';
import { type AccessState, recordingAccess, recordingStatus } from '../recorderCore';
import { loadRecorderPrefs, saveRecorderPrefsPatch } from '../recorderPrefs';
import { recorderText } from '../recorderText';
import { closeRecorderToolbar } from '../recorderWindowCommands';
import { writeToolbarRequest } from '../toolbarRequest';
import { discardPreparedVoiceover, openNativeVoiceover, prepareNativeVoiceover } from '../voiceover/nativeVoiceover';

export type FlowView = 'closed' | 'picker' | 'starting' | 'permissions' | 'camera' | 'audio';

export interface RecordFlowHandlers {
  openToolbar(): Promise<void>;
  onSaved(): void;
  onError(sentence: string): void;
}

export interface InputNeeds {
  microphone: boolean;
  camera: boolean;
}

export interface FlowAccess {
  microphone: AccessState | null;
  camera: AccessState | null;
}

export interface PermissionSetup {
  mode: RecordingMode;
  needs: InputNeeds;
  access: FlowAccess;
  error: string | null;
}

export interface RecordFlowState {
  view: FlowView;
  handlers: RecordFlowHandlers | null;
  mode: RecordingMode | null;
  setup: PermissionSetup | null;
  audioMic: boolean;
  /** Changes with every opening and step, so that a late answer of an older one does nothing. */
  seq: number;
}

/**
 * The flow's camera-only dialog and in-page sound dialog, filled by the parts that build them; each
 * closes the flow with onClose and tells of a saved take with onSaved.
 */
export interface FlowDialogProps {
  onClose(): void;
  onSaved(): void;
}
type LazyDialog = () => Promise<{ default: ComponentType<FlowDialogProps> }>;
export const recordFlowDialogs: { camera?: LazyDialog; audio?: LazyDialog } = {};

/** The flow's failure sentences, in the page's language. */
export const flowError = (key: 'recordingRunning' | 'accessCheckFailed' | 'toolbarOpenFailed' | 'audioOpenFailed' | 'flowFailed') =>
  recorderText(`flow.errors.${key}`);

export const RECORD_MODES: readonly RecordingMode[] = ['screen', 'screen-camera', 'camera', 'audio'];

let state: RecordFlowState = { view: 'closed', handlers: null, mode: null, setup: null, audioMic: true, seq: 0 };
const listeners = new Set<() => void>();

function set(next: Partial<RecordFlowState>): void {
  state = { ...state, ...next, seq: state.seq + 1 };
  for (const listener of listeners) listener();
}

export const recordFlowState = () => state;
export function subscribeRecordFlow(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
export const useRecordFlow = () => useSyncExternalStore(subscribeRecordFlow, recordFlowState);

/** The texts and dialogs of the flow, fetched ahead of use (on a record button's hover, and at each opening). */
export type FlowPreloader = () => Promise<unknown>;
let preloader: FlowPreloader = () => Promise.resolve();
export function setRecordFlowPreloader(load: FlowPreloader): void {
  preloader = load;
}
export const preloadRecordFlow = () => void preloader().catch(() => undefined);

export function openRecordFlow(handlers: RecordFlowHandlers, mode?: RecordingMode): void {
  if (state.view === 'camera' || state.view === 'audio') return;
  preloadRecordFlow();
  set({ view: mode ? 'starting' : 'picker', handlers, mode: mode ?? null, setup: null });
  if (mode) void openMode(mode);
}

export function openAudioRecordingFlow(onError: (sentence: string) => void): void {
  openRecordFlow({ openToolbar: () => Promise.resolve(), onSaved: () => undefined, onError }, 'audio');
}

export const closeRecordFlow = () => set({ view: 'closed', setup: null });

function fail(sentence: string): void {
  const handlers = state.handlers;
  closeRecordFlow();
  handlers?.onError(sentence);
}

/** The inputs a mode needs access to. */
export function inputNeeds(mode: RecordingMode): InputNeeds {
  const prefs = loadRecorderPrefs();
  const microphone = mode === 'audio' ? prefs.audioSource !== 'computer' : prefs.mic;
  return { microphone, camera: mode === 'camera' || mode === 'screen-camera' };
}

const usable = (access: AccessState | null) => access === 'allowed' || access === 'unmanaged';

/** Whether the access card must show: an asked input not allowed, or a failed check. */
export function needsAccessCard(needs: InputNeeds, access: FlowAccess | null): boolean {
  if (access === null) return true;
  return (needs.microphone && !usable(access.microphone)) || (needs.camera && !usable(access.camera));
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Closes the recorder bar window if it is open and waits (at most about 3 s) until it is gone. */
async function closeRecorderBarWindow(): Promise<void> {
  const open = async () => (await allWindowLabels().catch(() => [] as string[])).includes('recorder');
  if (!(await open())) return;
  await closeRecorderToolbar().catch(() => undefined);
  for (let waited = 0; waited < 3000; waited += 100) {
    if (!(await open())) return;
    await sleep(100);
  }
  await sleep(250);
}

/** Runs a mode's opening: checks, the access card when needed, then the next step. */
export async function openMode(mode: RecordingMode, access?: { granted: InputNeeds; keptCamera?: boolean }): Promise<void> {
  const seq = state.seq;
  const unchanged = () => state.seq === seq;
  try {
    if (mode === 'audio' && !isDesktop()) {
      set({ view: 'audio', audioMic: access?.granted.microphone ?? true });
      return;
    }
    if (!access) {
      const needs = inputNeeds(mode);
      const [running, checked] = await Promise.all([
        recordingStatus(),
        needs.microphone || needs.camera
          ? recordingAccess(needs.microphone, needs.camera, false).catch(() => null)
          : Promise.resolve({ microphone: null, camera: null }),
      ]);
      if (!unchanged()) return;
      if (running) return fail(flowError('recordingRunning'));
      const card = needsAccessCard(needs, checked);
      if (card || mode === 'camera' || mode === 'audio') await closeRecorderBarWindow();
      if (!unchanged()) return;
      if (card) {
        set({
          view: 'permissions',
          setup: { mode, needs, access: checked ?? { microphone: null, camera: null }, error: checked ? null : flowError('accessCheckFailed') },
        });
        return;
      }
    }
    await nextStep(mode, access?.granted.microphone ?? true, access?.keptCamera === true);
  } catch (error) {
    console.warn('[recording] the record flow failed', error);
    fail(flowError('flowFailed'));
  }
}

async function nextStep(mode: RecordingMode, micGranted: boolean, keptCamera: boolean): Promise<void> {
  const handlers = state.handlers;
  if (mode === 'screen' || mode === 'screen-camera') {
    closeRecordFlow();
    writeToolbarRequest({ camera: mode === 'screen-camera' || keptCamera });
    saveRecorderPrefsPatch({ captureMode: mode === 'screen-camera' ? 'both' : 'screen' });
    try {
      await handlers?.openToolbar();
    } catch {
      handlers?.onError(flowError('toolbarOpenFailed'));
    }
    return;
  }
  if (mode === 'camera') {
    set({ view: 'camera' });
    return;
  }
  await openAudioBar(micGranted);
}

/** The recorder bar in its sound form, for a take of the microphone and computer sound. */
async function openAudioBar(mic: boolean): Promise<void> {
  const seq = state.seq;
  const handlers = state.handlers;
  const prepared = await prepareNativeVoiceover(mic);
  if (state.seq !== seq) {
    await discardPreparedVoiceover(prepared);
    return;
  }
  closeRecordFlow();
  try {
    if (!(await openNativeVoiceover(mic))) handlers?.onError(flowError('recordingRunning'));
  } catch {
    handlers?.onError(flowError('audioOpenFailed'));
  }
}

/** Going on from the access card with what the user included and what the system granted. */
export function continueFromAccess(setup: PermissionSetup, included: InputNeeds, granted: FlowAccess): void {
  const micGranted = included.microphone && usable(granted.microphone);
  if (setup.needs.microphone && !micGranted) {
    saveRecorderPrefsPatch(setup.mode === 'audio' ? { audioSource: 'computer' } : { mic: false });
  }
  const cameraLeftOut = setup.mode === 'screen-camera' && !included.camera;
  const mode: RecordingMode = cameraLeftOut ? 'screen' : setup.mode;
  set({ view: 'starting', mode });
  void openMode(mode, { granted: { microphone: micGranted, camera: included.camera }, keptCamera: cameraLeftOut });
}

/** Back from the access card to the picker, keeping the mode. */
export const backToPicker = () => set({ view: 'picker', mode: state.setup?.mode ?? state.mode, setup: null });

export const updatePermissionSetup = (setup: PermissionSetup) => set({ setup });

/** The picker's confirmed mode. */
export function confirmMode(mode: RecordingMode): void {
  set({ view: 'starting', mode });
  void openMode(mode);
}
