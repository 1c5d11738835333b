// The level meter under a clip's volume: while it is on screen and the page is shown, it reads the
// preview's peak for the clip four times a second and shows it against a -60..0 dBFS scale, latches
// clipping until cleared, and says when the preview cannot process the clip's dynamics.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  clipDynamicsStatus,
  clipMeterStatus,
  clipPeakLevel,
  restartClipAudioProcessing,
  type DynamicsStatus,
  type MeterStatus,
} from '../playback/audioGraph';
import { meterReading } from './audioModel';

const POLL_MS = 250;
const SCALE = [
  [-60, '−60'],
  [-30, '−30'],
  [-12, '−12'],
  [0, '0 dB'],
] as const;

/** Whether a user can see the element: laid out, and not inside a closed, hidden, inert or aria-hidden ancestor. */
function onScreen(element: HTMLElement | null): boolean {
  if (!element?.isConnected || element.getClientRects().length === 0) return false;
  for (let at: HTMLElement | null = element.parentElement; at; at = at.parentElement) {
    if (at instanceof HTMLDetailsElement && !at.open) return false;
    if (at.hidden || at.hasAttribute('inert') || at.getAttribute('aria-hidden') === 'true') return false;
  }
  return true;
}

interface Reading {
  peak: number | null;
  status: MeterStatus | null;
  dynamics: DynamicsStatus;
}

export function AudioMeter({ clipId, dynamicsOn }: { clipId: string; dynamicsOn: boolean }) {
  const { t } = useTranslation('editor');
  const box = useRef<HTMLDivElement>(null);
  const [reading, setReading] = useState<Reading>({ peak: null, status: null, dynamics: null });
  const [clipped, setClipped] = useState(false);

  /** Whether the meter lies inside the inspector's scrolled view. */
  const inView = useRef(true);

  const read = useCallback(() => {
    if (document.visibilityState !== 'visible' || !inView.current || !onScreen(box.current)) return;
    const next: Reading = { peak: clipPeakLevel([clipId]), status: clipMeterStatus(clipId), dynamics: clipDynamicsStatus(clipId) };
    if (next.peak !== null && next.peak >= 1) setClipped(true);
    setReading((last) => (last.peak === next.peak && last.status === next.status && last.dynamics === next.dynamics ? last : next));
  }, [clipId]);

  useEffect(() => {
    const element = box.current;
    if (!element || typeof IntersectionObserver !== 'function') return;
    const observer = new IntersectionObserver((entries) => {
      inView.current = entries.some((entry) => entry.isIntersecting);
      read();
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [read]);

  useEffect(() => {
    setClipped(false);
    read();
    const timer = window.setInterval(read, POLL_MS);
    document.addEventListener('visibilitychange', read);
    // Disclosures do not bubble their toggle; the capture phase hears every one of them.
    document.addEventListener('toggle', read, true);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', read);
      document.removeEventListener('toggle', read, true);
    };
  }, [read]);

  const shown = meterReading(reading.peak, reading.status);
  const readout = shown.readout.key === 'level' ? t('inspector.audio.meter.level', { db: shown.readout.db }) : t(`inspector.audio.meter.${shown.readout.key}`);
  const dynamicsMissing = dynamicsOn && reading.dynamics === 'unavailable';
  return (
    <div className="inspectorAudioMeter" ref={box}>
      <div
        className="inspectorAudioMeter__bar"
        role="meter"
        aria-label={t('inspector.audio.meter.label')}
        aria-valuemin={-60}
        aria-valuemax={0}
        aria-valuenow={Math.round(shown.fill * 600 - 600) / 10}
        aria-valuetext={readout}
        data-hot={shown.hot || undefined}
      >
        <span className="inspectorAudioMeter__fill" style={{ width: `${shown.fill * 100}%` }} />
      </div>
      <div className="inspectorAudioMeter__scale" aria-hidden="true">
        {SCALE.map(([db, mark]) => (
          <span key={mark} style={{ left: `${((db + 60) / 60) * 100}%` }}>
            {mark}
          </span>
        ))}
      </div>
      <p className="inspectorAudioMeter__readout">{readout}</p>
      {clipped && (
        <button type="button" className="inspectorAudioMeter__clipped" onClick={() => setClipped(false)}>
          {t('inspector.audio.meter.clipping')}
        </button>
      )}
      {dynamicsMissing && (
        <p className="inspectorNote" role="alert">
          {t('inspector.audio.meter.dynamicsUnavailable')}
        </p>
      )}
      {(reading.status === 'unavailable' || dynamicsMissing) && (
        <button
          type="button"
          onClick={() => {
            restartClipAudioProcessing(clipId);
            read();
          }}
        >
          {t('inspector.audio.meter.retry')}
        </button>
      )}
    </div>
  );
}
