// The recorder bar, the page of the floating "recorder" window: what to record (the screen of a
// chosen display, the camera, both into two files, or sound only), the microphone and computer
// sound, the camera with its card over the screen, Record with its countdown,
// the running take with its time, Stop and Discard, drawing on the screen, the settings card, and
// the window's own fitting, dragging and closing.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { listen } from '../../core';
import { startDragging } from '../../core/window';
import { encoderLabel } from '../encoderChoice';
import { captureUsageMode, chooseDevice } from '../quickRecording';
import { startDualRecording } from '../cameraCore';
import { listenRecorder, recordingAccess, startRecording, stopRecording, type RecordingFinished } from '../recorderCore';
import { prepareDualRecording, prepareRecording, setRecorderShortcuts } from '../recorderInputs';
import {
  addRecordingLogEntry,
  captureModeFlags,
  captureModeOf,
  hotkeyText,
  recordingLogStore,
  recorderToolbarMinimalStore,
  useRecorderPrefs,
  type RecorderPrefs,
} from '../recorderPrefs';
import {
  closeRecorderToolbar,
  fitRecorderBar,
  showRecordingCountdown,
} from '../recorderWindowCommands';
import { cameraTakeSize, scaledSize, type RecordingPipeline } from '../recordingArgs';
import { buildDualTakeRequest, buildTakeRequest, defaultRecordingFolder, recordingPlatform, screenSourceOf, takeForms } from '../recordingTake';
import { checkTakeAccess, useAccessErrorRecheck } from '../recordingAccessCheck';
import { ChoiceField, ComputerSoundChoice, MicrophoneChoice, RecordActions } from '../RecordDialogPieces';
import { takeToolbarRequest, type RecorderToolbarRequest } from '../toolbarRequest';
import { screenBorderAccess } from '../recorderCore';
import { useEncoderCheck } from '../useEncoderCheck';
import { useLevelMonitor } from '../useLevelMonitor';
import { useRecordingDevices } from '../useRecordingDevices';
import { useTakeMachine } from '../useTakeMachine';
import { cameraBaseOf } from '../camera/cameraBase';
import { cameraSourceOf, isCameraPreviewAction, useBarCamera, useCameraCardControls } from './useBarCamera';
import { useBarDrawing } from './useBarDrawing';
import { DrawPalette } from './DrawPalette';
import { useRecorderAgent } from './recorderAgent';
import { useDisplayMark } from './useDisplayMark';
import { useEditorVisibility, type EditorVisibility } from './useEditorVisibility';
import { useSettingsCard, type SettingsCardAction } from './useSettingsCard';
import { useVoiceoverTake, type VoiceoverTake } from './useVoiceoverTake';
import './recorderBar.css';

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const two = (n: number) => String(n).padStart(2, '0');
/** Elapsed time as M:SS, or H:MM:SS from an hour on. */
export const elapsedText = (seconds: number) => {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
};

let countdownChain: Promise<unknown> = Promise.resolve();
/** The countdown window follows the phase; each call waits for the one before it. */
function showCountdown(n: number | null): void {
  countdownChain = countdownChain
    .catch(() => undefined)
    .then(() => showRecordingCountdown(n))
    .catch((error: unknown) => console.warn('[recorder] could not show the countdown', error));
}

/**
 * What the bar records: the screen (with the camera card in its picture, or with the camera into a
 * file of its own, as the settings say, when the camera is on), the camera alone, or sound only (a
 * capture mode of "none" or an audio request).
 */
type BarMode = 'screen' | 'camera' | 'audio';

interface TakeInfo {
  mode: BarMode;
  dual: boolean;
  pipeline?: RecordingPipeline;
  width: number;
  height: number;
}

export default function RecorderBar() {
  const { t } = useTranslation('recorder');
  const [prefs, setPrefs] = useRecorderPrefs();
  const devices = useRecordingDevices();
  const [request, setRequest] = useState<RecorderToolbarRequest | null>(null);
  // The bar has been on screen: a window preloaded out of sight leaves the editor alone.
  const [shown, setShown] = useState(false);
  const [saved, setSaved] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [laidOut, setLaidOut] = useState(false);
  // A screen-and-camera take runs: its camera encoder holds the camera, and the card shows its preview.
  const [dualTake, setDualTake] = useState(false);
  const take = useRef<TakeInfo | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  // The voiceover side of a sound take, known once the inputs are; the take's events reach it here.
  const voiceoverRef = useRef<VoiceoverTake | null>(null);
  const visibilityRef = useRef<EditorVisibility | null>(null);

  const endTake = useCallback(() => {
    take.current = null;
    setDualTake(false);
  }, []);

  const machine = useTakeMachine({
    onStarted: () => voiceoverRef.current?.started(),
    onEnded: (kept) => voiceoverRef.current?.ended(kept),
    onFinished: (finished: RecordingFinished) => {
      const info = take.current;
      endTake();
      if (info && info.mode !== 'audio') visibilityRef.current?.shownByTake();
      setSaved(finished.path);
      if (info && info.mode !== 'audio' && info.pipeline && finished.stats.frames >= 1) {
        addRecordingLogEntry({
          at: Date.now(),
          frames: finished.stats.frames,
          missedFrames: finished.stats.missedFrames ?? null,
          fps: prefs.fps,
          width: info.width,
          height: info.height,
          encoder: encoderLabel(info.pipeline),
        });
      }
    },
    onFailed: () => endTake(),
  });
  const { state, dispatch, own, release, owned, startCountdown, cancelCountdown } = machine;
  const phase = state.phase;
  const setup = phase.kind === 'setup';

  // Start-up work when the window is shown: the request the main window left (a bar shown again
  // without a new one keeps its form), and a running take.
  useEffect(() => {
    const startUp = () => {
      const fresh = takeToolbarRequest();
      setRequest((current) => fresh ?? current);
      setShown(true);
    };
    const stop = listen('recorder-shown', startUp);
    if (document.visibilityState === 'visible') startUp();
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, []);
  useEffect(() => {
    if (devices.runningAtOpen) dispatch({ type: 'running-elsewhere' });
  }, [devices.runningAtOpen, dispatch]);
  // The countdown window is hidden at start and in every phase but the countdown.
  const countdownN = phase.kind === 'countdown' ? phase.n : null;
  useEffect(() => showCountdown(countdownN), [countdownN]);

  const flags = captureModeFlags(prefs.captureMode);
  // The main window's request says whether the bar offers its camera; without one it does.
  const cameraOffered = request ? request.camera && !request.audio : true;
  const cameraOn = cameraOffered && flags.camera;
  const mode: BarMode = request?.audio ? 'audio' : flags.screen ? 'screen' : cameraOn ? 'camera' : 'audio';
  const withCamera = mode !== 'audio' && cameraOn;
  // The camera into a file of its own beside the screen's; otherwise the card on the screen is the
  // camera in the screen take.
  const cameraFile = mode === 'screen' && withCamera && prefs.cameraOutput === 'separate';
  const audioSources = useMemo(() => {
    if (mode !== 'audio') return { mic: prefs.mic, desktop: prefs.desktopAudio };
    const source = prefs.audioSource;
    return {
      mic: (source === 'microphone' || source === 'both') && (request?.audio ? request.mic : prefs.mic),
      desktop: source === 'computer' || source === 'both',
    };
  }, [mode, prefs.mic, prefs.desktopAudio, prefs.audioSource, request]);
  const mic = audioSources.mic && devices.mics.length > 0;
  const desktop = audioSources.desktop && devices.outputReady;
  const voiceover = useVoiceoverTake(request, prefs, desktop);
  voiceoverRef.current = voiceover;
  const visibility = useEditorVisibility({
    on: prefs.hideAppWhileRecording,
    video: shown && mode !== 'audio',
    setup,
    setOn: (on) => setPrefs({ hideAppWhileRecording: on }),
  });
  visibilityRef.current = visibility;

  const display = devices.displays.find((d) => d.hmonitor === prefs.display) ?? devices.displays.find((d) => d.primary) ?? devices.displays[0];
  const platform = recordingPlatform();
  const screenSource = useMemo(
    () => (display && mode === 'screen' ? { kind: 'screen' as const, ...screenSourceOf(display, prefs, platform) } : undefined),
    [display, mode, prefs.fps, prefs.resolution, prefs.captureCursor, prefs.quality, platform],
  );
  const chosenCamera = chooseDevice(devices.cameras ?? [], prefs.cameraDeviceId);
  const cameraEntry = withCamera ? chosenCamera : undefined;
  const cameraBase = useMemo(
    () => (cameraEntry ? cameraBaseOf(cameraEntry, prefs, platform) : undefined),
    [cameraEntry?.id, cameraEntry?.name, cameraEntry?.width, cameraEntry?.height, cameraEntry?.fps, prefs.quality, prefs.cameraMirror, platform],
  );
  // A camera-only take tries the encoders on the camera; the camera file of a screen-and-camera
  // take uses the screen's encoder.
  const trialSource = useMemo(
    () => (mode === 'camera' ? (cameraBase ? { kind: 'camera' as const, ...cameraBase } : undefined) : screenSource),
    [mode, cameraBase, screenSource],
  );
  const encoder = useEncoderCheck(trialSource, prefs.codec, prefs.encoder, prefs.format, !setup, 'selected', () => screenBorderAccess(true));
  const cameraCardNotes = {
    starting: t('cameraRecordDialog.startingCamera'),
    testing: t('bar.cameraTesting'),
    unavailable: t('bar.cameraPreviewUnavailable'),
  };
  const cameraCapture = useBarCamera({
    on: withCamera,
    camera: cameraEntry,
    prefs,
    hmonitor: display?.hmonitor ?? null,
    capturing: !dualTake && !(mode === 'camera' && encoder.scanning),
    takePreview: dualTake,
    ownFile: cameraFile,
    notes: cameraCardNotes,
  });

  useLevelMonitor(setup || phase.kind === 'countdown', {
    mic,
    desktop,
    micDeviceId: mic ? (chooseDevice(devices.mics, prefs.micDeviceId)?.id ?? null) : null,
    desktopDeviceId: desktop ? (chooseDevice(devices.outputs, prefs.desktopDeviceId)?.id ?? null) : null,
  });

  const mark = useDisplayMark(setup && mode === 'screen' && picking && display ? display.hmonitor : null);

  useAccessErrorRecheck(state.error, { microphone: mic, camera: withCamera }, () => dispatch({ type: 'show-error', message: null }));

  // The recorder's three shortcuts follow the settings.
  useEffect(() => {
    setRecorderShortcuts({ record: prefs.recordHotkey, draw: prefs.drawHotkey, clear: prefs.clearHotkey }).catch((error: unknown) =>
      console.warn('[recorder] could not register the recorder shortcuts', error),
    );
  }, [prefs.recordHotkey, prefs.drawHotkey, prefs.clearHotkey]);

  const usageMode = captureUsageMode(mode === 'audio' ? 'none' : captureModeOf(mode === 'screen', withCamera), mode === 'audio' && voiceover.tied);
  const cameraReady = !withCamera || (cameraBase !== undefined && (mode === 'screen' || cameraCapture.status === 'live'));
  const canRecord =
    setup &&
    (mode === 'audio' ? mic || desktop : encoder.status === 'ready' && cameraReady && (mode === 'camera' || display !== undefined));

  const start = useCallback(async () => {
    const pipeline = encoder.pipeline;
    const now: TakeInfo = { mode, dual: cameraFile, pipeline, width: 0, height: 0 };
    own();
    take.current = now;
    try {
      await mark.clear();
      const defaultFolder = devices.defaultFolder ?? (await defaultRecordingFolder());
      const takePrefs: RecorderPrefs = { ...prefs, mic, desktopAudio: desktop };
      if (mode !== 'audio' && !pipeline) throw new Error(t('bar.noEncoder'));
      const cameraSource = withCamera && cameraBase && pipeline ? cameraSourceOf(cameraBase, prefs, pipeline) : undefined;
      if (withCamera && !cameraSource) throw new Error(t('cameraRecordDialog.noCameraFound'));
      if (mode === 'screen') {
        if (!display || !pipeline) throw new Error(t('bar.noEncoder'));
        const size = scaledSize(display.width, display.height, prefs.resolution);
        now.width = size.width;
        now.height = size.height;
      } else if (cameraSource) {
        const size = cameraTakeSize(cameraSource).size;
        now.width = size.width;
        now.height = size.height;
      }
      if (now.dual && display && pipeline && cameraSource) {
        // The camera encoder opens the camera itself, so the bar's own capture lets go of it first.
        const prepared = await prepareDualRecording({ screenDesktop: desktop, cameraMic: mic, cameraPreview: true });
        const built = await buildDualTakeRequest({
          screen: { ...screenSourceOf(display, prefs, platform), pipeline },
          camera: cameraSource,
          prefs: takePrefs,
          prepared,
          defaultFolder,
          forms: await takeForms(),
        });
        setDualTake(true);
        await cameraCapture.release();
        await visibilityRef.current?.beforeTake();
        await startDualRecording(built);
        return;
      }
      let kind;
      let prepared;
      if (mode === 'screen' && display && pipeline) {
        prepared = await prepareRecording({ desktop, mic });
        kind = { kind: 'screen' as const, source: { ...screenSourceOf(display, prefs, platform), pipeline } };
      } else if (mode === 'camera' && cameraSource && cameraEntry) {
        // The core already captures the camera for the card; the encoder reads those pictures.
        const { id, name, width, height, fps } = cameraEntry;
        prepared = await prepareRecording({ desktop, mic, cameraInput: { id, name, width, height, fps } });
        kind = { kind: 'camera' as const, source: { ...cameraSource, liveInput: prepared.cameraInput ?? undefined } };
      } else {
        prepared = await prepareRecording({ desktop, mic });
        kind = { kind: 'audio' as const };
      }
      const built = await buildTakeRequest({ take: kind, prefs: takePrefs, prepared, defaultFolder, forms: await takeForms(), usageMode });
      if (mode === 'audio') await voiceover.register(built.outputPath);
      await visibilityRef.current?.beforeTake();
      await startRecording(built);
    } catch (error) {
      release();
      endTake();
      voiceover.ended(false);
      dispatch({ type: 'start-failed', message: textOf(error) });
    }
  }, [encoder.pipeline, mode, withCamera, cameraFile, cameraBase, cameraEntry, cameraCapture, usageMode, own, mark, desktop, mic, devices.defaultFolder, display, prefs, platform, release, endTake, dispatch, t, voiceover]);

  const [checking, setChecking] = useState(false);
  /** Record: the access check, then the countdown; resolves to the refusal's sentence, or null. */
  const record = useCallback(async (): Promise<string | null> => {
    if (!canRecord || checking) return null;
    setChecking(true);
    setSaved(null);
    try {
      const verdict = await checkTakeAccess({ microphone: mic, camera: withCamera }, usageMode);
      if (!verdict.ok) {
        dispatch({ type: 'show-error', message: verdict.error });
        return verdict.error;
      }
      // A voiceover's placement is the playhead when Record is pressed; the editor pauses there.
      if (mode === 'audio') await voiceover.prepare();
      dispatch({ type: 'show-error', message: null });
      startCountdown(() => void start(), mode === 'audio' ? prefs.audioCountdownSeconds : prefs.screenCountdownSeconds);
      return null;
    } catch (error) {
      const sentence = textOf(error);
      dispatch({ type: 'show-error', message: sentence });
      return sentence;
    } finally {
      setChecking(false);
    }
  }, [canRecord, checking, mic, withCamera, usageMode, mode, dispatch, startCountdown, start, prefs.audioCountdownSeconds, prefs.screenCountdownSeconds, voiceover]);

  const cancelTakeCountdown = useCallback(() => {
    cancelCountdown();
    voiceover.ended(false);
  }, [cancelCountdown, voiceover]);

  const stop = useCallback(() => {
    dispatch({ type: 'stopping', discard: false });
    stopRecording(false).catch((error: unknown) => dispatch({ type: 'stop-failed', message: textOf(error) }));
  }, [dispatch]);
  const discard = useCallback(() => {
    dispatch({ type: 'stopping', discard: true });
    stopRecording(true).then(
      (discarded) => {
        if (!discarded) return;
        release();
        endTake();
        voiceover.ended(false);
        dispatch({ type: 'discarded' });
      },
      (error: unknown) => dispatch({ type: 'stop-failed', message: textOf(error) }),
    );
  }, [dispatch, release, endTake, voiceover]);

  // The record shortcut: starts, cancels the countdown, or stops.
  const hotkey = useRef({ phase, record, cancelCountdown: cancelTakeCountdown, stop });
  hotkey.current = { phase, record, cancelCountdown: cancelTakeCountdown, stop };
  useEffect(() => {
    const end = listenRecorder('recorder-hotkey', () => {
      const now = hotkey.current;
      if (now.phase.kind === 'setup') void now.record();
      else if (now.phase.kind === 'countdown') now.cancelCountdown();
      else if (now.phase.kind === 'recording' && owned()) now.stop();
    });
    return () => void end.then((unlisten) => unlisten()).catch(() => undefined);
  }, [owned]);

  const toggleText = hotkeyText(prefs.drawHotkey, {
    cmd: t('keys.cmd'),
    ctrl: t('keys.ctrl'),
    alt: t('keys.alt'),
    shift: t('keys.shift'),
    enter: t('keys.enter'),
  });
  const drawing = useBarDrawing({
    recording: phase.kind === 'recording' && take.current?.mode === 'screen',
    hmonitor: display?.hmonitor ?? null,
    prefs,
    toggleText,
  });

  // The window takes the size of the bar's layout, except while the user drags it.
  useEffect(() => {
    const stop = listen<boolean>('recorder-drag', ({ payload }) => setDragging(payload === true));
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, []);
  useEffect(() => {
    const element = root.current;
    if (!element || dragging) return;
    const fit = () => {
      const { width, height } = element.getBoundingClientRect();
      if (width <= 0 || height <= 0) return;
      fitRecorderBar(Math.ceil(width), Math.ceil(height)).then(
        () => setLaidOut(true),
        (error: unknown) => console.warn('[recorder] could not fit the toolbar', error),
      );
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [dragging, prefs.toolbarLayout]);

  const onAction = useCallback(
    (action: SettingsCardAction) => {
      if (action.action === 'prefs' && typeof action.value === 'object' && action.value !== null) setPrefs(action.value as Partial<RecorderPrefs>);
      else if (action.action === 'audioTake' && typeof action.value === 'object' && action.value !== null) {
        const options = action.value as Record<string, unknown>;
        const flag = (value: unknown, kept: boolean) => (typeof value === 'boolean' ? value : kept);
        setPrefs({
          audioAddToTimeline: flag(options.addToTimeline, prefs.audioAddToTimeline),
          audioPlayTimeline: flag(options.playTimeline, prefs.audioPlayTimeline),
          audioHearTimeline: flag(options.hearTimeline, prefs.audioHearTimeline),
        });
      } else if (action.action === 'visibility') {
        visibilityRef.current?.set(!prefs.hideAppWhileRecording).catch((error: unknown) => console.warn('[recorder] could not change Lumenquill visibility', error));
      } else if (action.action === 'recheck') encoder.recheck();
      else if (action.action === 'retryCamera') cameraCapture.retry();
      else if (isCameraPreviewAction(action.action)) cameraCapture.preview(action.action, action.value);
    },
    [setPrefs, encoder, cameraCapture.retry, cameraCapture.preview, prefs.audioAddToTimeline, prefs.audioPlayTimeline, prefs.audioHearTimeline, prefs.hideAppWhileRecording],
  );
  const card = useSettingsCard({
    preload: setup && laidOut,
    levels: state.levels,
    onAction,
    body: {
      prefs,
      busy: !setup,
      webcam: prefs.captureMode === 'webcam',
      isBoth: prefs.captureMode === 'both',
      showCamera: withCamera,
      mics: devices.mics,
      outputs: devices.outputs,
      outputReady: devices.outputReady,
      cameras: devices.cameras,
      cameraPreview: { status: cameraCapture.status, message: cameraCapture.message ?? null },
      showLevels: setup || phase.kind === 'countdown',
      desktopAudio: desktop,
      defaultFolder: devices.defaultFolder,
      visibility: visibility.state,
      pipeline: { status: encoder.status, pipeline: encoder.pipeline ?? null, available: encoder.available, scanning: encoder.scanning, message: encoder.message ?? null },
      loadError: devices.loadError,
      error: state.error,
      warning: state.warning,
      saved: saved ? [saved] : [],
      recordingLog: recordingLogStore.load(),
      ...(mode === 'audio' && voiceover.options ? { audioTake: voiceover.options } : {}),
    },
  });
  useCameraCardControls({ openSettings: () => card.show('camera'), storeSize: (size) => setPrefs({ cameraOverlaySize: size }) });

  // A drag the card did not finish (it closed or its window went away) leaves no preview behind.
  const { endPreviews } = cameraCapture;
  useEffect(() => {
    if (!card.open) endPreviews();
  }, [card.open, endPreviews]);

  const [minimal, setMinimal] = recorderToolbarMinimalStore.usePrefs();
  useRecorderAgent({
    phase,
    elapsedSec: state.elapsedSec,
    mode,
    screenTake: phase.kind === 'recording' && take.current?.mode === 'screen',
    prefs,
    setPrefs,
    canRecord: canRecord && !checking,
    error: state.error,
    warning: state.warning,
    saved,
    display,
    displays: devices.displays,
    microphone: { on: mic, device: chooseDevice(devices.mics, prefs.micDeviceId) },
    computerAudio: { on: desktop, device: chooseDevice(devices.outputs, prefs.desktopDeviceId) },
    camera: { on: withCamera, device: cameraEntry, status: cameraCapture.status },
    mics: devices.mics,
    outputs: devices.outputs,
    cameras: devices.cameras,
    encoder: { status: encoder.status, encoder: encoder.pipeline ? encoderLabel(encoder.pipeline) : null, message: encoder.message ?? null },
    access: () => recordingAccess(mic, withCamera, false),
    record,
    stop,
    discard,
    cancelCountdown: cancelTakeCountdown,
    settings: card,
    minimal,
    setMinimal,
    setMainHidden: visibility.set,
    drawing,
  });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && drawing.active) drawing.off();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [drawing.active, drawing.off]);

  const cameraMessage =
    withCamera && setup
      ? devices.cameras?.length === 0
        ? t('cameraRecordDialog.noCameraFound')
        : cameraCapture.status === 'unavailable'
          ? (cameraCapture.message ?? t('cameraRecordDialog.cameraCouldNotBeOpened'))
          : null
      : null;
  // An input that stopped during the take comes before the standing reasons (such as drawing on a
  // desktop that cannot show the overlay): it is news the user must see while there is time to act.
  const message =
    state.error ?? mark.error ?? state.warning ?? drawing.problem ?? devices.loadError ?? cameraMessage ?? encoderMessage(encoder, t);
  const recordingNow = phase.kind === 'recording' || phase.kind === 'stopping';

  return (
    <div
      ref={root}
      className="lq-recorder-bar"
      data-phase={phase.kind}
      data-layout={prefs.toolbarLayout}
      data-minimal={minimal ? '' : undefined}
      data-encoder={encoder.status}
      data-camera={withCamera ? cameraCapture.status : undefined}
    >
      <div
        className="lq-recorder-bar__grip"
        aria-hidden="true"
        onPointerDown={(event) => {
          if (event.button === 0) void startDragging().catch(() => undefined);
        }}
      />
      {recordingNow ? (
        <div className="lq-recorder-bar__live" role="status">
          <span className="lq-record-dot" aria-hidden="true" />
          <span className="lq-recorder-bar__time" data-role="elapsed">
            {elapsedText(state.elapsedSec)}
          </span>
          {drawing.available && (
            <>
              <button type="button" data-action="draw" aria-pressed={drawing.active} title={toggleText} onClick={drawing.toggle}>
                {drawing.active ? t('bar.drawOff') : t('bar.drawOn')}
              </button>
              <button type="button" data-action="clear-drawings" disabled={!drawing.hasStrokes} onClick={drawing.clear}>
                {t('bar.clearDrawings')}
              </button>
              <DrawPalette color={drawing.color} onChange={drawing.setColor} />
            </>
          )}
        </div>
      ) : minimal && setup ? null : (
        <div className="lq-recorder-bar__choices">
          <ChoiceField
            name="capture-mode"
            label={t('bar.what')}
            value={mode === 'screen' ? 'screen' : 'audio'}
            disabled={!setup || request?.audio === true}
            options={[
              { value: 'screen', label: t('bar.modeScreen') },
              { value: 'audio', label: mode === 'camera' ? t('bar.modeCamera') : t('bar.modeAudio') },
            ]}
            onChange={(value) => setPrefs({ captureMode: captureModeOf(value === 'screen', cameraOn) })}
          />
          {cameraOffered && (
            <button
              type="button"
              className="lq-recorder-bar__camera"
              data-action="camera"
              aria-pressed={cameraOn}
              disabled={!setup}
              onClick={() => setPrefs({ captureMode: captureModeOf(flags.screen, !cameraOn) })}
            >
              {cameraOn ? t('bar.cameraOff') : t('bar.cameraOn')}
            </button>
          )}
          {cameraOffered && (devices.cameras?.length ?? 0) > 0 && (
            <ChoiceField
              name="camera"
              label={t('bar.camera')}
              value={chosenCamera?.id ?? ''}
              disabled={!setup}
              options={(devices.cameras ?? []).map((c) => ({ value: c.id, label: c.name }))}
              onChange={(value) => setPrefs({ cameraDeviceId: value, captureMode: captureModeOf(flags.screen, true) })}
            />
          )}
          {mode === 'screen' && (
            <span onFocus={() => setPicking(true)} onBlur={() => setPicking(false)} onPointerEnter={() => setPicking(true)} onPointerLeave={() => setPicking(false)}>
              <ChoiceField
                name="display"
                label={t('bar.display')}
                value={display?.hmonitor ?? ''}
                disabled={!setup}
                options={devices.displays.map((d) => ({ value: d.hmonitor, label: `${d.name} (${d.width}×${d.height})` }))}
                onChange={(value) => setPrefs({ display: value })}
              />
            </span>
          )}
          {(mode === 'screen' || audioSources.mic || prefs.audioSource !== 'computer') && (
            <MicrophoneChoice prefs={prefs} mics={devices.mics} onChange={setPrefs} level={state.levels?.mic ?? null} disabled={!setup} />
          )}
          {(mode === 'screen' || audioSources.desktop) && (
            <ComputerSoundChoice prefs={prefs} outputs={devices.outputs} onChange={setPrefs} level={state.levels?.desktop ?? null} disabled={!setup} />
          )}
        </div>
      )}
      <div className="lq-recorder-bar__side">
        {phase.kind === 'countdown' && (
          <span className="lq-recorder-bar__count" data-role="countdown">
            {phase.n}
          </span>
        )}
        <RecordActions
          phase={phase}
          canRecord={canRecord && !checking}
          recordTitle={mode === 'audio' ? t('bar.recordAudioTitle') : t('bar.recordScreenTitle')}
          onRecord={() => void record()}
          onCancel={() => (phase.kind === 'countdown' ? cancelTakeCountdown() : void closeRecorderToolbar().catch(() => undefined))}
          onStop={stop}
          onDiscard={discard}
        />
        <button type="button" className="lq-recorder-bar__icon" data-action="settings" title={t('bar.settings')} aria-label={t('bar.settings')} onClick={() => card.show()}>
          ⚙
        </button>
        <button
          type="button"
          className="lq-recorder-bar__icon"
          data-action="close"
          title={t('bar.close')}
          aria-label={t('bar.close')}
          disabled={!setup}
          onClick={() => void closeRecorderToolbar().catch((error: unknown) => console.warn('[recorder] could not close the toolbar', error))}
        >
          ×
        </button>
      </div>
      {message && (
        <p className="lq-recorder-bar__message" role={state.error ? 'alert' : 'status'}>
          {message}
        </p>
      )}
      {saved && setup && !message && (
        <p className="lq-recorder-bar__message" data-role="saved">
          {t('bar.saved', { path: saved })}
        </p>
      )}
    </div>
  );
}

function encoderMessage(encoder: { status: string; message?: string; scanning: boolean }, t: (key: string) => string): string | null {
  if (encoder.status === 'probing') return t('bar.checkingEncoders');
  if (encoder.status !== 'failed') return null;
  const known = ['noWorkingEncoder', 'noEncoderForCamera', 'noEncoderForDisplay'];
  return encoder.message && known.includes(encoder.message) ? t(`bar.${encoder.message}`) : (encoder.message ?? null);
}
