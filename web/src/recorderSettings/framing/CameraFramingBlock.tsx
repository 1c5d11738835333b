// The camera section's shape and framing block: the shape, "Reset framing", the framing editor of
// the shape over the live picture (the rectangle editor, or the zoom framing for the square and the
// circle), the preview's state, the instructions and the advanced fields. Drags show on the floating
// camera through the "crop" preview and are stored only on release.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ZoomFrame } from '../../framing/ZoomFrame';
import { cropAspectBox, DEFAULT_CAMERA_CROP, maxCameraZoom, type CameraCrop, type CameraShape } from '../../recording/cameraCrop';
import { CameraPreviewCanvas } from '../../recording/camera/CameraPreviewCanvas';
import { Group, Hint, Segmented } from '../../recorderKit/controls';
import type { CameraChoice, RecorderSettingsState } from '../settingsState';
import { AdvancedFramingFields } from './AdvancedFramingFields';
import { RectangleFramingEditor } from './RectangleFramingEditor';

export interface CameraFramingBlockProps {
  state: RecorderSettingsState;
  camera: CameraChoice | undefined;
  cornerRadius: number;
  setPrefs(patch: Partial<RecorderSettingsState['prefs']>): void;
  onPreview(crop: CameraCrop | null): void;
  onRetry(): void;
}

export const isDefaultFraming = (crop: CameraCrop) =>
  crop.width === undefined && crop.height === undefined && crop.amount === 100 && crop.x === 50 && crop.y === 50;

export function CameraFramingBlock({ state, camera, cornerRadius, setPrefs, onPreview, onRetry }: CameraFramingBlockProps) {
  const { t } = useTranslation('recorder');
  const { prefs, busy } = state;
  const shape = prefs.cameraOverlayShape;
  const mirrored = prefs.cameraMirror;
  const [previewed, setPreviewed] = useState<CameraCrop | null>(null);
  const crop = prefs.cameraCrop;
  const width = camera?.width && camera.width > 0 ? camera.width : 16;
  const height = camera?.height && camera.height > 0 ? camera.height : 9;
  const known = Boolean(camera?.width && camera?.height);
  const live = state.cameraPreview.status === 'live';

  const preview = (next: CameraCrop | null) => {
    setPreviewed(next);
    onPreview(next);
  };
  const store = (next: CameraCrop) => {
    if (busy) return;
    setPrefs({ cameraCrop: next });
  };

  const picture = <CameraPreviewCanvas className="rs-camera-picture" label={t('settingsCard.framing.fullPreview')} mirror={mirrored} />;
  const editor =
    shape === 'rectangle' ? (
      <RectangleFramingEditor
        key={`${width}x${height}:${mirrored}`}
        picture={{ width, height, mirrored }}
        crop={crop}
        cornerRadius={cornerRadius}
        busy={busy}
        preview={picture}
        onPreview={preview}
        onCommit={store}
      />
    ) : (
      <ZoomFrame
        key={`${width}x${height}:${shape}`}
        label={t('settingsCard.framing.label')}
        zoom={{ amount: crop.amount, x: mirrored ? 100 - crop.x : crop.x, y: crop.y, ease: 'linear' }}
        aspect={`${width} / ${height}`}
        windowScale={(({ width: x, height: y }) => ({ x, y }))(cropAspectBox(width / height, 1))}
        windowRound={shape === 'circle'}
        cornerRadius={cornerRadius}
        maxAmount={camera ? maxCameraZoom(width, height, 1) : 400}
        frameHeight={380}
        picture={picture}
        onPreview={(value) => preview(value ? { ...crop, amount: value.amount, x: mirrored ? 100 - value.x : value.x, y: value.y } : null)}
        onCommit={(patch) => {
          preview(null);
          const next = { ...crop, ...patch };
          if (patch.x !== undefined && mirrored) next.x = 100 - patch.x;
          store({ amount: next.amount, x: next.x, y: next.y });
        }}
      />
    );

  const shown = previewed ?? crop;
  const saveText = shape === 'circle' ? t('settingsCard.framing.savesSquare') : '';
  return (
    <Group title={t('settingsCard.framing.title')}>
      <div className="rs-row">
        <Segmented<CameraShape>
          label={t('settingsCard.framing.shape')}
          value={shape}
          options={[
            { value: 'rectangle', label: 'Rectangle' },
            { value: 'square', label: 'Square' },
            { value: 'circle', label: 'Circle' },
          ]}
          disabled={busy}
          onChange={(cameraOverlayShape) => setPrefs({ cameraOverlayShape })}
        />
        <button
          type="button"
          disabled={busy || isDefaultFraming(shown)}
          onClick={() => {
            preview(null);
            setPrefs({ cameraCrop: { ...DEFAULT_CAMERA_CROP } });
          }}
        >
          {t('settingsCard.framing.reset')}
        </button>
      </div>
      {editor}
      {!live && (
        <p className="rs-preview-state" data-status={state.cameraPreview.status}>
          {!camera ? (
            t('settingsCard.framing.noCamera')
          ) : state.cameraPreview.status === 'unavailable' ? (
            <>
              {state.cameraPreview.message ? `${state.cameraPreview.message} ` : ''}
              {t('settingsCard.framing.blockedBefore')}
              <button type="button" className="lq-link" onClick={onRetry}>
                {t('settingsCard.framing.tryAgain')}
              </button>
              {t('settingsCard.framing.blockedAfter')}
            </>
          ) : (
            t('settingsCard.framing.waiting')
          )}
        </p>
      )}
      <Hint>{t('settingsCard.framing.drag')}</Hint>
      <Hint>{t(shape === 'rectangle' ? 'settingsCard.framing.rectangleHandles' : 'settingsCard.framing.zoomHandles')}</Hint>
      <Hint>{t('settingsCard.framing.nudge')}</Hint>
      <Hint>
        {state.isBoth && prefs.cameraOutput === 'overlay' ? t('settingsCard.framing.inScreenRecording') : t('settingsCard.framing.cameraSaves', { shape: saveText })}
      </Hint>
      {known && camera && (
        <AdvancedFramingFields
          width={camera.width}
          height={camera.height}
          shape={shape}
          mirrored={mirrored}
          crop={crop}
          busy={busy}
          onPreview={preview}
          onCommit={store}
        />
      )}
    </Group>
  );
}
