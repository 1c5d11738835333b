// The analysis dialog's player of one clip: the whole clip, or only the spans of one mode (the parts
// the edit keeps or cut, the AI's best part or the parts it marked to skip), one after another. A
// map of the clip shows those stretches and seeks on press and drag.

import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { convertFileSrc } from '../../core/localFile';
import { useVideoSource } from '../../media/useVideoSource';
import type { ProjectSource } from '../../project/model/sources';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { formatClock } from '../../ui/format';
import { isControlSpace, isTextEntry } from '../../ui/interaction';
import { directUrl, servedOnDemand } from '../playback/playableSources';
import { usedLength } from '../workspace/sourceUse';
import { PLAYER_MODES, playerSpans, startOfSpans, stepThroughSpans, type PlayerMode } from './analysisModel';
import type { ClipNote, Range, ReviewClip } from '../workspace/reviewModel';

const K = 'footageReview.player.';

const preciseTime = (seconds: number) => {
  const m = Math.floor(seconds / 60);
  return `${m}:${(seconds - m * 60).toFixed(1).padStart(4, '0')}`;
};

function mediaUrlOf(clip: ReviewClip, source: ProjectSource | undefined): { url: string | null; needsCopy: boolean } {
  try {
    if (source) {
      const url = directUrl(source);
      return { url, needsCopy: url === null && (servedOnDemand(source) || source.info.turn !== undefined) };
    }
    return { url: convertFileSrc(clip.path), needsCopy: false };
  } catch (error) {
    console.warn('[ai-analysis] mediaUrl failed', error);
    return { url: null, needsCopy: false };
  }
}

export interface ClipPlayerProps {
  clip: ReviewClip;
  source: ProjectSource | undefined;
  used: readonly Range[];
  note: ClipNote | undefined;
  desktop: boolean;
}

export function ClipPlayer({ clip, source, used, note, desktop }: ClipPlayerProps) {
  const { t } = useTranslation('editor');
  const video = useRef<HTMLVideoElement>(null);
  const duration = clip.durationSec ?? source?.info.duration ?? 0;
  const [mode, setMode] = useState<PlayerMode>('whole');
  const [position, setPosition] = useState(0);
  const [playing, setPlaying] = useState(false);
  const { url, needsCopy } = useMemo(() => (desktop ? mediaUrlOf(clip, source) : { url: null, needsCopy: false }), [clip, source, desktop]);
  const [failed, setFailed] = useVideoSource(video, url, '[ai-analysis]');
  const modes = PLAYER_MODES.filter((m) => playerSpans(m, duration, used, note).length > 0);
  const spans = useMemo(() => playerSpans(mode, duration, used, note), [mode, duration, used, note]);

  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const tick = () => {
      const element = video.current;
      if (!element) return;
      const step = stepThroughSpans(spans, element.currentTime);
      if (step.kind === 'jump') element.currentTime = step.to;
      if (step.kind === 'stop') {
        element.pause();
        element.currentTime = step.at;
        setPosition(step.at);
        setPlaying(false);
        return;
      }
      setPosition(element.currentTime);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [playing, spans]);

  const seek = (to: number) => {
    const at = Math.max(0, Math.min(duration, to));
    if (video.current) video.current.currentTime = at;
    setPosition(at);
  };

  const toggle = () => {
    const element = video.current;
    if (!element) return;
    if (playing) {
      element.pause();
      setPlaying(false);
      return;
    }
    const start = startOfSpans(spans, element.currentTime);
    if (start !== undefined && start !== element.currentTime) element.currentTime = start;
    element.play().then(
      () => setPlaying(true),
      () => setFailed(true),
    );
  };

  // The editor's play-pause shortcut plays this clip while the dialog shows it.
  const latestToggle = useRef(toggle);
  latestToggle.current = toggle;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!matchesShortcut(event, 'play-pause') || isTextEntry(target) || isControlSpace(event, target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      latestToggle.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const choose = (next: PlayerMode) => {
    setMode(next);
    const start = startOfSpans(playerSpans(next, duration, used, note), video.current?.currentTime ?? position);
    if (start !== undefined) seek(start);
  };

  const onMapPointer = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.type === 'pointermove' && event.buttons === 0) return;
    const box = event.currentTarget.getBoundingClientRect();
    if (event.type === 'pointerdown') event.currentTarget.setPointerCapture?.(event.pointerId);
    seek(((event.clientX - box.left) / Math.max(1, box.width)) * duration);
  };

  const message = !url || failed ? (needsCopy ? t(`${K}needsCopy`) : t(`${K}cannotPlay`)) : null;
  const pct = (seconds: number) => `${duration > 0 ? (seconds / duration) * 100 : 0}%`;
  const band = (kind: string, [a, b]: Range, key: string) => (
    <span key={key} className={`clipPlayer__${kind}`} style={{ left: pct(a), width: pct(b - a) }} />
  );
  const usedTotal = usedLength(used);
  return (
    <div className="clipPlayer" data-mode={mode} data-playing={playing ? 'true' : undefined}>
      <div className="clipPlayer__stage">
        <video ref={video} playsInline disablePictureInPicture onClick={toggle} onError={() => url && setFailed(true)} />
        {message && <p className="clipPlayer__message">{message}</p>}
      </div>
      <div className="clipPlayer__controls">
        <button type="button" className="lq-ghost-button" onClick={toggle} disabled={message !== null} aria-pressed={playing}>
          {playing ? t(`${K}pause`) : t(`${K}play`)}
        </button>
        <span className="clipPlayer__time">
          {formatClock(position)} / {formatClock(duration)}
        </span>
        <div className="clipPlayer__modes" role="group" aria-label={t(`${K}modes`)}>
          {modes.map((m) => (
            <button key={m} type="button" aria-pressed={mode === m} title={t(`${K}modeTitle.${m}`)} onClick={() => choose(m)}>
              {t(`${K}mode.${m}`)}
            </button>
          ))}
        </div>
      </div>
      <div
        className="clipPlayer__map"
        role="slider"
        tabIndex={0}
        aria-label={t(`${K}position`)}
        aria-valuemin={0}
        aria-valuemax={Math.round(duration * 100) / 100}
        aria-valuenow={Math.round(position * 100) / 100}
        aria-valuetext={t(`${K}positionText`, { time: formatClock(position), total: formatClock(duration) })}
        onPointerDown={onMapPointer}
        onPointerMove={onMapPointer}
      >
        {used.map((r, i) => band('used', r, `u${i}`))}
        {note?.bestPart && band('best', note.bestPart, 'best')}
        {note?.action.map((r, i) => band('action', r, `a${i}`))}
        {note?.flagged.map((f, i) => band('skip', [f.start, f.end], `s${i}`))}
        {note?.observations.map((o, i) => (
          <span key={`o${i}`} className="clipPlayer__moment" style={{ left: pct(o.second) }} title={o.text} />
        ))}
        <span className="clipPlayer__head" style={{ left: pct(position) }} />
      </div>
      <ul className="clipPlayer__legend">
        {note?.bestPart && <li>{t(`${K}legendBest`, { range: `${preciseTime(note.bestPart[0])}–${preciseTime(note.bestPart[1])}` })}</li>}
        {note && note.action.length > 0 && <li>{t(`${K}legendAction`)}</li>}
        {note && note.flagged.length > 0 && <li>{t(`${K}legendSkip`)}</li>}
        {note && note.observations.length > 0 && <li>{t(`${K}legendMoments`)}</li>}
        <li>
          {used.length > 0
            ? t(`${K}legendUsed`, { used: formatClock(usedTotal), total: formatClock(duration), count: used.length })
            : t(`${K}notUsed`)}
        </li>
      </ul>
    </div>
  );
}
