// One project on the projects home: a card (thumbnail grid) or a row (list) with its name, the time
// of its last edit, its kind or duration, the rename editor, and the button of its menu.

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { usePoster } from '../media/usePoster';
import { isListSummary, listSummaryOf, type ListSummary, type StillSource } from '../project/model/listSummary';
import type { ProjectFile } from '../project/model/projectFile';
import { mediaAddress } from '../project/store/files';
import { formatClock, formatDateAndTime, formatRelativeTime } from '../ui/format';
import { PROJECT_NAME_MAX } from './homeModel';

export interface ProjectCardProps {
  project: ProjectFile;
  layout: 'thumbnails' | 'list';
  selecting: boolean;
  selected: boolean;
  renaming: boolean;
  opening: boolean;
  now: number;
  onOpen(): void;
  onToggle(): void;
  onMenu(x: number, y: number): void;
  onRenameCommit(text: string): void;
  onRenameCancel(): void;
  onPreload(): void;
  onVisible(): void;
  onDragStart(event: ReactPointerEvent<HTMLElement>): void;
  /** No live preview now: a drag, a selection, a rename, a question or a menu is under way. */
  previewBlocked: boolean;
  /** This card's live preview is the one that may play (one card at a time). */
  previewing: boolean;
  /** The card is pointed at or focused (true), or no longer (false). */
  onPoint(pointed: boolean): void;
}

const PRELOAD_AFTER_MS = 75;
const SUMMARY_AFTER_MS = 150;
const POSTER_AFTER_MS = 250;
const PREVIEW_AFTER_MS = 150;

// The preview engine is the editor's: it is fetched only when a card is first pointed at.
const CardPreview = lazy(() => import('./CardPreview'));

/** Whether this pointer can hover (a mouse or a pen above the screen, not a finger). */
const canHover = (event: ReactPointerEvent<HTMLElement>) => event.pointerType !== 'touch';

/**
 * The live preview over the resting picture: mounted once the card has been pointed at for a
 * moment, shown once its pictures are drawn, and gone when the card is let go, scrolled away, or
 * the window loses the focus or is hidden.
 */
function LivePreview({ project, active }: { project: ProjectFile; active: boolean }) {
  const [mounted, setMounted] = useState(false);
  const [ready, setReady] = useState<string | null>(null);
  const key = `${project.id}:${project.updatedAt}`;
  useEffect(() => {
    if (!active) {
      setMounted(false);
      setReady(null);
      return;
    }
    const timer = setTimeout(() => setMounted(true), PREVIEW_AFTER_MS);
    return () => clearTimeout(timer);
  }, [active]);
  const onReady = useCallback(() => setReady(key), [key]);
  if (!mounted) return null;
  return (
    <div className="lq-card-preview-layer" data-ready={ready === key || undefined}>
      <Suspense fallback={null}>
        <CardPreview key={key} projectId={project.id} name={project.name} active={active} onReady={onReady} />
      </Suspense>
    </div>
  );
}

/** The card is in view (with a margin) and the window is shown and focused; false once any of these ends. */
function useStillShown(card: RefObject<HTMLElement | null>, watching: boolean): boolean {
  const [shown, setShown] = useState(true);
  useEffect(() => {
    if (!watching) {
      setShown(true);
      return;
    }
    const leave = () => setShown(false);
    const onVisibility = () => document.hidden && leave();
    window.addEventListener('blur', leave);
    document.addEventListener('visibilitychange', onVisibility);
    const element = card.current;
    const observer =
      element && typeof IntersectionObserver !== 'undefined'
        ? new IntersectionObserver(([entry]) => entry && !entry.isIntersecting && leave(), { rootMargin: '100px' })
        : null;
    if (element) observer?.observe(element);
    return () => {
      window.removeEventListener('blur', leave);
      document.removeEventListener('visibilitychange', onVisibility);
      observer?.disconnect();
    };
  }, [card, watching]);
  return shown;
}

/**
 * What the card shows of its project: the list summary, or, for a project the store holds whole (one
 * saved, created, renamed or duplicated in this session), the summary of its document.
 */
function cardSummary(project: ProjectFile): ListSummary | undefined {
  if (isListSummary(project.listSummary)) return project.listSummary;
  return project.listSummary === undefined && project.unreadable === undefined ? listSummaryOf(project) : undefined;
}

/** A click on one of the card's own controls is theirs, not the card's. */
const OWN_CONTROLS = 'button, input, a, label, [role="menu"]';

/** The picture that stands for the project: a picture file itself, or a video's poster once the card has been in view a moment. */
function StillPicture({ source, inView }: { source: StillSource; inView: boolean }) {
  const image = source.info.isImage === true;
  const poster = usePoster(source, !image && inView);
  const [failed, setFailed] = useState<string | null>(null);
  let url: string | null = poster;
  if (image) {
    try {
      url = mediaAddress(source.sourcePath);
    } catch {
      url = null;
    }
  }
  if (!url || url === failed) return null;
  return <img className="lq-project-still-picture" src={url} alt="" draggable={false} onError={() => setFailed(url)} />;
}

export function ProjectCard(props: ProjectCardProps) {
  const { t, i18n } = useTranslation(['projects', 'common']);
  const { project } = props;
  const card = useRef<HTMLLIElement | null>(null);
  const hover = useRef<ReturnType<typeof setTimeout> | null>(null);
  const summary = useMemo(() => cardSummary(project), [project]);
  const [inView, setInView] = useState(false);

  // A card that stays in view asks for its summary (kind and duration).
  const { onVisible } = props;
  useEffect(() => {
    const element = card.current;
    if (!element || typeof IntersectionObserver === 'undefined' || summary) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const observer = new IntersectionObserver(
      ([entry]) => {
        if (timer) clearTimeout(timer);
        timer = entry?.isIntersecting && !document.hidden ? setTimeout(onVisible, SUMMARY_AFTER_MS) : null;
      },
      { rootMargin: '100px' },
    );
    observer.observe(element);
    return () => {
      if (timer) clearTimeout(timer);
      observer.disconnect();
    };
  }, [onVisible, summary]);

  // The poster is asked for once the card has stayed in view for a moment, not while a list scrolls past.
  const still = summary?.stillSource ?? null;
  useEffect(() => {
    const element = card.current;
    if (!element || !still || inView) return;
    if (typeof IntersectionObserver === 'undefined') {
      setInView(true);
      return;
    }
    let timer: ReturnType<typeof setTimeout> | null = null;
    const observer = new IntersectionObserver(([entry]) => {
      if (timer) clearTimeout(timer);
      timer = entry?.isIntersecting ? setTimeout(() => setInView(true), POSTER_AFTER_MS) : null;
    });
    observer.observe(element);
    return () => {
      if (timer) clearTimeout(timer);
      observer.disconnect();
    };
  }, [still, inView]);

  // The grid's cards play their edit while pointed at or focused.
  const { onPoint } = props;
  const grid = props.layout === 'thumbnails';
  const pointed = useRef({ hover: false, focus: false });
  const point = (change: Partial<{ hover: boolean; focus: boolean }>) => {
    const before = pointed.current.hover || pointed.current.focus;
    pointed.current = { ...pointed.current, ...change };
    const now = pointed.current.hover || pointed.current.focus;
    if (now !== before) onPoint(now);
  };
  const stillShown = useStillShown(card, props.previewing);
  useEffect(() => {
    if (!stillShown) {
      pointed.current = { hover: false, focus: false };
      onPoint(false);
    }
  }, [stillShown, onPoint]);
  const previewActive = grid && props.previewing && !props.previewBlocked && stillShown && !document.hidden;

  const when = formatRelativeTime(project.updatedAt, i18n.language, t, props.now);
  const fullDate = formatDateAndTime(project.updatedAt, i18n.language);
  const duration = summary?.durationSec;

  return (
    <li
      ref={card}
      className="lq-project-card"
      data-project-id={project.id}
      data-selected={props.selected || undefined}
      data-layout={props.layout}
      aria-busy={props.opening || undefined}
      onPointerEnter={(event) => {
        hover.current = setTimeout(props.onPreload, PRELOAD_AFTER_MS);
        if (canHover(event)) point({ hover: true });
      }}
      onPointerLeave={() => {
        if (hover.current) clearTimeout(hover.current);
        point({ hover: false });
      }}
      onFocus={() => point({ focus: true })}
      onBlur={(event) => {
        if (!(event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget))) point({ focus: false });
      }}
      onPointerDown={(event) => {
        props.onPreload();
        props.onDragStart(event);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onMenu(event.clientX, event.clientY);
      }}
      onClick={(event) => {
        if (props.renaming || (event.target instanceof Element && event.target.closest(OWN_CONTROLS))) return;
        if (props.selecting) props.onToggle();
        else props.onOpen();
      }}
    >
      {props.selecting && (
        <input
          type="checkbox"
          className="lq-project-check"
          checked={props.selected}
          aria-label={t('home.selection.selectOne', { name: project.name })}
          onChange={props.onToggle}
        />
      )}
      <div className="lq-project-still" data-kind={summary?.kind ?? 'unknown'} aria-hidden="true">
        {still && <StillPicture source={still} inView={inView} />}
        {grid && <LivePreview project={project} active={previewActive} />}
        {summary?.kind === 'empty' && props.layout === 'thumbnails' ? t('home.card.emptyTimeline') : null}
        {props.layout === 'thumbnails' && duration !== undefined && duration > 0 && (
          <span className="lq-project-duration">{formatClock(duration)}</span>
        )}
      </div>
      <div className="lq-project-text">
        {props.renaming ? (
          <RenameInput name={project.name} onCommit={props.onRenameCommit} onCancel={props.onRenameCancel} />
        ) : (
          <button
            type="button"
            className="lq-project-name"
            data-drag-handle
            onFocus={props.onPreload}
            onClick={() => (props.selecting ? props.onToggle() : props.onOpen())}
            aria-label={t('home.card.action', {
              action: props.selecting ? t('home.card.select') : t('home.card.open'),
              name: project.name,
            })}
          >
            {project.name}
          </button>
        )}
        {project.unreadable === undefined ? (
          <span className="lq-project-edited" title={fullDate}>
            {props.opening ? t('home.card.opening') : t('home.card.edited', { when })}
          </span>
        ) : (
          <span className="lq-project-unreadable">{t('home.card.unreadable', { reason: project.unreadable })}</span>
        )}
        {props.layout === 'list' && duration !== undefined && duration > 0 && (
          <span className="lq-project-duration">{t('home.card.duration', { duration: formatClock(duration) })}</span>
        )}
      </div>
      <button
        type="button"
        className="lq-project-more"
        aria-label={t('home.card.more', { name: project.name })}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          props.onMenu(box.left, box.bottom);
        }}
      >
        ⋯
      </button>
    </li>
  );
}

/** The name field of a rename: Enter commits, Escape cancels, leaving the field commits. */
export function RenameInput({
  name,
  label,
  onCommit,
  onCancel,
}: {
  name: string;
  label?: string;
  onCommit(text: string): void;
  onCancel(): void;
}) {
  const { t } = useTranslation('projects');
  const [text, setText] = useState(name);
  const input = useRef<HTMLInputElement | null>(null);
  const done = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      ref={input}
      className="lq-rename-input"
      value={text}
      maxLength={PROJECT_NAME_MAX}
      aria-label={label ?? t('home.card.renameLabel', { name })}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(true);
        if (event.key === 'Escape') {
          event.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}
