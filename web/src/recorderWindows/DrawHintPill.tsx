// The hint over the top of the drawing display: how to stop drawing, and whether the strokes stay or
// fade. It shows window.__drawHint as the core set it; nothing for null.

import { useTranslation } from 'react-i18next';
import { usePageGlobal } from './usePageGlobal';
import './recordingOverlays.css';

interface Hint {
  toggle: string;
  keep: boolean;
  fadeSeconds: number;
}

const readHint = (): Hint | null => {
  const value = window.__drawHint as Partial<Hint> | null | undefined;
  return value && typeof value === 'object' && typeof value.toggle === 'string' ? (value as Hint) : null;
};

export function DrawHintPill() {
  const { t } = useTranslation('native');
  const hint = usePageGlobal('draw-hint', readHint);
  if (!hint) return null;
  return (
    <div className="drawHint" role="status">
      {t('drawHint.drawingEscOrShortcutToStop', { shortcut: hint.toggle })}
      <span className="drawHint__expiry">
        {hint.keep
          ? t('drawHint.drawingsStayUntilCleared')
          : t('drawHint.drawingsFadeAfterSeconds', { count: hint.fadeSeconds })}
      </span>
    </div>
  );
}

export default DrawHintPill;
