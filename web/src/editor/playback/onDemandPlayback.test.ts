// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import type { SectionJobs } from './proxySections';

// The player's loading as the element sees it: which loads are started and stopped, in order.
const { players } = vi.hoisted(() => ({ players: [] as Array<{ calls: string[] }> }));
vi.mock('hls.js', () => {
  class FakeHls {
    static Events = { FRAG_BUFFERED: 'hlsFragBuffered', ERROR: 'hlsError', MANIFEST_PARSED: 'hlsManifestParsed' };
    calls: string[] = [];
    constructor() {
      players.push(this);
    }
    on() {}
    attachMedia() {}
    loadSource() {}
    destroy() {}
    startLoad(time: number) {
      this.calls.push(`load ${time}`);
    }
    stopLoad() {
      this.calls.push('stop');
    }
  }
  return { default: FakeHls, LoadStats: class {} };
});

const { FRAME_START_NUDGE_SEC, attachMedia, endedSession, mediaTime, registerOnDemand, seekMedia } = await import('./onDemandPlayback');

const source = { id: 's', sourcePath: '/footage/a.mov', info: { duration: 60, frameRate: 30 } } as unknown as ProjectSource;

// A paused element whose seeks land when the test says, as the page engine's do.
function pausedVideo() {
  const video = document.createElement('video');
  const state = { time: 0, seeking: false };
  Object.defineProperty(video, 'currentTime', {
    get: () => state.time,
    set: (time: number) => {
      state.time = time;
      state.seeking = true;
    },
  });
  Object.defineProperty(video, 'seeking', { get: () => state.seeking });
  Object.defineProperty(video, 'paused', { get: () => true });
  const fire = (name: string) => video.dispatchEvent(new Event(name));
  return {
    video,
    /** The engine reports the seek under way, then landed. */
    seekingEvent: () => fire('seeking'),
    landed: () => {
      state.seeking = false;
      fire('seeked');
    },
  };
}

describe('attaching to a session that ends', () => {
  // The project closed while the player loaded: the preview must not report the file as moved.
  it('refuses with a session-ended failure that says nothing of the file', async () => {
    const registration = registerOnDemand(source, {} as SectionJobs, () => {});
    const attaching = attachMedia(pausedVideo().video, registration.url, 0);
    registration.dispose();
    const failure = await attaching.then(() => null, (error: unknown) => error);
    expect(endedSession(failure)).toBe(true);
    expect(endedSession(new Error('NotSupportedError: the file cannot be read'))).toBe(false);
  });
});

describe('on-demand sections while seeking', () => {
  it('starts the section of a seek at once and does not start it again when the seek is reported', async () => {
    const { url } = registerOnDemand(source, {} as SectionJobs, () => {});
    const { video, seekingEvent, landed } = pausedVideo();
    await attachMedia(video, url, 0);
    const { calls } = players.at(-1)!;

    const at = 12.5 + FRAME_START_NUDGE_SEC;
    seekMedia(video, 12.5);
    expect(video.currentTime).toBe(at);
    // Loaded before the page's thread gets to the element's event; starting again would cancel it.
    expect(calls).toEqual([`load ${at}`]);
    seekingEvent();
    expect(calls).toEqual([`load ${at}`]);
    landed();
    expect(calls).toEqual([`load ${at}`, 'stop']);

    // A seek made on the element itself still loads where it lands, and so does a seek back to a
    // place whose load was stopped.
    video.currentTime = 30;
    seekingEvent();
    landed();
    seekMedia(video, 12.5);
    seekingEvent();
    expect(calls).toEqual([`load ${at}`, 'stop', 'load 30', 'stop', `load ${at}`]);
  });

  // The engine shows the frame before one whose start it is sent to exactly.
  it('moves an element without a player like any media element, just inside the frame that starts there', () => {
    const { video } = pausedVideo();
    seekMedia(video, 4);
    expect(video.currentTime).toBe(4 + FRAME_START_NUDGE_SEC);
    // Read back, it stands where it was sent, so the playhead does not move by the hair.
    expect(mediaTime(video)).toBeCloseTo(4, 9);
  });
});
