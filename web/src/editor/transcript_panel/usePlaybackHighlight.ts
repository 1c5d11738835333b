// The transcript's side of playback: the word being heard follows the shared playhead (the scrub
// position while the user drags it), and a click on a word moves the playhead there (where the
// word's caption shows, once captions show) and asks the timeline to bring that time into view.

import { useCallback, useEffect, useRef, useSyncExternalStore } from 'react';
import { captionStore } from '../workspace/captionState';
import { revealTimelineTime } from '../workspace/revealTime';
import { activeWordAt, type SpeechDocument } from '../transcript/speechDocument';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { captionRetryTime, captionSeekTarget, cueOfWord, showsCue } from './captionSeek';

export interface PlaybackHighlight {
  activeWord: number;
  isPlaying: boolean;
  seekWord(index: number): void;
}

/** How long the preview gets to show the sought frame before the seek checks its caption. */
const CAPTION_CHECK_MS = 250;

export function usePlaybackHighlight(playhead: PlayheadTimeStore, document: SpeechDocument | null, frameSec: number): PlaybackHighlight {
  // The snapshot is a word index, so a frame that stays inside one word renders nothing.
  const activeWord = useSyncExternalStore(
    playhead.subscribeDisplay,
    () => (document ? activeWordAt(document, playhead.getScrubTime() ?? playhead.get()) : -1),
  );
  const isPlaying = useSyncExternalStore(playhead.subscribePlaying, playhead.isPlaying);
  const check = useRef(0);
  useEffect(() => () => clearTimeout(check.current), []);
  const seekWord = useCallback(
    (index: number) => {
      const start = document?.transcript.words[index]?.start;
      if (start === undefined || !Number.isFinite(start)) return;
      clearTimeout(check.current);
      const base = captionStore.getSnapshot().baseCaption;
      const cue = base ? cueOfWord(base, index) : -1;
      const target = base ? captionSeekTarget(base, index, start, frameSec) : start;
      playhead.set(target);
      revealTimelineTime(target);
      if (!base || cue < 0) return;
      // The preview may still show the cue before; a few frame steps on find the word's own.
      const settled = () => !playhead.isPlaying() && captionStore.getSnapshot().baseCaption === base;
      check.current = window.setTimeout(() => {
        const now = playhead.get();
        if (!settled() || showsCue(base, cue, now)) return;
        const retry = captionRetryTime(base, cue, Math.max(now, target), frameSec);
        if (retry !== null) playhead.set(retry);
        check.current = window.setTimeout(() => {
          if (settled() && !showsCue(base, cue, playhead.get()))
            console.warn('[transcript] word seek still shows another caption', { index, target, time: playhead.get() });
        }, CAPTION_CHECK_MS);
      }, CAPTION_CHECK_MS);
    },
    [playhead, document, frameSec],
  );
  return { activeWord, isPlaying, seekWord };
}
