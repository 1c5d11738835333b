// The words recognised so far while a project's first transcription runs, revealed a few lines at a
// time and followed as they come, until the user scrolls back to read; "Jump to latest" catches up.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { prefersReducedMotion } from '../../ui/motion';
import type { ProjectWord } from '../../project/model/transcript';
import { segmentTranscript } from '../../project/model/sentences';
import {
  FLUSH_AFTER_MS,
  FOLLOW_SCROLL_MS,
  GROUP_EVERY_MS,
  RESUME_DISTANCE,
  followPosition,
  readsBack,
  revealGroupEnd,
  smoothstep,
  type WordBox,
} from './liveReveal';

export interface LiveScroll {
  top: number;
  following: boolean;
}

interface Props {
  words: readonly Pick<ProjectWord, 'text' | 'sourceStart' | 'sourceEnd' | 'speaker'>[];
  onScrollState(state: LiveScroll): void;
}

export function LiveTranscript({ words, onScrollState }: Props) {
  const { t } = useTranslation('editor');
  const view = useRef<HTMLDivElement>(null);
  const [{ revealed, fadeFrom }, setShown] = useState({ revealed: 0, fadeFrom: 0 });
  const [following, setFollowing] = useState(true);
  const pendingSince = useRef<number | null>(null);
  const lastReveal = useRef(-Infinity);
  const lastTop = useRef(0);
  const animation = useRef(0);
  const paragraphs = useMemo(
    () =>
      segmentTranscript(
        words.map((w) => ({ text: w.text, start: w.sourceStart, end: w.sourceEnd, ...(w.speaker !== undefined ? { speaker: w.speaker } : {}) })),
      ),
    [words],
  );

  const boxes = useCallback((): WordBox[] => {
    const element = view.current;
    if (!element) return [];
    const frame = element.getBoundingClientRect();
    return [...element.querySelectorAll<HTMLElement>('.liveTranscript__word')].map((word) => {
      const box = word.getBoundingClientRect();
      return { top: box.top - frame.top + element.scrollTop, bottom: box.bottom - frame.top + element.scrollTop };
    });
  }, []);

  const report = useCallback(
    (isFollowing: boolean) => onScrollState({ top: view.current?.scrollTop ?? 0, following: isFollowing }),
    [onScrollState],
  );

  const reveal = useCallback((end: number, fade: boolean) => {
    setShown((was) => (end <= was.revealed ? was : { revealed: end, fadeFrom: fade ? was.revealed : end }));
    lastReveal.current = performance.now();
  }, []);

  // Words arrive in bursts: groups go out at a steady pace, and nothing waits longer than the flush.
  useEffect(() => {
    if (revealed >= words.length) {
      pendingSince.current = null;
      return;
    }
    const now = performance.now();
    pendingSince.current ??= now;
    if (prefersReducedMotion()) {
      reveal(words.length, false);
      return;
    }
    const flushAt = pendingSince.current + FLUSH_AFTER_MS;
    const groupAt = lastReveal.current + GROUP_EVERY_MS;
    const timer = setTimeout(() => {
      if (performance.now() >= flushAt - 1) reveal(words.length, false);
      else reveal(revealGroupEnd(boxes(), revealed, view.current?.clientHeight ?? 0), true);
    }, Math.max(0, Math.min(flushAt, groupAt) - now));
    return () => clearTimeout(timer);
  }, [words.length, revealed, reveal, boxes]);

  const followNow = useCallback((): number | null => {
    const element = view.current;
    const last = boxes()[revealed - 1];
    return element && last ? followPosition(last.bottom, element.clientHeight) : null;
  }, [boxes, revealed]);

  const scrollTo = useCallback((target: number) => {
    const element = view.current;
    if (!element) return;
    cancelAnimationFrame(animation.current);
    const from = element.scrollTop;
    if (target <= from) return;
    if (prefersReducedMotion()) {
      element.scrollTop = target;
      return;
    }
    const started = performance.now();
    const step = () => {
      const share = (performance.now() - started) / FOLLOW_SCROLL_MS;
      element.scrollTop = from + (target - from) * smoothstep(share);
      if (share < 1) animation.current = requestAnimationFrame(step);
    };
    animation.current = requestAnimationFrame(step);
  }, []);
  useEffect(() => () => cancelAnimationFrame(animation.current), []);

  useLayoutEffect(() => {
    if (!following) return;
    const target = followNow();
    if (target !== null) scrollTo(target);
  }, [revealed, following, followNow, scrollTo]);

  useEffect(() => {
    const element = view.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => {
      const target = following ? followNow() : null;
      if (target !== null) scrollTo(target);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [following, followNow, scrollTo]);

  const stopFollowing = () => {
    cancelAnimationFrame(animation.current);
    if (following) {
      setFollowing(false);
      report(false);
    }
  };
  const onScroll = () => {
    const top = view.current?.scrollTop ?? 0;
    const up = top < lastTop.current - 0.5;
    lastTop.current = top;
    if (up) return stopFollowing();
    const target = followNow();
    const resumes = !following && target !== null && top >= target - RESUME_DISTANCE;
    if (resumes) setFollowing(true);
    report(following || resumes);
  };
  const jumpToLatest = () => {
    const element = view.current;
    if (!element) return;
    element.focus();
    reveal(words.length, false);
    setFollowing(true);
    report(true);
    requestAnimationFrame(() => {
      element.scrollTop = element.scrollHeight;
    });
  };

  return (
    <div className="docEditorWrap liveTranscript" aria-live="polite" aria-busy="true">
      <div
        ref={view}
        className="docEditor liveTranscript__doc"
        role="region"
        aria-label={t('liveTranscript.label')}
        tabIndex={0}
        data-following={following}
        onScroll={onScroll}
        onWheel={(event) => event.deltaY < 0 && stopFollowing()}
        onKeyDown={(event) => readsBack(event.key, event.shiftKey) && stopFollowing()}
      >
        {paragraphs.map((paragraph) => (
          <p key={paragraph.id} className="docPara">
            {words.slice(paragraph.wordStart, paragraph.wordEnd).map((word, k) => {
              const i = paragraph.wordStart + k;
              const state = i >= revealed ? ' liveTranscript__word--pending' : i >= fadeFrom ? ' liveTranscript__word--fade' : '';
              return (
                <span key={i}>
                  <span className={`liveTranscript__word${state}`}>{word.text}</span>{' '}
                </span>
              );
            })}
          </p>
        ))}
        <div className="liveTranscript__placeholder" aria-hidden="true" />
        <div className="liveTranscript__placeholder liveTranscript__placeholder--short" aria-hidden="true" />
      </div>
      {!following && (
        <button type="button" className="lq-ghost-button liveTranscript__jump" onClick={jumpToLatest}>
          {t('liveTranscript.jumpToLatest')}
        </button>
      )}
    </div>
  );
}
