// The pen of the bar's drawing: the palette's colours and a custom colour of the user's choice.

import { useTranslation } from 'react-i18next';
import { DRAW_COLORS, resolveDrawColor } from '../../recorderWindows/drawingAgent';

export function DrawPalette({ color, onChange }: { color: string; onChange(color: string): void }) {
  const { t } = useTranslation('recorder');
  const custom = color.startsWith('#');
  return (
    <span className="lq-recorder-bar__palette" role="group" aria-label={t('bar.penColor')}>
      {DRAW_COLORS.map((entry) => (
        <button
          key={entry.id}
          type="button"
          className="lq-recorder-bar__pen"
          data-color={entry.id}
          aria-pressed={color === entry.id}
          aria-label={t(`bar.pens.${entry.id}`)}
          title={t(`bar.pens.${entry.id}`)}
          style={{ background: entry.core }}
          onClick={() => onChange(entry.id)}
        />
      ))}
      <input
        type="color"
        className="lq-recorder-bar__pen lq-recorder-bar__pen--custom"
        data-custom={custom ? '' : undefined}
        aria-label={t('bar.penCustom')}
        title={t('bar.penCustom')}
        value={resolveDrawColor(color).core.toLowerCase()}
        onChange={(event) => onChange(event.target.value)}
      />
    </span>
  );
}
