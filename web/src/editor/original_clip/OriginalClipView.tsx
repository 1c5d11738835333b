// One media file of the project as it was recorded, whole, over the preview: a strip with the parts
// the edit uses (numbered in timeline order), the cut stretches between them, what an assistant
// flagged and noticed in the file, and its verdict on a file the edit leaves out. The user plays the
// whole file or only its cut parts, and jumps from a used part to its place on the timeline.

import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { convertFileSrc } from '../../core/localFile';
import { useVideoSource } from '../../media/useVideoSource';
import { needsPlayableCopy } from '../../media/mediaSources';
import type { ProjectSource } from '../../project/model/sources';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { AGENT_STARTED_EVENT } from '../../ui/agentActivity';
import { formatClock } from '../../ui/format';
import { isControlSpace, isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import { flaggedAt, withoutExtension, type Range } from '../workspace/reviewModel';
import { directUrl } from '../playback/playableSources';
import { useWorkspace } from '../workspace/useWorkspace';
import { closeOriginalClip, openOriginalClip, useFootageNotes } from '../workspace/originalClipState';
import { clampParts, cutRanges, partAt, partNumbers, partPlace, playedParts, rootSourceId, sourceUses, usedLength, type PlacedPiece } from '../workspace/sourceUse';
import './originalClip.css';

const K = 'originalClip.';
const END_SLACK = 0.01;
const RESTART_SLACK = 0.05;

type Mode = 'whole' | 'cuts';

export interface OriginalClipViewProps {
  sourceId: string;
  /** Every stretch of the timeline with the file it plays and where. */
  pieces: readonly PlacedPiece[];
  editorPlaying: boolean;
  pauseEditor(): void;
  seekEditor(time: number): void;
}

function mediaUrl(source: ProjectSource, desktop: boolean): { url: string | null; needsCopy: boolean } {
  const needsCopy = needsPlayableCopy(source) || source.info.turn !== undefined;
  try {
    const own = directUrl(source);
    if (own) return { url: own, needsCopy: false };
    if (desktop && !needsCopy && !source.info.audioStreamOnly) return { url: convertFileSrc(source.sourcePath), needsCopy: false };
  } catch (error) {
    console.warn('[original-clip] mediaUrl failed', error);
  }
  return { url: null, needsCopy };
}

export function OriginalClipView({ sourceId, pieces, editorPlaying, pauseEditor, seekEditor }: OriginalClipViewProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const source = ws.sources.find((s) => s.id === sourceId);
  const video = useRef<HTMLVideoElement>(null);
  const [position, setPosition] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [mode, setMode] = useState<Mode>('whole');
  const notes = useFootageNotes(ws.sources, ws.isDesktop);
  const duration = source?.info.duration ?? 0;
  const byId = useMemo(() => new Map(ws.sources.map((s) => [s.id, s])), [ws.sources]);
  const root = source ? rootSourceId(source.id, byId) : sourceId;
  const mine = useMemo(() => pieces.filter((p) => byId.has(p.sourceId) && rootSourceId(p.sourceId, byId) === root), [pieces, byId, root]);
  const parts = useMemo(() => {
    const use = sourceUses(ws.clips, ws.liftedClips, ws.sources).get(root);
    return playedParts(clampParts(use?.parts ?? [], duration), mine);
  }, [ws.clips, ws.liftedClips, ws.sources, root, duration, mine]);
  const numbers = useMemo(() => partNumbers(parts, mine), [parts, mine]);
  const cuts = useMemo(() => cutRanges(parts, duration), [parts, duration]);
  const { url, needsCopy } = useMemo(() => (source ? mediaUrl(source, ws.isDesktop) : { url: null, needsCopy: false }), [source, ws.isDesktop]);
  const [failed, setFailed] = useVideoSource(video, url, '[original-clip]');
  const entry = notes.get(sourceId) ?? notes.get(root);
  const note = entry?.note;

  // The view opens on a paused editor and closes when the editor starts playing again; the pause
  // asked for at opening lands a render later, so only a start after a stop counts.
  const editorWasPlaying = useRef(editorPlaying);
  useEffect(() => {
    pauseEditor();
  }, [pauseEditor]);
  useEffect(() => {
    if (editorPlaying && !editorWasPlaying.current) closeOriginalClip();
    editorWasPlaying.current = editorPlaying;
  }, [editorPlaying]);
  useEffect(() => {
    if (!source) closeOriginalClip();
  }, [source]);
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Element && event.target.closest('.timelineInner')) closeOriginalClip();
    };
    window.addEventListener(AGENT_STARTED_EVENT, closeOriginalClip);
    window.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener(AGENT_STARTED_EVENT, closeOriginalClip);
      window.removeEventListener('pointerdown', onPress, true);
    };
  }, []);

  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const tick = () => {
      const element = video.current;
      if (!element) return;
      let at = element.currentTime;
      if (mode === 'cuts') {
        const inside = partAt(parts, at);
        if (inside >= 0) {
          const end = parts[inside]![1];
          if (end >= duration - END_SLACK) {
            element.pause();
            element.currentTime = duration;
            setPosition(duration);
            setPlaying(false);
            return;
          }
          element.currentTime = end;
          at = end;
        }
      }
      setPosition(at);
      if (element.ended || element.paused) {
        setPlaying(false);
        return;
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [playing, mode, parts, duration]);

  const seek = (to: number) => {
    const at = Math.max(0, Math.min(duration, to));
    if (video.current) video.current.currentTime = at;
    setPosition(at);
  };

  /** The next cut stretch from a time: the end of the part holding it, or the first cut when that is the file's end. */
  const nextCutFrom = (at: number) => {
    const inside = partAt(parts, at);
    if (inside < 0) return at;
    const end = parts[inside]![1];
    return end >= duration - END_SLACK ? (cuts[0]?.[0] ?? at) : end;
  };

  const toggle = () => {
    const element = video.current;
    if (!element) return;
    if (playing) {
      element.pause();
      setPlaying(false);
      return;
    }
    let at = element.currentTime >= duration - RESTART_SLACK ? 0 : element.currentTime;
    if (mode === 'cuts') at = nextCutFrom(at);
    if (at !== element.currentTime) seek(at);
    element.play().then(
      () => setPlaying(true),
      () => setFailed(true),
    );
  };

  const chooseMode = (next: Mode) => {
    setMode(next);
    if (next === 'cuts') seek(nextCutFrom(video.current?.currentTime ?? position));
  };

  const current = partAt(parts, position);
  const place = current >= 0 ? partPlace(mine, parts[current]!, position) : undefined;
  const showOnTimeline = () => {
    if (!place) return;
    const clip =
      ws.clips.find((c) => c.id === place.clipId) ??
      ws.liftedClips.find((c) => c.id === place.clipId);
    closeOriginalClip();
    seekEditor(place.at);
    requestAnimationFrame(() => {
      document.querySelector(`[data-clip-id="${CSS.escape(place.clipId)}"]`)?.scrollIntoView({ block: 'nearest', inline: 'center' });
      if (clip) ws.setClipSelection([{ clipId: clip.id, lane: source?.info.hasVideo ? 'video' : 'audio' }]);
    });
  };

  const latest = useRef({ toggle, seek, position, duration, frameRate: source?.info.frameRate });
  latest.current = { toggle, seek, position, duration, frameRate: source?.info.frameRate };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (isDialogOpen() || isTextEntry(target) || isMenuOrSelectOpen()) return;
      const now = latest.current;
      const step = 1 / (now.frameRate && now.frameRate > 0 ? now.frameRate : 30);
      let handled = true;
      if (event.key === 'Escape' && !document.fullscreenElement) closeOriginalClip();
      else if (matchesShortcut(event, 'play-pause')) {
        if (isControlSpace(event, target)) return;
        now.toggle();
      } else if (matchesShortcut(event, 'second-back')) now.seek(now.position - 1);
      else if (matchesShortcut(event, 'second-forward')) now.seek(now.position + 1);
      else if (matchesShortcut(event, 'frame-back')) now.seek(now.position - step);
      else if (matchesShortcut(event, 'frame-forward')) now.seek(now.position + step);
      else handled = false;
      if (handled) {
        event.preventDefault();
        event.stopImmediatePropagation();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  // While the view is open the timeline shows which of its cards play this file.
  const ownCards = [...ws.clips, ...ws.liftedClips]
    .filter((c) => byId.has(c.sourceId) && rootSourceId(c.sourceId, byId) === root)
    .map((c) => `.timelineClipCard[data-clip-id="${CSS.escape(c.id)}"]`);
  const cardStyle = [
    `.timelineClipCard { opacity: 0.4; }`,
    ...(ownCards.length > 0
      ? [`${ownCards.join(', ')} { opacity: 1; }`, `${ownCards.map((c) => `${c}:not([data-selected])`).join(', ')} { box-shadow: 0 0 0 2px var(--accent); }`]
      : []),
  ].join('\n');

  if (!source) return null;
  const name = withoutExtension(source.sourcePath.slice(Math.max(source.sourcePath.lastIndexOf('/'), source.sourcePath.lastIndexOf('\\')) + 1));
  const fileName = source.sourcePath.slice(Math.max(source.sourcePath.lastIndexOf('/'), source.sourcePath.lastIndexOf('\\')) + 1);
  const pct = (s: number) => `${duration > 0 ? (s / duration) * 100 : 0}%`;
  const message = !url || failed ? (!url && needsCopy ? t(`${K}needsCopy`) : t(`${K}cannotPlay`)) : null;
  const flaggedHere = flaggedAt(note, position);
  const used = usedLength(parts);
  const skip = note?.skip;
  const verdict =
    skip?.kind === 'duplicate'
      ? t(`${K}duplicateOf`, { name: entry?.keptName ?? skip.of })
      : skip?.kind === 'unusable'
        ? t(`${K}unusable`)
        : t(`${K}usableNotUsed`);
  const onStrip = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.type === 'pointermove' && event.buttons === 0) return;
    if (event.type === 'pointerdown') event.currentTarget.setPointerCapture?.(event.pointerId);
    const box = event.currentTarget.getBoundingClientRect();
    seek(((event.clientX - box.left) / Math.max(1, box.width)) * duration);
  };
  const rangeText = ([a, b]: Range) => `${formatClock(a)}–${formatClock(b)}`;

  return (
    <section className="originalClip" aria-label={t(`${K}label`, { name })} data-mode={mode}>
      <style>{cardStyle}</style>
      <header className="originalClip__header">
        <span aria-hidden="true">🎞</span>
        <strong>{t(`${K}title`)}</strong>
        <span className="originalClip__name" title={fileName}>
          {name}
        </span>
        {note?.description && (
          <span className="originalClip__chip" title={t(`${K}descriptionTitle`, { description: note.description })}>
            {note.description}
          </span>
        )}
        <button type="button" className="lq-ghost-button" onClick={closeOriginalClip} title={t(`${K}backTitle`)}>
          {t(`${K}back`)}
        </button>
      </header>
      {parts.length === 0 && note && (
        <div className="originalClip__verdict" data-verdict={skip?.kind ?? 'usable'}>
          <p>
            <strong>{verdict}</strong> {skip?.reason ?? (skip ? '' : t(`${K}nothingWrong`))}
          </p>
          {entry?.keptSourceId && (
            <button type="button" className="lq-ghost-button" onClick={() => openOriginalClip(entry.keptSourceId!)}>
              {t(`${K}watchKept`, { name: entry.keptName })}
            </button>
          )}
        </div>
      )}
      <div className="originalClip__stage">
        <video ref={video} playsInline disablePictureInPicture onClick={toggle} onError={() => url && setFailed(true)} />
        {!source.info.hasVideo && (
          <span className="originalClip__speaker" aria-hidden="true">
            🔊
          </span>
        )}
        {parts.length > 0 && current < 0 && (
          <div className="originalClip__veil">
            <span className="originalClip__chip">
              {note ? t(`${K}cutBecause`, { reason: flaggedHere?.reason ?? t(`${K}deadTime`) }) : t(`${K}cutFromEdit`)}
            </span>
          </div>
        )}
        {current >= 0 && place && (
          <span className="originalClip__chip originalClip__inEdit">
            {t(`${K}inEdit`, { part: numbers[current], parts: parts.length, time: formatClock(place.at) })}
          </span>
        )}
        {message && <p className="originalClip__message">{message}</p>}
      </div>
      <div
        className="originalClip__strip"
        role="slider"
        tabIndex={0}
        data-transport-area=""
        aria-label={t(`${K}position`)}
        aria-valuemin={0}
        aria-valuemax={Math.round(duration * 100) / 100}
        aria-valuenow={Math.round(position * 100) / 100}
        aria-valuetext={t(`${K}positionText`, { time: formatClock(position), total: formatClock(duration) })}
        onPointerDown={onStrip}
        onPointerMove={onStrip}
      >
        {note?.flagged.map((f) => (
          <span
            key={`f${f.start}`}
            className="originalClip__flagged"
            style={{ left: pct(f.start), width: pct(f.end - f.start) }}
            title={`${rangeText([f.start, f.end])} · ${f.reason ?? note.handling ?? t(`${K}deadTime`)}`}
          />
        ))}
        {parts.map(([a, b], i) => {
          const at = partPlace(mine, [a, b], a);
          return (
            <span
              key={`p${a}`}
              className="originalClip__part"
              data-part={numbers[i]}
              data-current={i === current ? 'true' : undefined}
              data-sound-only={!source.info.hasVideo ? 'true' : undefined}
              style={{ left: pct(a), width: pct(b - a) }}
              title={t(`${K}partTitle`, { part: numbers[i], start: formatClock(a), end: formatClock(b), at: formatClock(at?.at ?? 0) })}
            >
              {duration > 0 && (b - a) / duration >= 0.035 ? numbers[i] : ''}
            </span>
          );
        })}
        {note?.observations.map((o) => (
          <span key={`o${o.second}`} className="originalClip__dot" style={{ left: pct(o.second) }} title={t(`${K}sawAt`, { time: formatClock(o.second), text: o.text })} />
        ))}
        <span className="originalClip__head" style={{ left: pct(position) }} />
      </div>
      {note && note.flagged.length > 0 && (
        <div className="originalClip__labels">
          {note.flagged.map((f, i) => {
            const late = f.start > duration * 0.8;
            const next = note.flagged[i + 1];
            const room = next ? `calc(${pct(next.start - f.start)} - 8px)` : undefined;
            return (
              <span key={`l${f.start}`} style={late ? { right: 0, maxWidth: '30%' } : { left: pct(f.start), maxWidth: room }}>
                {f.reason ?? t(`${K}deadTime`)}
              </span>
            );
          })}
        </div>
      )}
      <div className="originalClip__ticks">
        <span>{formatClock(0)}</span>
        <span>{formatClock(duration)}</span>
      </div>
      <div className="originalClip__controls">
        <button type="button" className="lq-ghost-button" onClick={toggle} disabled={message !== null} aria-pressed={playing}>
          {playing ? t(`${K}pause`) : t(`${K}play`)}
        </button>
        <span className="originalClip__time">
          {formatClock(position)} / {formatClock(duration)}
        </span>
        <span className="originalClip__summary">
          {parts.length > 0 ? t(`${K}used`, { used: formatClock(used), total: formatClock(duration), count: parts.length }) : t(`${K}notUsed`)}
        </span>
        {parts.length > 0 && (
          <>
            <div className="originalClip__modes" role="radiogroup" aria-label={t(`${K}whatToPlay`)}>
              <button type="button" role="radio" aria-checked={mode === 'whole'} title={t(`${K}wholeTitle`)} onClick={() => chooseMode('whole')}>
                {t(`${K}whole`)}
              </button>
              <button
                type="button"
                role="radio"
                aria-checked={mode === 'cuts'}
                title={t(`${K}cutsTitle`)}
                disabled={cuts.length === 0}
                onClick={() => chooseMode('cuts')}
              >
                {t(`${K}cuts`)}
              </button>
            </div>
            <button
              type="button"
              className="lq-ghost-button"
              disabled={!place}
              title={place ? t(`${K}showTitle`) : t(`${K}showDisabled`)}
              onClick={showOnTimeline}
            >
              {t(`${K}show`)}
            </button>
          </>
        )}
      </div>
    </section>
  );
}
