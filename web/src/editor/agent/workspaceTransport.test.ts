import { describe, expect, it } from 'vitest';
import { createPlayheadStore } from '../workspace/playheadStore';
import { runTransport, TRANSPORT_NOT_READY, WORKSPACE_BUSY, workspaceBusyRefusal } from './workspaceTransport';

/** A store with a player of 12.5 s that plays from `playing`; the number of toggles it heard. */
function player(playing: boolean) {
  const playhead = createPlayheadStore(3.14159);
  playhead.setPlaying(playing);
  const heard = { toggles: 0 };
  playhead.setTransport({ duration: () => 12.5, togglePlay: () => { heard.toggles += 1; playhead.setPlaying(!playhead.isPlaying()); } });
  return { playhead, heard };
}

describe('the assistant on the preview transport', () => {
  it.each([
    ['pause while playing pauses', 'transport.pause', true, 1, false],
    ['pause while paused leaves it', 'transport.pause', false, 0, false],
    ['play while paused plays', 'transport.play', false, 1, true],
    ['play while playing leaves it', 'transport.play', true, 0, true],
  ])('%s', (_name, operation, playing, toggles, after) => {
    const { playhead, heard } = player(playing);
    expect(runTransport(operation, {}, playhead)).toEqual({ ok: true });
    expect([heard.toggles, playhead.isPlaying()]).toEqual([toggles, after]);
  });

  it('reads and seeks the player, and answers without one', () => {
    const { playhead } = player(true);
    expect(runTransport('transport.get', {}, playhead)).toEqual({ ok: true, data: { time: 3.142, duration: 12.5, playing: true } });
    expect(runTransport('transport.seek', { at: 7 }, playhead)).toEqual({ ok: true });
    expect(playhead.get()).toBe(7);
    playhead.setTransport(null);
    expect(runTransport('transport.pause', {}, playhead)).toEqual({ ok: false, message: TRANSPORT_NOT_READY });
  });

  it.each([
    ['transport.pause', true, null],
    ['transport.get', true, null],
    ['processing.audio.status', true, null],
    ['transport.play', true, WORKSPACE_BUSY],
    ['transport.seek', true, WORKSPACE_BUSY],
    ['gap.insert', true, WORKSPACE_BUSY],
    ['transport.play', false, null],
  ])('%s while busy is %s answers %s', (operation, busy, refusal) => {
    expect(workspaceBusyRefusal(operation, busy)).toBe(refusal);
  });
});
