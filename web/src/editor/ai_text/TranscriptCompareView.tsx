// The before-and-after view of an AI reply: the transcript with every proposed change as a mark
// that can be left out or put back, either in two panes that scroll together or, for cuts, in one
// pane with a switch that previews the result. Hovering a mark shows its word timing.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  buildComparePanes,
  charPieces,
  formatPreciseTime,
  formatTime,
  groupOf,
  isSmallChange,
  keepsTiming,
  placeWordTiming,
  type ComparePara,
  type Piece,
  type Placement,
} from './compareModel';
import type { CompareChange, CompareSource, TimedText } from '../workspace/proofread';

export interface TranscriptCompareViewProps {
  source: CompareSource;
  accepted: ReadonlySet<string>;
  onToggle(key: string): void;
  beforeHeading?: string;
  formatAfterHeading(ticked: number, total: number): string;
  blockedLabel: string;
  afterPaneLabel: string;
  itemNoun: string;
  excludeVerb: string;
  includeVerb: string;
  strikeBefore?: boolean;
  preciseChanges?: boolean;
  /** One pane with a result preview switch when given. */
  previewLabel?: string;
  previewResetKey?: unknown;
}

const TOOLTIP_ID = 'ptv-word-timing';
const HIDE_MS = 180;

interface Hover {
  change: CompareChange;
  word: number | null;
  side: 'before' | 'after';
  anchor: DOMRect;
}

function WordTimingTooltip({ hover, onEnter, onLeave }: { hover: Hover; onEnter(): void; onLeave(): void }) {
  const { t } = useTranslation('editor');
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Placement | null>(null);
  const timing = hover.change.wordTiming!;
  useLayoutEffect(() => {
    const height = box.current?.scrollHeight ?? 200;
    setPlace(placeWordTiming(hover.anchor, { width: window.innerWidth, height: window.innerHeight }, height));
  }, [hover]);
  const span = (w: TimedText) => `${formatPreciseTime(w.start)}–${formatPreciseTime(w.end)}`;
  const shared = keepsTiming(timing);
  const single = timing.before.length === 1 && timing.after.length === 1 ? 0 : null;
  const selected = hover.word ?? single;
  const list = (words: TimedText[], heading: string, label: string) => (
    <div className="wordTiming__list" aria-label={label}>
      <h4>{heading}</h4>
      <ol>
        {words.map((w, i) => (
          <li key={i} data-selected={selected === i || undefined}>
            {w.text} · {span(w)}
          </li>
        ))}
      </ol>
    </div>
  );
  return (
    <div
      ref={box}
      id={TOOLTIP_ID}
      role="tooltip"
      className="wordTiming"
      style={place ? { left: place.left, top: place.top, width: place.width, maxHeight: place.maxHeight } : { visibility: 'hidden' }}
      onPointerEnter={onEnter}
      onPointerLeave={onLeave}
    >
      <h3>{t('compareView.timingTitle')}</h3>
      {shared && selected !== null ? (
        <>
          <p>
            {t('compareView.timingWord', { number: selected + 1 })}: {timing.before[selected]!.text} → {timing.after[selected]!.text} · {span(timing.after[selected]!)}
          </p>
          <p className="lq-hint">{t('compareView.timingKept')}</p>
          <table>
            <thead>
              <tr>
                <th>{t('compareView.before')}</th>
                <th>{t('compareView.after')}</th>
                <th>{t('compareView.start')}</th>
                <th>{t('compareView.end')}</th>
              </tr>
            </thead>
            <tbody>
              {timing.before.map((w, i) => (
                <tr key={i} data-selected={selected === i || undefined}>
                  <td>{w.text}</td>
                  <td>{timing.after[i]!.text}</td>
                  <td>{formatPreciseTime(w.start)}</td>
                  <td>{formatPreciseTime(w.end)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      ) : (
        <>
          {selected !== null && (hover.side === 'before' ? timing.before : timing.after)[selected] && (
            <p>
              {t(hover.side === 'before' ? 'compareView.originalWord' : 'compareView.replacementWord', { number: selected + 1 })}:{' '}
              {(hover.side === 'before' ? timing.before : timing.after)[selected]!.text} · {span((hover.side === 'before' ? timing.before : timing.after)[selected]!)}
            </p>
          )}
          <p className="lq-hint">{timing.before.length !== timing.after.length ? t('compareView.timingEstimated') : t('compareView.timingDiffers')}</p>
          {list(timing.before, t('compareView.beforeWords', { count: timing.before.length }), t('compareView.originalWords'))}
          {list(timing.after, t('compareView.afterWords', { count: timing.after.length }), t('compareView.replacementWords'))}
        </>
      )}
    </div>
  );
}

export function TranscriptCompareView(props: TranscriptCompareViewProps) {
  const { t } = useTranslation('editor');
  const { source, accepted, onToggle, strikeBefore = true, preciseChanges = false, previewLabel } = props;
  const panes = useMemo(() => buildComparePanes(source, accepted), [source, accepted]);
  const [preview, setPreview] = useState(false);
  const [hover, setHover] = useState<Hover | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const beforePane = useRef<HTMLDivElement>(null);
  const afterPane = useRef<HTMLDivElement>(null);

  useEffect(() => setPreview(false), [props.previewResetKey]);

  const cancelHide = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  };
  const hideSoon = () => {
    cancelHide();
    hideTimer.current = setTimeout(() => setHover(null), HIDE_MS);
  };
  useEffect(() => cancelHide, []);

  const groups = new Set(panes.shown.map(groupOf));
  const tickedGroups = new Set(panes.shown.filter((c) => accepted.has(c.key)).map(groupOf));

  const markTitle = (change: CompareChange) => {
    const on = accepted.has(change.key);
    const verb = on ? props.excludeVerb : props.includeVerb;
    const note = change.note ? ` (${change.note})` : '';
    const time = formatTime(change.time);
    const title =
      change.after === null
        ? t('compareView.removalTitle', { time, before: change.before, note, verb })
        : t('compareView.markTitle', { time, before: change.before, after: change.after, note, verb });
    const label =
      change.after === null
        ? t('compareView.removalLabel', { verb, item: props.itemNoun, time, before: change.before })
        : t('compareView.markLabel', { verb, item: props.itemNoun, time, before: change.before, after: change.after });
    return { title, label };
  };

  const showTiming = (change: CompareChange, side: 'before' | 'after', word: number | null, target: HTMLElement) => {
    if (!change.wordTiming) return;
    cancelHide();
    setHover({ change, side, word, anchor: target.getBoundingClientRect() });
  };

  const renderMark = (piece: Extract<Piece, { kind: 'mark' }>, side: 'before' | 'after', single: boolean): ReactNode => {
    const { change } = piece;
    const on = accepted.has(change.key);
    if (single && preview && on && change.after === null) return null;
    const { title, label } = markTitle(change);
    const small = preciseChanges && change.after !== null && isSmallChange(change.before, change.after);
    const shownText = piece.text;
    let content: ReactNode = shownText;
    if (small && !piece.continuation) {
      const chars = charPieces(change.before, change.after!);
      const pieces = side === 'before' || !on ? chars.before : chars.after;
      content = pieces.map((p, i) => (p.changed ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>));
    } else if (change.wordTiming && !small && shownText !== '') {
      content = shownText.split(' ').map((word, i) => (
        <span key={i} className="aiMark__word" onPointerEnter={(event) => showTiming(change, side, i, event.currentTarget)}>
          {i > 0 ? ' ' : ''}
          {word}
        </span>
      ));
    }
    return (
      <button
        type="button"
        className="aiMark"
        data-side={side}
        data-strike={(side === 'before' && strikeBefore && !single) || undefined}
        data-off={!on || undefined}
        data-noted={change.note ? true : undefined}
        data-removal={change.after === null || undefined}
        aria-pressed={on}
        aria-label={label}
        aria-describedby={hover?.change === change ? TOOLTIP_ID : undefined}
        title={change.wordTiming ? undefined : title}
        onClick={() => onToggle(change.key)}
        onPointerEnter={(event) => showTiming(change, side, null, event.currentTarget)}
        onPointerLeave={hideSoon}
        onFocus={(event) => showTiming(change, side, null, event.currentTarget)}
        onBlur={() => setHover(null)}
      >
        {content === '' ? '∅' : content}
      </button>
    );
  };

  const renderPara = (para: ComparePara, side: 'before' | 'after', single: boolean) => (
    <p key={para.key} className="aiPane__para" data-para={para.key}>
      {para.speaker && <span className="aiPane__speaker">{para.speaker}</span>}
      {(side === 'before' ? para.before : para.after).map((piece, i) => (
        <span key={i}>
          {i > 0 ? ' ' : ''}
          {piece.kind === 'text' ? piece.text : renderMark(piece, side, single)}
        </span>
      ))}
    </p>
  );

  useLinkedScroll(beforePane, afterPane, previewLabel === undefined, () => setHover(null));

  const afterHeading = props.formatAfterHeading(tickedGroups.size, groups.size);
  return (
    <div className="aiCompare">
      {panes.blocked.length > 0 && (
        <div className="aiCompare__blocked" aria-label={props.blockedLabel}>
          <h4>{props.blockedLabel}</h4>
          <ul>
            {panes.blocked.map((change) => (
              <li key={change.key}>
                <span className="aiCompare__time">{formatTime(change.time)}</span> {change.error || t('compareView.cannotApply')}
              </li>
            ))}
          </ul>
        </div>
      )}
      {previewLabel === undefined ? (
        <div className="aiCompare__panes">
          <section className="aiPane" aria-label={t('compareView.beforeLabel')}>
            <h4>{props.beforeHeading ?? t('compareView.beforeHeading')}</h4>
            <div ref={beforePane} className="aiPane__scroll" onScroll={() => setHover(null)}>
              {panes.paragraphs.map((p) => renderPara(p, 'before', false))}
            </div>
          </section>
          <section className="aiPane" aria-label={props.afterPaneLabel}>
            <h4>{afterHeading}</h4>
            <div ref={afterPane} className="aiPane__scroll">
              {panes.paragraphs.map((p) => renderPara(p, 'after', false))}
            </div>
          </section>
        </div>
      ) : (
        <section className="aiPane aiPane--single" aria-label={t('compareView.singleLabel')}>
          <div className="aiPane__head">
            <h4>{afterHeading}</h4>
            <label className="aiPane__switch">
              <input type="checkbox" role="switch" checked={preview} onChange={(event) => setPreview(event.target.checked)} />
              {previewLabel}
            </label>
          </div>
          <div className="aiPane__scroll" onScroll={() => setHover(null)}>
            {panes.paragraphs.map((p) => renderPara(p, 'before', true))}
          </div>
        </section>
      )}
      {hover && <WordTimingTooltip hover={hover} onEnter={cancelHide} onLeave={hideSoon} />}
    </div>
  );
}

/**
 * Keeps the two panes on the same paragraph at the same relative place: the pane scrolled by the
 * user leads, the other follows once per animation frame, and its own resulting scroll is ignored.
 */
function useLinkedScroll(
  a: React.RefObject<HTMLDivElement | null>,
  b: React.RefObject<HTMLDivElement | null>,
  enabled: boolean,
  onScroll: () => void,
) {
  const latest = useRef(onScroll);
  latest.current = onScroll;
  const follow = useCallback((from: HTMLDivElement, to: HTMLDivElement) => {
    const paras = (pane: HTMLDivElement) => [...pane.querySelectorAll<HTMLElement>('[data-para]')];
    const source = paras(from);
    const target = paras(to);
    if (source.length === 0 || source.length !== target.length) return false;
    const top = from.scrollTop;
    const base = from.offsetTop;
    let index = source.findIndex((p) => p.offsetTop - base + p.offsetHeight > top);
    if (index < 0) index = source.length - 1;
    const para = source[index]!;
    const fraction = para.offsetHeight > 0 ? (top - (para.offsetTop - base)) / para.offsetHeight : 0;
    const match = target[index]!;
    const next = match.offsetTop - to.offsetTop + fraction * match.offsetHeight;
    const before = to.scrollTop;
    to.scrollTop = next;
    return to.scrollTop !== before;
  }, []);
  useEffect(() => {
    const first = a.current;
    const second = b.current;
    if (!enabled || !first || !second) return;
    let frame = 0;
    const ignore = new WeakSet<HTMLDivElement>();
    const handler = (from: HTMLDivElement, to: HTMLDivElement) => () => {
      latest.current();
      if (ignore.has(from)) {
        ignore.delete(from);
        return;
      }
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (follow(from, to)) ignore.add(to);
      });
    };
    const onFirst = handler(first, second);
    const onSecond = handler(second, first);
    first.addEventListener('scroll', onFirst);
    second.addEventListener('scroll', onSecond);
    return () => {
      cancelAnimationFrame(frame);
      first.removeEventListener('scroll', onFirst);
      second.removeEventListener('scroll', onSecond);
    };
  }, [a, b, enabled, follow]);
}
