// The countdown pill before a take: a red dot, "Recording in" and the number the core put into
// window.__recordingCountdown; each new number enters with a short pop. Nothing while it is null.

import { useTranslation } from 'react-i18next';
import { usePageGlobal } from './usePageGlobal';
import './recordingOverlays.css';

declare global {
  interface Window {
    __recordingCountdown?: number | null;
    __displayIndicatorVisible?: boolean;
    __drawHint?: unknown;
  }
}

const readCountdown = (): number | null => (typeof window.__recordingCountdown === 'number' ? window.__recordingCountdown : null);

export function RecordingCountdownView() {
  const { t } = useTranslation('native');
  const n = usePageGlobal('recording-countdown', readCountdown);
  if (n === null) return null;
  return (
    <div className="recordingCountdown__stage">
      <div className="recordingCountdown" role="status" aria-live="assertive">
        <span className="recordingCountdown__dot" aria-hidden="true" />
        <span className="recordingCountdown__label">{t('recordingCountdown.recordingIn')}</span>
        <span key={n} className="recordingCountdown__n">
          {n}
        </span>
      </div>
    </div>
  );
}

export default RecordingCountdownView;
