import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPlayheadStore, type PlayheadTimeStore } from '../workspace/playheadStore';
import { BlockPlayer, LEAD_MS } from './playBlock';

/** A playhead with a player that starts and stops at once and reports its own times. */
function previewAt(time: number, playing = false) {
  const playhead = createPlayheadStore(time);
  const toggles: boolean[] = [];
  playhead.setPlaying(playing);
  playhead.setTransport({
    duration: () => 60,
    togglePlay: () => {
      toggles.push(!playhead.isPlaying());
      playhead.setPlaying(!playhead.isPlaying());
    },
  });
  return { playhead, toggles };
}

const playTo = (playhead: PlayheadTimeStore, time: number) => playhead.set(time);

describe('playing one block for a look', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('pauses, goes to the block start, plays after a moment and pauses a second past its end', () => {
    const { playhead, toggles } = previewAt(20, true);
    const player = new BlockPlayer(playhead);
    player.play(4, 6.3);
    expect(toggles).toEqual([false]);
    expect(playhead.get()).toBe(4);
    vi.advanceTimersByTime(LEAD_MS - 1);
    expect(playhead.isPlaying()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toggles).toEqual([false, true]);
    playTo(playhead, 7.2);
    expect(playhead.isPlaying()).toBe(true);
    playTo(playhead, 7.3);
    expect(toggles).toEqual([false, true, false]);
  });

  it('ends a run when a new block is asked for, and leaves a playback the user stopped alone', () => {
    const { playhead, toggles } = previewAt(0);
    const player = new BlockPlayer(playhead);
    player.play(4, 6);
    player.play(10, 11);
    vi.advanceTimersByTime(LEAD_MS);
    expect(playhead.get()).toBe(10);
    expect(toggles).toEqual([true]);
    // The user pauses; playing on past the end later is theirs.
    playhead.transport()!.togglePlay();
    playhead.transport()!.togglePlay();
    playTo(playhead, 12.5);
    expect(toggles).toEqual([true, false, true]);
  });

  it('holds the preview on a time: paused there, with any run ended', () => {
    const { playhead, toggles } = previewAt(0);
    const player = new BlockPlayer(playhead);
    player.play(4, 6);
    player.holdAt(6);
    vi.advanceTimersByTime(LEAD_MS);
    expect({ time: playhead.get(), playing: playhead.isPlaying(), toggles }).toEqual({ time: 6, playing: false, toggles: [] });
    playhead.transport()!.togglePlay();
    player.holdAt(8);
    expect({ time: playhead.get(), playing: playhead.isPlaying() }).toEqual({ time: 8, playing: false });
  });

  it('is not available without a preview', () => {
    const player = new BlockPlayer(createPlayheadStore(0));
    expect(player.available()).toBe(false);
    player.play(1, 2);
    vi.advanceTimersByTime(LEAD_MS);
  });
});
