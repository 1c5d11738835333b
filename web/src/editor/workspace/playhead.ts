// The one playhead of the editor: the time the preview shows (editor seconds), whether it plays,
// and a seek that whoever drives playback answers. The preview writes it; the timeline, the
// transcript and the inspector read it and ask for seeks through it.

import { createContext, useContext, useSyncExternalStore } from 'react';

export interface PlayheadState {
  time: number;
  playing: boolean;
}

export interface Playhead {
  get(): PlayheadState;
  subscribe(listener: () => void): () => void;
  /** Asks the player to move to editor time t; without a player the time is only noted. */
  seek(t: number): void;
  /** For the player: what it shows now. */
  update(state: Partial<PlayheadState>): void;
  /** For the player: answers the seeks; returns the undo of the registration. */
  drive(seeker: (t: number) => void): () => void;
}

export function createPlayhead(): Playhead {
  let state: PlayheadState = { time: 0, playing: false };
  const listeners = new Set<() => void>();
  let seeker: ((t: number) => void) | null = null;
  const update = (patch: Partial<PlayheadState>) => {
    const next = { ...state, ...patch };
    if (next.time === state.time && next.playing === state.playing) return;
    state = next;
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    seek(t) {
      if (!Number.isFinite(t)) return;
      if (seeker) seeker(Math.max(0, t));
      else update({ time: Math.max(0, t) });
    },
    update,
    drive(next) {
      seeker = next;
      return () => {
        if (seeker === next) seeker = null;
      };
    },
  };
}

/** The editor page holds one playhead; page tests may give their own. */
export const PlayheadContext = createContext<Playhead>(createPlayhead());

export const usePlayheadHandle = (): Playhead => useContext(PlayheadContext);

/** The playhead's state, redrawn on every change. */
export function usePlayhead(): PlayheadState {
  const playhead = usePlayheadHandle();
  return useSyncExternalStore(playhead.subscribe, playhead.get);
}
