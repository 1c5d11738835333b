// Plays one block of the timeline for a look at it: playback pauses, the playhead goes to the
// block's start, and a moment later the preview plays from there to a second past the block's end,
// where it pauses again. A new request, the end of playback or the caller going away ends a run.
// It also holds the preview on one time, such as the view a zoom block ends on.

import { useEffect, useState } from 'react';
import type { PlayheadTimeStore } from '../workspace/playheadStore';

export const LEAD_MS = 400;
export const TAIL_SEC = 1;

export class BlockPlayer {
  #cancel: () => void = () => undefined;

  constructor(private readonly playhead: PlayheadTimeStore) {}

  /** Whether the preview can play a block now. */
  available(): boolean {
    return this.playhead.transport() !== null;
  }

  play(start: number, end: number): void {
    this.stop();
    const { playhead } = this;
    const transport = playhead.transport();
    if (!transport) return;
    if (playhead.isPlaying()) transport.togglePlay();
    playhead.set(start);
    const stops: (() => void)[] = [];
    const timer = setTimeout(() => {
      const now = playhead.transport();
      if (!now) return;
      playhead.set(start);
      if (!playhead.isPlaying()) now.togglePlay();
      stops.push(
        playhead.subscribe((time) => {
          if (time < end + TAIL_SEC) return;
          this.stop();
          if (playhead.isPlaying()) playhead.transport()?.togglePlay();
        }),
        playhead.subscribePlaying((playing) => {
          if (!playing) this.stop();
        }),
      );
    }, LEAD_MS);
    this.#cancel = () => {
      clearTimeout(timer);
      for (const stop of stops.splice(0)) stop();
    };
  }

  /** Pauses on a time, for a still look at it (the view a block ends on). */
  holdAt(time: number): void {
    this.stop();
    const { playhead } = this;
    if (playhead.isPlaying()) playhead.transport()?.togglePlay();
    if (Math.abs(playhead.get() - time) > 1e-6) playhead.set(time);
  }

  stop(): void {
    this.#cancel();
    this.#cancel = () => undefined;
  }
}

/** A block player that stops with the component that made it. */
export function useBlockPlayer(playhead: PlayheadTimeStore): BlockPlayer {
  const [player] = useState(() => new BlockPlayer(playhead));
  useEffect(() => () => player.stop(), [player]);
  return player;
}
