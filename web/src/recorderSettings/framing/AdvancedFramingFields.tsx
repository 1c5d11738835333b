// The advanced framing fields: the chosen part of the picture in camera pixels (X shown mirrored
// when the picture is), each field held to its range, the width and height linked for the
// rectangle when asked, and the part's aspect.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { adjustCameraCrop, cameraCropRect, cropAspectBox, cropRatioText, maxCameraZoom, type CameraCrop, type CameraShape } from '../../recording/cameraCrop';

export interface AdvancedFramingFieldsProps {
  width: number;
  height: number;
  shape: CameraShape;
  mirrored: boolean;
  crop: CameraCrop;
  busy: boolean;
  onPreview(crop: CameraCrop | null): void;
  onCommit(crop: CameraCrop): void;
}

const evenFloor = (v: number) => Math.max(2, Math.floor(v / 2) * 2);
type Field = 'x' | 'y' | 'width' | 'height';

export function AdvancedFramingFields({ width, height, shape, mirrored, crop, busy, onPreview, onCommit }: AdvancedFramingFieldsProps) {
  const { t } = useTranslation('recorder');
  const [linked, setLinked] = useState(false);
  const [typed, setTyped] = useState<Partial<Record<Field, string>>>({});
  const free = shape === 'rectangle';
  const aspect = free ? 16 / 9 : 1;
  const rect = cameraCropRect(width, height, aspect, crop, free);
  const ew = evenFloor(width);
  const eh = evenFloor(height);
  const shown: Record<Field, number> = { x: mirrored ? ew - rect.x - rect.width : rect.x, y: rect.y, width: rect.width, height: rect.height };
  const box = cropAspectBox(width / height, aspect);
  const smallest = evenFloor((box.width * width) / (maxCameraZoom(width, height, aspect) / 100));
  const ranges: Record<Field, [number, number]> = {
    x: [0, ew - rect.width],
    y: [0, eh - rect.height],
    width: free ? [Math.min(256, ew), ew] : [smallest, evenFloor(box.width * width)],
    height: free ? [Math.min(256, eh), eh] : [smallest, evenFloor(box.height * height)],
  };
  if (free && linked) {
    const ratio = rect.width / Math.max(2, rect.height);
    ranges.width = [Math.max(ranges.width[0], ranges.height[0] * ratio), Math.min(ew, eh * ratio)];
    ranges.height = [Math.max(ranges.height[0], ranges.width[0] / ratio), Math.min(eh, ew / ratio)];
  }

  const framingFor = (field: Field, value: number): CameraCrop => {
    const v = field === 'x' && mirrored ? ew - value - rect.width : value;
    return adjustCameraCrop(width, height, aspect, crop, { [field]: v }, { freeRectangle: free, lockRatio: free && linked });
  };
  const commit = (field: Field) => {
    const text = typed[field];
    setTyped((current) => ({ ...current, [field]: undefined }));
    onPreview(null);
    if (text === undefined || busy) return;
    const value = Number(text);
    if (!Number.isFinite(value)) return;
    const [lo, hi] = ranges[field];
    const next = framingFor(field, Math.min(Math.max(lo, hi), Math.max(Math.min(lo, shown[field]), value)));
    if (next !== crop) onCommit(next);
  };

  const field = (name: Field, label: string) => (
    <label key={name} className="rs-px-field">
      <span>{label}</span>
      <input
        type="number"
        step={2}
        min={Math.min(ranges[name][0], shown[name])}
        max={Math.max(ranges[name][1], shown[name])}
        value={typed[name] ?? String(shown[name])}
        disabled={busy}
        onChange={(event) => {
          setTyped((current) => ({ ...current, [name]: event.target.value }));
          const value = Number(event.target.value);
          if (Number.isFinite(value)) onPreview(framingFor(name, value));
        }}
        onBlur={() => commit(name)}
        onKeyDown={(event) => event.key === 'Enter' && commit(name)}
      />
      <span>px</span>
    </label>
  );

  return (
    <details className="rs-advanced">
      <summary>{t('settingsCard.framing.advanced')}</summary>
      <div className="rs-px-fields">
        {field('x', 'X')}
        {field('y', 'Y')}
        {field('width', t('settingsCard.framing.width'))}
        {free && (
          <button
            type="button"
            aria-pressed={linked}
            title={linked ? t('settingsCard.framing.linkedTitle') : undefined}
            onClick={() => setLinked((on) => !on)}
          >
            {t(linked ? 'settingsCard.framing.unlink' : 'settingsCard.framing.link')}
          </button>
        )}
        {field('height', t('settingsCard.framing.height'))}
      </div>
      <p className="lq-hint">
        {t('settingsCard.framing.aspect')} {cropRatioText(rect.width, rect.height)} · {rect.height > 0 ? (rect.width / rect.height).toFixed(3) : '—'}
      </p>
      <p className="lq-hint">
        {t('settingsCard.framing.camera')} {width} × {height}. {t('settingsCard.framing.evenSizes')}
      </p>
    </details>
  );
}
