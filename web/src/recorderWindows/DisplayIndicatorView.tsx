// The mark on the display about to be recorded: a glowing frame round its edges and a label at its
// top. It follows window.__displayIndicatorVisible; turning on waits two frames so that the hidden
// state has been painted and the fade-in runs, turning off is at once.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AgentGlow } from '../ui/AgentGlow';
import './recordingOverlays.css';

export function DisplayIndicatorView() {
  const { t } = useTranslation('native');
  const [active, setActive] = useState(false);
  useEffect(() => {
    let frame: number | null = null;
    const update = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
      if (window.__displayIndicatorVisible !== true) {
        setActive(false);
        return;
      }
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          frame = null;
          setActive(window.__displayIndicatorVisible === true);
        });
      });
    };
    update();
    window.addEventListener('display-indicator-visibility', update);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      window.removeEventListener('display-indicator-visibility', update);
    };
  }, []);
  return (
    <>
      <AgentGlow active={active} display />
      <div className="displayIndicator__label" data-active={active ? 'true' : undefined}>
        {t('displayIndicator.thisScreenWillBeRecorded')}
      </div>
    </>
  );
}

export default DisplayIndicatorView;
