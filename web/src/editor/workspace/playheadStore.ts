// The editor's playhead: one store per open project that the timeline, the preview and the panes
// share. Subscribers of the time hear every committed seek, and whether it follows an edit;
// display subscribers hear the time that should be drawn, which is the scrub position while the
// user drags the playhead. The preview owns playback and reports here whether it plays, so views
// that follow playback (the transcript's active word) need no handle on the player.

/** The preview's player as other parts of the editor (the assistant's transport) drive it. */
export interface PreviewTransport {
  duration(): number;
  togglePlay(): void;
  /** The user's mute of the preview's sound. */
  muted?(): boolean;
  setMuted?(muted: boolean): void;
  /** Seconds from the preview playing a moment to its sound reaching the speakers. */
  outputDelay?(): number;
}

/** Why the preview may not play now; `explain` shows the user that reason again. */
export interface PlaybackHold {
  reason: string;
  explain(): void;
}

export interface PlayheadTimeStore {
  get(): number;
  set(time: number): void;
  /**
   * An edit moved what the playhead showed to `time`, in the edit's own storyline. Views follow at
   * once; the preview, which takes an edit's storyline a frame later, seeks there with it.
   */
  setAfterEdit(time: number): void;
  getScrubTime(): number | null;
  getScrubSnap(): boolean;
  setScrubTime(time: number | null, snapped?: boolean): void;
  subscribe(listener: (time: number, afterEdit: boolean) => void): () => void;
  subscribeDisplay(listener: (time: number) => void): () => void;
  isPlaying(): boolean;
  setPlaying(playing: boolean): void;
  subscribePlaying(listener: (playing: boolean) => void): () => void;
  /** The player that shows the preview, or null while there is none. */
  transport(): PreviewTransport | null;
  setTransport(transport: PreviewTransport | null): void;
  /** What keeps the preview from playing, or null when it may play. */
  hold(): PlaybackHold | null;
  /** Holds the preview (pausing it when it plays) or, with null, lets it play again. */
  setHold(hold: PlaybackHold | null): void;
}

export function createPlayheadStore(initial = 0): PlayheadTimeStore {
  let time = Number.isFinite(initial) ? initial : 0;
  let scrub: number | null = null;
  let snapped = false;
  let playing = false;
  let player: PreviewTransport | null = null;
  let held: PlaybackHold | null = null;
  const timeListeners = new Set<(time: number, afterEdit: boolean) => void>();
  const displayListeners = new Set<(time: number) => void>();
  const playingListeners = new Set<(playing: boolean) => void>();
  const display = () => {
    const shown = scrub ?? time;
    for (const listener of [...displayListeners]) listener(shown);
  };
  const move = (next: number, afterEdit: boolean) => {
    if (!Number.isFinite(next) || next === time) return;
    time = next;
    for (const listener of [...timeListeners]) listener(time, afterEdit);
    if (scrub === null) display();
  };
  return {
    get: () => time,
    set: (next) => move(next, false),
    setAfterEdit: (next) => move(next, true),
    getScrubTime: () => scrub,
    getScrubSnap: () => snapped,
    setScrubTime(next, isSnapped = false) {
      if (next !== null && !Number.isFinite(next)) return;
      const nextSnap = next !== null && isSnapped;
      if (next === scrub && nextSnap === snapped) return;
      scrub = next;
      snapped = nextSnap;
      display();
    },
    subscribe(listener) {
      timeListeners.add(listener);
      return () => timeListeners.delete(listener);
    },
    subscribeDisplay(listener) {
      displayListeners.add(listener);
      return () => displayListeners.delete(listener);
    },
    isPlaying: () => playing,
    setPlaying(next) {
      if (next === playing) return;
      playing = next;
      for (const listener of [...playingListeners]) listener(playing);
    },
    subscribePlaying(listener) {
      playingListeners.add(listener);
      return () => playingListeners.delete(listener);
    },
    transport: () => player,
    setTransport(next) {
      player = next;
    },
    hold: () => held,
    setHold(next) {
      held = next;
      if (held && playing) player?.togglePlay();
    },
  };
}
