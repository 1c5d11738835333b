// The main window's camera-only recording dialog: a live preview of the chosen camera (framed as it
// will be saved), the camera, microphone, mirror and countdown settings, the framing editor, and a
// take recorded from the core's camera capture through the quick recording engine. It also answers
// an assistant's camera-recording requests while it is open.

import '../../styles/dialogs.css';
import './cameraRecordDialog.css';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ZoomFrame } from '../../framing/ZoomFrame';
import { CountdownControl } from '../../recorderKit/CountdownControl';
import { RecordingPermissions } from '../RecordingPermissions';
import { Modal } from '../../ui/modal';
import { cropAspectBox, cameraCropFractions, cameraCropRect, DEFAULT_CAMERA_CROP, maxCameraZoom, type CameraCrop } from '../cameraCrop';
import { closeRecordDialog, dialogMayClose, MicrophoneChoice, RecordActions } from '../RecordDialogPieces';
import { CAMERA_BLOCKED } from '../quickRecording';
import { useRecorderPrefs } from '../recorderPrefs';
import { openPrivacySettings } from '../recorderInputs';
import { useAccessErrorRecheck } from '../recordingAccessCheck';
import { recordingPlatform } from '../recordingTake';
import type { CameraSource } from '../recordingArgs';
import { useEncoderCheck } from '../useEncoderCheck';
import { useQuickRecording } from '../useQuickRecording';
import { useRecordingDevices } from '../useRecordingDevices';
import { cameraBaseOf } from './cameraBase';
import { CameraPreviewCanvas } from './CameraPreviewCanvas';
import { useCameraRecordPrefs } from './cameraRecordPrefs';
import { CameraStateIcon } from './CameraStateIcon';
import { useCameraCapture } from './useCameraCapture';
import { useCameraRecordAgent } from './useCameraRecordAgent';

/** What the record flow gives the dialog. */
export interface CameraRecordDialogProps {
  onClose(): void;
  /** Each finished recording's path. */
  onSaved(path: string): void;
}

const elapsedText = (sec: number) => {
  const s = Math.max(0, Math.floor(sec));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

export function CameraRecordDialog({ onClose, onSaved }: CameraRecordDialogProps) {
  const { t } = useTranslation('recorder');
  const [prefs, setPrefs] = useRecorderPrefs();
  const [own, setOwn] = useCameraRecordPrefs();
  const devices = useRecordingDevices();
  const cameras = devices.cameras;
  const camera = cameras ? (cameras.find((c) => c.id === prefs.cameraDeviceId) ?? cameras.find((c) => c.isDefault) ?? cameras[0]) : undefined;
  const [framing, setFraming] = useState(false);
  const [dragged, setDragged] = useState<CameraCrop | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const [stageHeight, setStageHeight] = useState(0);

  const platform = recordingPlatform();
  const base = useMemo(
    () => (camera ? cameraBaseOf(camera, { quality: prefs.quality, cameraMirror: own.mirror }, platform) : undefined),
    [camera?.id, camera?.name, camera?.width, camera?.height, camera?.fps, prefs.quality, own.mirror, platform],
  );
  const aspect = camera && camera.width > 0 && camera.height > 0 ? camera.width / camera.height : 16 / 9;

  // The phase is known only once the engine runs; the check pauses outside setup.
  const phaseRef = useRef<'setup' | 'other'>('setup');
  const check = useEncoderCheck(
    base ? { kind: 'camera', ...base } : undefined,
    prefs.codec,
    prefs.encoder,
    prefs.format,
    phaseRef.current !== 'setup',
    'selected',
  );
  const capture = useCameraCapture(camera, camera !== undefined && !check.scanning);
  const crop = camera ? cameraCropRect(camera.width, camera.height, aspect, own.crop) : undefined;
  const cameraSource: Omit<CameraSource, 'liveInput'> | undefined =
    base && check.status === 'ready' && check.pipeline
      ? { ...base, crop: crop && !crop.full ? { x: crop.x, y: crop.y, width: crop.width, height: crop.height } : undefined, pipeline: check.pipeline }
      : undefined;
  const engine = useQuickRecording({
    kind: 'camera',
    prefs,
    devices,
    desktopAudio: false,
    cameraSource,
    liveCamera: camera ? { id: camera.id, name: camera.name, width: camera.width, height: camera.height, fps: camera.fps } : null,
    countdownSeconds: own.countdownSeconds,
    releaseCameraPreview: capture.release,
    onFinished: onSaved,
  });
  useAccessErrorRecheck(engine.error, { microphone: prefs.mic, camera: true }, engine.clearError);
  const phase = engine.phase;
  phaseRef.current = phase.kind === 'setup' ? 'setup' : 'other';
  const setup = phase.kind === 'setup';
  const recording = phase.kind === 'recording' || phase.kind === 'stopping';
  const canRecord = engine.canRecord && capture.status === 'live';
  const close = () => closeRecordDialog(phase, engine.cancelCountdown, onClose);

  useEffect(() => {
    const element = stage.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setStageHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useCameraRecordAgent({ phase, engine, canRecord, camera, cameras, mics: devices.mics, captureState: capture.status, encoderState: check.status, onClose: close });

  const shownCrop = dragged ?? own.crop;
  const fractions = camera ? cameraCropFractions(camera.width, camera.height, aspect, shownCrop) : undefined;
  const name = camera ? camera.name || t('generatedDeviceNames.camera') : '';

  const note = (() => {
    if (recording || phase.kind === 'starting') return null;
    if (cameras === null) return t('cameraRecordDialog.lookingForCameras');
    if (!camera) return t('cameraRecordDialog.noCameraFoundConnectAndReopen');
    if (check.scanning) return t('cameraRecordDialog.gettingCameraReadyToRecord');
    if (capture.status === 'unavailable') return capture.message ? capture.message : t('cameraRecordDialog.cameraCouldNotBeOpened');
    if (capture.status === 'starting') return t('cameraRecordDialog.startingCamera');
    return null;
  })();
  const recordTitle = !camera
    ? t('cameraRecordDialog.noCameraToRecord')
    : check.status === 'failed'
      ? (check.message ?? '')
      : check.status === 'ready'
        ? t('cameraRecordDialog.recordCamera', { camera: name })
        : t('cameraRecordDialog.gettingCameraReady');
  const problem = engine.error ?? engine.warning ?? (check.status === 'failed' ? (check.message ?? null) : null);

  const maxZoom = camera ? maxCameraZoom(camera.width, camera.height, aspect) : 400;
  const mirrorX = (x: number) => (own.mirror ? 100 - x : x);
  const framingEditor = camera && (
    <ZoomFrame
      key={`${camera.width}x${camera.height}:${own.mirror}`}
      label={t('cameraRecordSettings.cameraCrop')}
      zoom={{ amount: own.crop.amount, x: mirrorX(own.crop.x), y: own.crop.y, ease: 'linear' }}
      aspect={`${camera.width} / ${camera.height}`}
      windowScale={(({ width: x, height: y }) => ({ x, y }))(cropAspectBox(aspect, aspect))}
      maxAmount={maxZoom}
      frameHeight={Math.max(120, stageHeight - 16)}
      picture={<CameraPreviewCanvas className="cameraRecord__picture" mirror={own.mirror} label={t('cameraRecordSettings.fullCameraPreview')} />}
      onPreview={(value) => setDragged(value ? { amount: Math.min(maxZoom, value.amount), x: mirrorX(value.x), y: value.y } : null)}
      onCommit={(patch) => {
        setDragged(null);
        const next = { ...own.crop };
        if (patch.amount !== undefined) next.amount = Math.min(maxZoom, patch.amount);
        if (patch.x !== undefined) next.x = mirrorX(patch.x);
        if (patch.y !== undefined) next.y = patch.y;
        setOwn({ crop: next });
      }}
    />
  );

  return (
    <Modal onClose={close} ariaLabel={t('cameraRecordDialog.recordYourCamera')} className="cameraRecord" closeDisabled={!dialogMayClose(phase)}>
      <header className="cameraRecord__header">
        <div>
          <span className="cameraRecord__kind">
            <CameraStateIcon off={false} /> {t('cameraRecordDialog.cameraOnly')}
          </span>
          <h2>{t('cameraRecordDialog.recordYourCamera')}</h2>
          <p>{t('cameraRecordDialog.checkHowYouLookAndSoundThenPressRecord')}</p>
        </div>
        {dialogMayClose(phase) && (
          <button type="button" aria-label={t('cameraRecordDialog.close')} title={t('cameraRecordDialog.closeEsc')} onClick={close}>
            ×
          </button>
        )}
      </header>
      <div
        ref={stage}
        className="cameraRecord__stage"
        style={{ aspectRatio: String(aspect) }}
        data-live={capture.status === 'live' || recording ? '' : undefined}
      >
        {framing && setup ? (
          framingEditor
        ) : (
          camera && (
            <CameraPreviewCanvas
              className="cameraRecord__picture"
              mirror={own.mirror}
              label={t('cameraRecordDialog.previewOfCamera', { camera: name })}
              crop={fractions}
            />
          )
        )}
        {phase.kind === 'countdown' && <span className="cameraRecord__countdown">{phase.n}</span>}
        {recording && (
          <span className="cameraRecord__badge" aria-label={t('cameraRecordDialog.recordingInProgress')}>
            ● {elapsedText(engine.elapsedSec)}
          </span>
        )}
        {note && !framing && (
          <div className="cameraRecord__note">
            <CameraStateIcon off={capture.status === 'unavailable' || !camera} />
            <span>{note}</span>
            {capture.status === 'unavailable' && !check.scanning && (
              <button type="button" onClick={capture.retry}>
                {t('cameraRecordDialog.tryAgain')}
              </button>
            )}
            {capture.message === CAMERA_BLOCKED && (
              <button type="button" className="lq-link" onClick={() => void openPrivacySettings('camera').catch(() => undefined)}>
                {t('settingsCard.permissions.openSettings')}
              </button>
            )}
          </div>
        )}
      </div>
      <div className="cameraRecord__framing">
        {framing && setup ? (
          <>
            <span className="lq-hint">{t('cameraRecordDialog.dragFrameToMoveAndHandleToZoom')}</span>
            <button type="button" disabled={own.crop.amount === 100} onClick={() => setOwn({ crop: { ...DEFAULT_CAMERA_CROP } })}>
              {t('cameraRecordDialog.reset')}
            </button>
            <button type="button" onClick={() => setFraming(false)}>
              {t('cameraRecordDialog.done')}
            </button>
          </>
        ) : (
          <>
            <span className="lq-hint">{t(own.crop.amount !== 100 ? 'cameraRecordDialog.onlyVisiblePartIsSaved' : 'cameraRecordDialog.showingWholeCamera')}</span>
            <button type="button" disabled={!setup || !camera} onClick={() => setFraming(true)}>
              {t('cameraRecordDialog.adjustFraming')}
            </button>
          </>
        )}
      </div>
      <section className="cameraRecord__settings" aria-label={t('cameraRecordDialog.cameraOnlySettings')}>
        <div className="rs-field">
          <label className="lq-setting-label" htmlFor="camera-record-camera">
            {t('cameraRecordDialog.camera')}
          </label>
          <select
            id="camera-record-camera"
            value={camera?.id ?? ''}
            disabled={!setup || !cameras || cameras.length === 0}
            onChange={(event) => setPrefs({ cameraDeviceId: event.target.value || null })}
          >
            {!cameras || cameras.length === 0 ? (
              <option value="" disabled>
                {t(cameras === null ? 'cameraRecordDialog.lookingForCameras' : 'cameraRecordDialog.noCameraFound')}
              </option>
            ) : (
              cameras.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.isDefault ? `${c.name}${t('devices.defaultSuffix')}` : c.name}
                </option>
              ))
            )}
          </select>
        </div>
        <MicrophoneChoice
          prefs={prefs}
          mics={devices.mics}
          onChange={setPrefs}
          level={prefs.mic ? (engine.levels?.mic ?? null) : undefined}
          disabled={!setup || devices.mics.length === 0}
        />
        <label className="lq-switch" title={t('cameraRecordDialog.flipsThePreviewAndTheSavedVideo')}>
          <input type="checkbox" role="switch" checked={own.mirror} disabled={!setup} onChange={(event) => setOwn({ mirror: event.target.checked })} />
          <span>{t('cameraRecordDialog.mirrorCamera')}</span>
        </label>
        <CountdownControl seconds={own.countdownSeconds} hint="" disabled={!setup} onChange={(countdownSeconds) => setOwn({ countdownSeconds })} />
        {setup && (
          <details className="cameraRecord__permissions">
            <summary>{t('cameraRecordDialog.recordingPermissions')}</summary>
            <RecordingPermissions camera screen={false} />
          </details>
        )}
      </section>
      {problem && (
        <p className="lq-danger-text" role="alert">
          {problem}
        </p>
      )}
      <footer className="cameraRecord__footer">
        <span className="lq-hint">{t(recording ? 'cameraRecordDialog.stopWhenDone' : 'cameraRecordDialog.addedToProjectWhenYouStop')}</span>
        <RecordActions
          phase={phase}
          canRecord={canRecord}
          recordTitle={recordTitle}
          onRecord={() => {
            setFraming(false);
            engine.record();
          }}
          onCancel={() => (phase.kind === 'countdown' ? engine.cancelCountdown() : close())}
          onStop={engine.stop}
          onDiscard={engine.discard}
        />
      </footer>
    </Modal>
  );
}

export default CameraRecordDialog;

