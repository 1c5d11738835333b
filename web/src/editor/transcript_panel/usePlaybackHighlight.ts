// The transcript's side of playback: the word being heard follows the shared playhead (the scrub
// position while the user drags it), and a click on a word moves the playhead there and asks the
// timeline to bring that time into view.

import { useCallback, useSyncExternalStore } from 'react';
import { revealTimelineTime } from '../timeline/revealTime';
import { activeWordAt, type SpeechDocument } from '../transcript/speechDocument';
import type { PlayheadTimeStore } from '../workspace/playheadStore';

export interface PlaybackHighlight {
  activeWord: number;
  isPlaying: boolean;
  seekWord(index: number): void;
}

export function usePlaybackHighlight(playhead: PlayheadTimeStore, document: SpeechDocument | null): PlaybackHighlight {
  // The snapshot is a word index, so a frame that stays inside one word renders nothing.
  const activeWord = useSyncExternalStore(
    playhead.subscribeDisplay,
    () => (document ? activeWordAt(document, playhead.getScrubTime() ?? playhead.get()) : -1),
  );
  const isPlaying = useSyncExternalStore(playhead.subscribePlaying, playhead.isPlaying);
  const seekWord = useCallback(
    (index: number) => {
      const start = document?.transcript.words[index]?.start;
      if (start === undefined || !Number.isFinite(start)) return;
      playhead.set(start);
      revealTimelineTime(start);
    },
    [playhead, document],
  );
  return { activeWord, isPlaying, seekWord };
}
