// The zoom effect's framing in the inspector: the shared framing miniature with a note under it and
// advanced settings that give the amount and position as sliders, and a direction pad to nudge the
// window.

import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ZoomFrame, type ZoomFrameProps } from '../../framing/ZoomFrame';
import { atAmount } from '../../framing/zoomFraming';
import { SliderField } from '../kit/fields/SliderField';
import { DirectionPad } from './ZoomDirectionPad';

export interface ZoomFramingControlProps extends Omit<ZoomFrameProps, 'children'> {
  id: string;
  zoomIn: boolean;
  advancedContent?: ReactNode;
}

export function ZoomFramingControl({ id, zoomIn, advancedContent, ...frame }: ZoomFramingControlProps) {
  const { t } = useTranslation('editor');
  const { amount, x, y } = frame.zoom;
  return (
    <ZoomFrame {...frame}>
      {({ draft, halves, scale, maxAmount, editable, show, nudge, centre }) => (
        <>
          <p className="inspectorNote">{t('inspector.zoom.note')}</p>
          <details className="inspectorDisclosure zoomFraming__advanced">
            <summary>{t('inspector.zoom.advanced')}</summary>
            <SliderField
              id={`${id}-amount`}
              label={t(zoomIn ? 'inspector.zoom.inTo' : 'inspector.zoom.outTo')}
              value={draft.amount}
              min={100}
              max={maxAmount}
              step={0.1}
              suffix="%"
              onPreview={(value) => value !== null && show(atAmount(draft, value, scale))}
              onCommit={editable ? (value) => frame.onCommit?.(atAmount({ amount, x, y }, value, scale)) : undefined}
            />
            {editable && <DirectionPad onNudge={nudge} onCentre={centre} />}
            <SliderField id={`${id}-x`} label="X" value={draft.x} min={halves.x} max={100 - halves.x} step={0.1} suffix="%" onCommit={editable ? (value) => frame.onCommit?.({ x: value }) : undefined} />
            <SliderField id={`${id}-y`} label="Y" value={draft.y} min={halves.y} max={100 - halves.y} step={0.1} suffix="%" onCommit={editable ? (value) => frame.onCommit?.({ y: value }) : undefined} />
            {advancedContent}
          </details>
        </>
      )}
    </ZoomFrame>
  );
}
