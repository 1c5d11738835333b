// The model of a take as the recorder pages run it: the phases from setup through the countdown to
// the running take and its end, what each recording event does to them, and the small mappings
// the recorder bar and the quick-record dialogs share (usage modes, the sound-only file type, the
// device a choice falls back to, what keeps a sound take from starting, which blocked input to
// name). No React and no core calls here; the hooks beside it drive this model.

import type { AccessState, RecorderLevels, RecordingUsageMode } from './recorderCore';
import { type CaptureMode, countdownSeconds } from './recorderPrefs';
import { type RecordingFormat, recordingExtension } from './recordingArgs';

export type TakePhase =
  | { kind: 'setup' }
  | { kind: 'countdown'; n: number }
  | { kind: 'starting' }
  | { kind: 'recording' }
  | { kind: 'stopping'; discard: boolean };

export const SETUP: TakePhase = { kind: 'setup' };

/** The take a page runs: its phase, whether the page owns the running take, and what it shows. */
export interface TakeState {
  phase: TakePhase;
  /** This page started the running take; events of takes started elsewhere only bring levels. */
  owned: boolean;
  /** The page opened on a take another page runs; its end brings the page back to setup. */
  elsewhere: boolean;
  elapsedSec: number;
  levels: RecorderLevels | null;
  error: string | null;
  warning: string | null;
}

export const INITIAL_TAKE: TakeState = { phase: SETUP, owned: false, elsewhere: false, elapsedSec: 0, levels: null, error: null, warning: null };

export type TakeAction =
  /** A take runs already when the page opens (started by another page): nothing to own. */
  | { type: 'running-elsewhere' }
  | { type: 'countdown'; n: number }
  | { type: 'cancel-countdown' }
  | { type: 'starting' }
  | { type: 'start-failed'; message: string }
  | { type: 'started' }
  | { type: 'progress'; elapsedSec: number }
  | { type: 'levels'; levels: RecorderLevels }
  | { type: 'warning'; message: string }
  | { type: 'finished' }
  | { type: 'failed'; message: string }
  | { type: 'stopping'; discard: boolean }
  | { type: 'stop-failed'; message: string }
  /** A discard the core confirmed: the take is gone without a "recording-finished". */
  | { type: 'discarded' }
  | { type: 'show-error'; message: string | null };

const ended = (state: TakeState, error: string | null): TakeState => ({
  ...state,
  phase: SETUP,
  owned: false,
  elsewhere: false,
  levels: null,
  error,
});

/** The next state after `action`; events of a take the page does not own change only the levels. */
export function takeReducer(state: TakeState, action: TakeAction): TakeState {
  switch (action.type) {
    case 'running-elsewhere':
      return state.owned ? state : { ...state, phase: { kind: 'recording' }, elsewhere: true };
    case 'countdown':
      return state.phase.kind === 'setup' || state.phase.kind === 'countdown'
        ? { ...state, phase: { kind: 'countdown', n: action.n } }
        : state;
    case 'cancel-countdown':
      return state.phase.kind === 'countdown' ? { ...state, phase: SETUP } : state;
    case 'starting':
      return { ...state, phase: { kind: 'starting' }, owned: true, elsewhere: false, elapsedSec: 0, error: null, warning: null };
    case 'start-failed':
      return ended(state, action.message);
    case 'started':
      return state.owned ? { ...state, phase: { kind: 'recording' } } : state;
    case 'progress':
      return state.owned ? { ...state, elapsedSec: action.elapsedSec } : state;
    case 'levels': {
      const { desktop, mic } = action.levels;
      if (state.levels && state.levels.desktop === desktop && state.levels.mic === mic) return state;
      return { ...state, levels: { desktop, mic } };
    }
    case 'warning':
      // Each input that stops says so; a second one must not hide the first (a lost microphone
      // behind lost computer sound).
      if (!state.owned || state.warning?.split('\n').includes(action.message)) return state;
      return { ...state, warning: state.warning ? `${state.warning}\n${action.message}` : action.message };
    case 'finished':
      return state.owned || state.elsewhere ? ended(state, null) : state;
    case 'failed':
      if (state.elsewhere) return ended(state, null);
      return state.owned ? ended(state, action.message) : state;
    case 'stopping':
      return { ...state, phase: { kind: 'stopping', discard: action.discard } };
    case 'stop-failed':
      // A kept take that failed is reported twice: by "recording-failed" and by the stop's own
      // answer. When the event came first the take is over, and the answer must not bring back a
      // recording phase that no take stands behind (its Stop would find nothing to stop).
      return state.owned ? { ...state, phase: { kind: 'recording' }, error: action.message } : { ...state, error: action.message };
    case 'discarded':
      return ended(state, null);
    case 'show-error':
      return { ...state, error: action.message };
  }
}

/** The counts a countdown shows, from the first to the last before the take starts ([] for none). */
export function countdownSteps(seconds: unknown): number[] {
  const total = countdownSeconds(seconds);
  return Array.from({ length: total }, (_, i) => total - i);
}

// ---- mappings -----------------------------------------------------------------------------------

/** The usage mode of a recorder bar take, by its capture mode. */
export function captureUsageMode(mode: CaptureMode, voiceover = false): RecordingUsageMode {
  if (mode === 'none') return voiceover ? 'voiceover' : 'audio';
  if (mode === 'webcam') return 'camera';
  if (mode === 'both') return 'screen_camera';
  return 'screen';
}

export type QuickTakeKind = 'camera' | 'audio';

/** The usage mode of a take of the quick-record dialogs. */
export function engineUsageMode(kind: QuickTakeKind, voiceover = false): RecordingUsageMode {
  if (kind === 'camera') return 'camera';
  return voiceover ? 'voiceover' : 'audio';
}

/** The file type of a sound-only take in the container of the settings. */
export const audioExtension = (format: RecordingFormat) => recordingExtension(format, true);

export interface DeviceEntry {
  id: string;
  name: string;
  isDefault: boolean;
}

/** The chosen device when it is listed, else the default one, else the first. */
export function chooseDevice<T extends DeviceEntry>(list: readonly T[], chosenId: string | null): T | undefined {
  return list.find((d) => d.id === chosenId) ?? list.find((d) => d.isDefault) ?? list[0];
}

export type SourceProblem = 'noMicrophone' | 'computerAudioUnavailable';

/** What keeps a sound take from recording its sources, or null when nothing does. */
export function audioSourceProblem(options: {
  mic: boolean;
  desktop: boolean;
  micCount: number;
  outputReady: boolean;
}): SourceProblem | null {
  if (options.mic && options.micCount === 0) return 'noMicrophone';
  if (options.desktop && !options.outputReady) return 'computerAudioUnavailable';
  return null;
}

export const MICROPHONE_BLOCKED = 'Windows is blocking Lumenquill from using your microphone.';
export const CAMERA_BLOCKED = 'Windows is blocking Lumenquill from using your camera.';

const refused = (state: AccessState | null | undefined) => state === 'blocked' || state === 'systemBlocked';

/** The input whose access the system refuses, the microphone first; null when none is refused. */
export function refusedInput(
  access: { microphone: AccessState | null; camera: AccessState | null },
  wanted: { microphone: boolean; camera: boolean },
): 'microphone' | 'camera' | null {
  if (wanted.microphone && refused(access.microphone)) return 'microphone';
  if (wanted.camera && refused(access.camera)) return 'camera';
  return null;
}

export const blockedSentence = (input: 'microphone' | 'camera') => (input === 'microphone' ? MICROPHONE_BLOCKED : CAMERA_BLOCKED);
