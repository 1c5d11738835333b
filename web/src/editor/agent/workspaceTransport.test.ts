import { describe, expect, it } from 'vitest';
import { createPlayheadStore } from '../workspace/playheadStore';
import type { CanvasView } from '../workspace/canvasZoom';
import type { PreviewViewportAccessor } from '../workspace/previewViewport';
import { PREVIEW_NOT_READY, runPreviewViewport, runTransport, TRANSPORT_NOT_READY, WORKSPACE_BUSY, workspaceBusyRefusal } from './workspaceTransport';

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

  it('a held preview refuses play with the reason, still pauses, and is paused when the hold comes', () => {
    const { playhead, heard } = player(true);
    playhead.setHold({ reason: 'Could not verify saved media b.mp4. Preview is paused.', explain: () => {} });
    expect([heard.toggles, playhead.isPlaying()]).toEqual([1, false]);
    expect(runTransport('transport.play', {}, playhead)).toEqual({ ok: false, message: 'Could not verify saved media b.mp4. Preview is paused.' });
    expect(runTransport('transport.pause', {}, playhead)).toEqual({ ok: true });
    expect(heard.toggles).toBe(1);
    playhead.setHold(null);
    expect(runTransport('transport.play', {}, playhead)).toEqual({ ok: true });
    expect(playhead.isPlaying()).toBe(true);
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
    ['preview.viewport.get', true, null],
    ['preview.viewport.set', true, WORKSPACE_BUSY],
    ['preview.viewport.reset', true, WORKSPACE_BUSY],
  ])('%s while busy is %s answers %s', (operation, busy, refusal) => {
    expect(workspaceBusyRefusal(operation, busy)).toBe(refusal);
  });
});

describe('the assistant on the preview canvas zoom', () => {
  const mounted = (start: CanvasView = null) => {
    const held = { view: start };
    const accessor: PreviewViewportAccessor = { get: () => held.view, set: (view) => { held.view = view; } };
    return { held, accessor };
  };

  it('sets a view the preview then holds and reports, and resets it to fit', () => {
    const { held, accessor } = mounted();
    expect(runPreviewViewport('preview.viewport.get', {}, accessor)).toEqual({ ok: true, data: { zoom: 1, panX: 0.5, panY: 0.5, fit: true } });
    expect(runPreviewViewport('preview.viewport.set', { zoom: 2, panX: 0.25, panY: 0.75 }, accessor)).toEqual({ ok: true, data: { zoom: 2, panX: 0.25, panY: 0.75 } });
    expect(held.view).toEqual({ scale: 2, cx: 0.25, cy: 0.75 });
    expect(runPreviewViewport('preview.viewport.get', {}, accessor)).toEqual({ ok: true, data: { zoom: 2, panX: 0.25, panY: 0.75, fit: false } });
    expect(runPreviewViewport('preview.viewport.reset', {}, accessor)).toEqual({ ok: true, data: { fit: true } });
    expect(held.view).toBeNull();
  });

  it('clears the zoom view for a zoom of exactly 1 and answers the values given', () => {
    const { held, accessor } = mounted({ scale: 3, cx: 0.1, cy: 0.1 });
    expect(runPreviewViewport('preview.viewport.set', { zoom: 1, panX: 0.2, panY: 0.9 }, accessor)).toEqual({ ok: true, data: { zoom: 1, panX: 0.2, panY: 0.9 } });
    expect(held.view).toBeNull();
  });

  it('reads fit without a preview and refuses to change one that is not there', () => {
    expect(runPreviewViewport('preview.viewport.get', {}, null)).toEqual({ ok: true, data: { zoom: 1, panX: 0.5, panY: 0.5, fit: true } });
    expect(runPreviewViewport('preview.viewport.set', { zoom: 2, panX: 0.5, panY: 0.5 }, null)).toEqual({ ok: false, message: PREVIEW_NOT_READY });
    expect(runPreviewViewport('preview.viewport.reset', {}, null)).toEqual({ ok: false, message: PREVIEW_NOT_READY });
  });
});
