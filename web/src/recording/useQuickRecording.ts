// The quick recording engine of the main window's record dialogs (the camera dialog and the audio
// dialog): live levels before a take, the access check and countdown behind Record, the take
// started through the core with its clock-named file, and stop, discard and close.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { stopRecording, startRecording } from './recorderCore';
import { type CaptureRequest, prepareRecording } from './recorderInputs';
import type { RecorderPrefs } from './recorderPrefs';
import { recorderText } from './recorderText';
import type { CameraSource } from './recordingArgs';
import { buildTakeRequest, defaultRecordingFolder, takeForms } from './recordingTake';
import { checkTakeAccess } from './recordingAccessCheck';
import { type QuickTakeKind, type SourceProblem, type TakePhase, audioSourceProblem, chooseDevice, engineUsageMode } from './quickRecording';
import type { RecordingDevices } from './useRecordingDevices';
import { useLevelMonitor } from './useLevelMonitor';
import { useTakeMachine } from './useTakeMachine';

export interface QuickRecordingInputs {
  kind: QuickTakeKind;
  prefs: RecorderPrefs;
  devices: RecordingDevices;
  /** Computer sound is wanted and can be had (sound takes only). */
  desktopAudio: boolean;
  /** The camera take's source with its ready encoder; absent while the camera or encoder is not ready. */
  cameraSource?: Omit<CameraSource, 'liveInput'>;
  /** The running camera session's request, whose pictures the core feeds to the encoder. */
  liveCamera?: CaptureRequest | null;
  /** Seconds of countdown; the settings' audio countdown for sound takes, else 3. */
  countdownSeconds?: number;
  /** Lets go of the dialog's own camera preview so that the encoder can open the camera. */
  releaseCameraPreview?: () => Promise<void>;
  onFinished?(path: string): void;
  /** Given: the take is a voiceover, told its file before it starts. */
  onPrepared?(path: string): void;
  onStarted?(): void;
  onEnded?(kept: boolean): void;
}

export interface QuickRecording {
  phase: TakePhase;
  elapsedSec: number;
  levels: { desktop: number | null; mic: number | null } | null;
  error: string | null;
  warning: string | null;
  sourceProblem: SourceProblem | null;
  canRecord: boolean;
  record(): void;
  cancelCountdown(): void;
  stop(): void;
  discard(): void;
  /** Clears the shown error (the access recheck found nothing blocked). */
  clearError(): void;
}


const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useQuickRecording(inputs: QuickRecordingInputs): QuickRecording {
  const latest = useRef(inputs);
  latest.current = inputs;
  const machine = useTakeMachine({
    onStarted: () => latest.current.onStarted?.(),
    onEnded: (kept) => latest.current.onEnded?.(kept),
    onFinished: ({ path }) => latest.current.onFinished?.(path),
  });
  const { state, dispatch, own, release, owned, startCountdown, cancelCountdown } = machine;
  const [checking, setChecking] = useState(false);
  const { prefs, devices, kind } = inputs;
  const voiceover = inputs.onPrepared !== undefined;
  const desktopUsed = kind === 'audio' && inputs.desktopAudio;
  const mic = chooseDevice(devices.mics, prefs.micDeviceId);
  const output = chooseDevice(devices.outputs, prefs.desktopDeviceId);

  useEffect(() => {
    if (devices.runningAtOpen) dispatch({ type: 'running-elsewhere' });
  }, [devices.runningAtOpen, dispatch]);

  // Live levels before the take, once the inputs have settled.
  useLevelMonitor(state.phase.kind === 'setup' || state.phase.kind === 'countdown', {
    mic: prefs.mic,
    desktop: desktopUsed,
    micDeviceId: mic?.id ?? null,
    desktopDeviceId: output?.id ?? null,
  });

  const sourceProblem =
    kind === 'audio'
      ? audioSourceProblem({
          mic: prefs.mic,
          desktop: inputs.desktopAudio,
          micCount: devices.mics.length,
          outputReady: devices.outputReady,
        })
      : null;
  const canRecord =
    kind === 'audio' ? (prefs.mic || desktopUsed) && sourceProblem === null : inputs.cameraSource !== undefined;

  const start = useCallback(async () => {
    const now = latest.current;
    own();
    try {
      const live = now.kind === 'camera' && now.liveCamera ? now.liveCamera : null;
      const desktop = now.kind === 'audio' && now.desktopAudio;
      const prepared = await prepareRecording({
        desktop,
        mic: now.prefs.mic,
        ...(now.kind === 'camera' ? (live ? { cameraInput: live, cameraPreview: false } : { cameraPreview: true }) : {}),
      });
      if (live && !prepared.cameraInput) throw new Error(recorderText('take.liveCameraNotPrepared'));
      const defaultFolder = now.devices.defaultFolder ?? (await defaultRecordingFolder());
      let take;
      if (now.kind === 'camera') {
        if (!now.cameraSource) throw new Error(recorderText('take.cameraNotReady'));
        if (!live) await now.releaseCameraPreview?.();
        take = { kind: 'camera' as const, source: live ? { ...now.cameraSource, liveInput: prepared.cameraInput! } : now.cameraSource };
      } else {
        take = { kind: 'audio' as const, voiceover: now.onPrepared !== undefined };
      }
      const request = await buildTakeRequest({
        take,
        prefs: now.prefs,
        prepared,
        defaultFolder,
        forms: await takeForms(),
        usageMode: engineUsageMode(now.kind, now.onPrepared !== undefined),
      });
      now.onPrepared?.(request.outputPath);
      await startRecording(request);
    } catch (error) {
      release();
      latest.current.onEnded?.(false);
      dispatch({ type: 'start-failed', message: textOf(error) });
    }
  }, [own, release, dispatch]);

  const record = useCallback(() => {
    const now = latest.current;
    if (!canRecord || state.phase.kind !== 'setup' || checking) return;
    setChecking(true);
    const mode = engineUsageMode(now.kind, now.onPrepared !== undefined);
    void checkTakeAccess({ microphone: now.prefs.mic, camera: now.kind === 'camera' }, mode)
      .then((verdict) => {
        if (!verdict.ok) {
          dispatch({ type: 'show-error', message: verdict.error });
          return;
        }
        dispatch({ type: 'show-error', message: null });
        const seconds = now.countdownSeconds ?? (now.kind === 'audio' ? now.prefs.audioCountdownSeconds : 3);
        startCountdown(() => void start(), seconds);
      })
      .finally(() => setChecking(false));
  }, [canRecord, state.phase.kind, checking, dispatch, startCountdown, start]);

  const stop = useCallback(() => {
    latest.current.onEnded?.(true);
    dispatch({ type: 'stopping', discard: false });
    stopRecording(false).catch((error: unknown) => dispatch({ type: 'stop-failed', message: textOf(error) }));
  }, [dispatch]);

  const discard = useCallback(() => {
    latest.current.onEnded?.(true);
    dispatch({ type: 'stopping', discard: true });
    stopRecording(true).then(
      (discarded) => {
        if (!discarded) return;
        release();
        latest.current.onEnded?.(false);
        dispatch({ type: 'discarded' });
      },
      (error: unknown) => dispatch({ type: 'stop-failed', message: textOf(error) }),
    );
  }, [dispatch, release]);

  // Closing the dialog in the middle of its take keeps the file.
  useEffect(
    () => () => {
      if (!owned()) return;
      latest.current.onEnded?.(true);
      void stopRecording(false).catch(() => undefined);
    },
    [owned],
  );

  const clearError = useCallback(() => dispatch({ type: 'show-error', message: null }), [dispatch]);

  return useMemo(
    () => ({
      phase: state.phase,
      elapsedSec: state.elapsedSec,
      levels: state.levels,
      error: state.error ?? devices.loadError,
      warning: state.warning,
      sourceProblem,
      canRecord,
      record,
      cancelCountdown,
      stop,
      discard,
      clearError,
    }),
    [state, devices.loadError, sourceProblem, canRecord, record, cancelCountdown, stop, discard, clearError],
  );
}
