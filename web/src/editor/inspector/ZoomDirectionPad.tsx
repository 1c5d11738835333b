// The framing window's direction pad: a press nudges the window by 0.1 % at once, and holding the
// button keeps nudging, faster the longer it is held, until the button is let go or the window
// loses the user's attention.

import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { nudgeRepeatDelay } from '../../framing/zoomFraming';

const STEP = 0.1;
const DIRECTIONS = [
  { name: 'up', dx: 0, dy: -STEP },
  { name: 'left', dx: -STEP, dy: 0 },
  { name: 'right', dx: STEP, dy: 0 },
  { name: 'down', dx: 0, dy: STEP },
] as const;

export function DirectionPad({ onNudge, onCentre }: { onNudge(dx: number, dy: number): void; onCentre(): void }) {
  const { t } = useTranslation('editor');
  const hold = useRef<{ timer: ReturnType<typeof setTimeout>; since: number } | null>(null);
  const latest = useRef(onNudge);
  latest.current = onNudge;

  const stop = () => {
    if (hold.current) clearTimeout(hold.current.timer);
    hold.current = null;
  };
  useEffect(() => {
    const onHidden = () => document.visibilityState === 'hidden' && stop();
    window.addEventListener('blur', stop);
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      stop();
      window.removeEventListener('blur', stop);
      document.removeEventListener('visibilitychange', onHidden);
    };
  }, []);

  const start = (event: ReactPointerEvent<HTMLButtonElement>, dx: number, dy: number) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    stop();
    latest.current(dx, dy);
    const since = performance.now();
    const repeat = () => {
      if (!hold.current) return;
      latest.current(dx, dy);
      hold.current.timer = setTimeout(repeat, nudgeRepeatDelay(performance.now() - since));
    };
    hold.current = { since, timer: setTimeout(repeat, nudgeRepeatDelay(0)) };
  };

  return (
    <div className="zoomPad" role="group" aria-label={t('inspector.zoom.pad')}>
      {DIRECTIONS.map(({ name, dx, dy }) => (
        <button
          key={name}
          type="button"
          className={`zoomPad__${name}`}
          aria-label={t(`inspector.zoom.move.${name}`)}
          title={t(`inspector.zoom.moveTitle.${name}`)}
          onPointerDown={(event) => start(event, dx, dy)}
          onPointerUp={stop}
          onPointerCancel={stop}
          onLostPointerCapture={stop}
          onBlur={stop}
          // A click from the keyboard nudges once; a pointer's press has nudged already.
          onClick={(event) => event.detail === 0 && onNudge(dx, dy)}
        >
          <span aria-hidden="true">{{ up: '▲', left: '◀', right: '▶', down: '▼' }[name]}</span>
        </button>
      ))}
      <button type="button" className="zoomPad__centre" aria-label={t('inspector.zoom.move.centre')} title={t('inspector.zoom.moveTitle.centre')} onClick={onCentre}>
        <span aria-hidden="true">●</span>
      </button>
    </div>
  );
}
