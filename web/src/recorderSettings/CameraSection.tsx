// Camera: the camera and whether it is on, where a screen-and-camera take puts it, the shape and
// framing, the floating camera's size and corners (shown live while a slider moves, stored on
// release), and the mirrored preview.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CaptureMode } from '../recording/recorderPrefs';
import { Group, Hint, SelectField, Segmented, Slider, Switch } from '../recorderKit/controls';
import { CameraFramingBlock } from './framing/CameraFramingBlock';
import { setPrefs, type SectionProps } from './sectionProps';

const OFF = '';

/** The capture mode with the camera turned on or off: screen and both, or audio only and camera only. */
export function withCamera(mode: CaptureMode, on: boolean): CaptureMode {
  if (mode === 'screen' || mode === 'both') return on ? 'both' : 'screen';
  return on ? 'webcam' : 'none';
}

export function CameraSection({ state, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs, busy } = state;
  const set = (patch: Partial<typeof prefs>) => setPrefs(send, patch);
  const cameraOn = prefs.captureMode === 'webcam' || prefs.captureMode === 'both';
  const cameras = state.cameras ?? [];
  const camera = cameras.find((c) => c.id === prefs.cameraDeviceId) ?? cameras.find((c) => c.isDefault) ?? cameras[0];
  const twoFiles = state.isBoth && prefs.cameraOutput === 'separate';
  const [size, setSize] = useState<number | null>(null);
  const [corners, setCorners] = useState<number | null>(null);

  // A busy take drops a corners value being dragged.
  useEffect(() => {
    if (busy && corners !== null) {
      setCorners(null);
      send({ action: 'corners', value: null });
    }
  }, [busy]);

  const cameraHint = !cameraOn
    ? 'settingsCard.camera.offHint'
    : twoFiles
      ? 'settingsCard.camera.twoFilesHint'
      : state.isBoth
        ? 'settingsCard.camera.overlayHint'
        : 'settingsCard.camera.cameraOnlyHint';
  const overlayHint = twoFiles ? 'settingsCard.camera.floatTwoFiles' : state.isBoth ? 'settingsCard.camera.floatBoth' : 'settingsCard.camera.float';
  const mirrorLabel = twoFiles ? 'settingsCard.camera.mirrorPreview' : state.isBoth ? 'settingsCard.camera.mirrorOverlay' : 'settingsCard.camera.mirror';
  const mirrorHint = twoFiles
    ? 'settingsCard.camera.mirrorTwoFilesHint'
    : state.isBoth
      ? 'settingsCard.camera.mirrorBothHint'
      : prefs.cameraMirror
        ? 'settingsCard.camera.mirroredHint'
        : 'settingsCard.camera.notMirroredHint';

  return (
    <>
      <Group title={t('settingsCard.camera.camera')}>
        <div className="rs-row">
          <button type="button" aria-pressed={cameraOn} disabled={busy} onClick={() => set({ captureMode: withCamera(prefs.captureMode, !cameraOn) })}>
            {t(cameraOn ? 'settingsCard.camera.turnOff' : 'settingsCard.camera.turnOn')}
          </button>
          <SelectField
            label={t('settingsCard.camera.device')}
            value={cameraOn ? (camera?.id ?? OFF) : OFF}
            options={[
              { value: OFF, label: t('settingsCard.camera.off') },
              ...cameras.map((c) => ({ value: c.id, label: c.isDefault ? `${c.name} ${t('settingsCard.audio.default')}` : c.name })),
            ]}
            disabled={busy}
            onChange={(id) =>
              set(id === OFF ? { captureMode: withCamera(prefs.captureMode, false) } : { cameraDeviceId: id, captureMode: withCamera(prefs.captureMode, true) })
            }
          />
        </div>
        <Hint>{t(cameraHint)}</Hint>
      </Group>
      {state.isBoth && (
        <Group title={t('settingsCard.camera.recording')}>
          <Segmented
            label={t('settingsCard.camera.cameraRecording')}
            value={prefs.cameraOutput}
            options={[
              { value: 'overlay', label: t('settingsCard.camera.inScreenVideo') },
              { value: 'separate', label: t('settingsCard.camera.ownFile') },
            ]}
            disabled={busy}
            onChange={(cameraOutput) => set({ cameraOutput })}
          />
          <Hint>{t(prefs.cameraOutput === 'overlay' ? 'settingsCard.camera.oneVideoHint' : 'settingsCard.camera.twoFilesOutputHint')}</Hint>
        </Group>
      )}
      <CameraFramingBlock
        state={state}
        camera={camera}
        cornerRadius={corners ?? prefs.cameraCornerRadius}
        setPrefs={set}
        onPreview={(value) => send({ action: 'crop', value })}
        onRetry={() => send({ action: 'retryCamera' })}
      />
      <Group title={t('settingsCard.camera.overlay')}>
        <Slider
          label={t('settingsCard.camera.size')}
          value={size ?? Math.min(250, Math.max(50, prefs.cameraOverlaySize))}
          min={50}
          max={250}
          step={1}
          shown={`${Math.round(size ?? prefs.cameraOverlaySize)}%`}
          onInput={(value) => {
            setSize(value);
            send({ action: 'size', value });
          }}
          onCommit={(value) => {
            setSize(null);
            set({ cameraOverlaySize: value });
            send({ action: 'size', value: null });
          }}
        />
        {prefs.cameraOverlayShape !== 'circle' && (
          <Slider
            label={t('settingsCard.camera.corners')}
            value={corners ?? prefs.cameraCornerRadius}
            min={0}
            max={50}
            step={1}
            shown={`${Math.round(corners ?? prefs.cameraCornerRadius)}%`}
            disabled={busy}
            onInput={(value) => {
              setCorners(value);
              send({ action: 'corners', value });
            }}
            onCommit={(value) => {
              setCorners(null);
              set({ cameraCornerRadius: value });
              send({ action: 'corners', value: null });
            }}
          />
        )}
        <Hint>{t(overlayHint)}</Hint>
      </Group>
      <Group title={t('settingsCard.camera.preview')}>
        <Switch label={t(mirrorLabel)} checked={prefs.cameraMirror} onChange={(cameraMirror) => set({ cameraMirror })} />
        <Hint>{t(mirrorHint)}</Hint>
      </Group>
    </>
  );
}
