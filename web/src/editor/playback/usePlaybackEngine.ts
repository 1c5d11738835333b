// The executor and loop around the playback driver: reads the two video elements into snapshots,
// calls the driver on every animation frame while playing and on the elements' events, and carries
// its commands out on the real elements. What the preview draws (which element shows, whether the
// playhead is in a gap, the clip at the playhead) is published as React state, changed only when it
// changes; the time goes to the shared playhead.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import {
  documentToTimeline,
  timelineToDocument,
  type TimelineGap,
  type TimelineSegment,
} from '../../project/model/timeline';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { applyClipAudio, previewOutputDelay } from './audioGraph';
import { writeLook } from './lookWriters';
import { attachMedia, detachMedia, endedSession, mediaTime, seekMedia } from './onDemandPlayback';
import { groupGain, type GroupClocks } from './groupBoxes';
import { pieceLookAt, type PieceSound } from './pieceLook';
import {
  assemblyEntries,
  createDriver,
  driverElementEvent,
  driverElementFailed,
  driverPause,
  driverPlay,
  driverReload,
  driverResync,
  driverSeek,
  driverSetTimeline,
  driverStop,
  driverTick,
  inGap,
  type Command,
  type DriverConfig,
  type DriverState,
  type ElementSnapshot,
  type Side,
  type Sides,
} from './driver';

/** A media error code as the kind the playable-sources layer acts on. */
export type PlaybackErrorKind = 'unsupported' | 'decode' | 'network' | 'no-picture';

export function errorKindOf(code: number | undefined): PlaybackErrorKind | null {
  return code === 4 ? 'unsupported' : code === 3 ? 'decode' : code === 2 ? 'network' : null;
}

export interface EngineInput {
  videos: Record<Side, RefObject<HTMLVideoElement | null>>;
  /** The storyline frame around both elements and the still, which carries the piece's look. */
  frame: RefObject<HTMLElement | null>;
  segments: readonly TimelineSegment[];
  gaps: readonly TimelineGap[];
  total: number;
  urlFor(sourceId: string): string | null;
  isImage(sourceId: string): boolean;
  playhead: PlayheadTimeStore;
  /** The edit's groups, whose volume and fades the storyline members' sound takes on. */
  groups?: GroupClocks;
  onSourceError(sourceId: string, kind: PlaybackErrorKind | null): void;
  /** How long a seek of the shown element took to show its frame, in seconds. */
  onSeekMeasured?(seconds: number): void;
}

export interface PictureState {
  activeSide: Side;
  /** The storyline shows no picture: the playhead is in a gap or the edit is empty. */
  blank: boolean;
  clipIndex: number;
  sourceId: string | null;
  ended: boolean;
}

export interface Engine {
  picture: PictureState;
  playing: boolean;
  /** Editor seconds. */
  duration: number;
  togglePlay(): void;
  seekToTime(t: number): void;
  muted: boolean;
  toggleMute(): void;
}

const SIDES: Side[] = ['a', 'b'];
const EXPECTED_PAUSE_MS = 2000;
// The page's engine can leave on screen the frame a paused video showed before a seek when the seek
// lands soon after the element was shown or given a new source: the element stands at the new time
// and a canvas draws its new frame, but the screen keeps the old one until the next seek. It comes
// in up to one of five seeks that land within milliseconds of the element being shown, and now and
// then after a new file on a busy machine. Seeking again paints the frame: a hair away and straight
// back in the same task, as the engine skips a paused seek to the time where the element already
// stands but not one that takes over from a seek under way.
const FRESH_PICTURE_MS = 1000;
const REPAINT_STEP_SEC = 1e-4;

function repaint(element: HTMLVideoElement) {
  const at = element.currentTime;
  element.currentTime = at + REPAINT_STEP_SEC <= element.duration ? at + REPAINT_STEP_SEC : Math.max(0, at - REPAINT_STEP_SEC);
  element.currentTime = at;
}

const failedSites = new Set<string>();

/** Element writes are wrapped so that no failure leaves the loop; each site logs once. */
function guarded(site: string, write: () => void) {
  try {
    write();
  } catch (error) {
    if (failedSites.has(site)) return;
    failedSites.add(site);
    console.warn(`[playback] element write failed at ${site} (first at this site this session, further ones silenced):`, error);
  }
}

function snapshotOf(element: HTMLVideoElement | null, sourceId: string | null): ElementSnapshot {
  if (!element) return { sourceId: null, currentTime: 0, seeking: false, paused: true, ended: false, readyState: 0, playbackRate: 1, preservesPitch: true };
  return {
    sourceId,
    currentTime: mediaTime(element),
    seeking: element.seeking,
    paused: element.paused,
    ended: element.ended,
    readyState: element.readyState,
    playbackRate: element.playbackRate,
    preservesPitch: element.preservesPitch,
  };
}

function pictureOf(driver: DriverState): PictureState {
  const blank = driver.timeline.length === 0 || inGap(driver, driver.published);
  return {
    activeSide: driver.activeSide,
    blank,
    clipIndex: driver.activeIndex,
    sourceId: blank ? null : (driver.timeline[driver.activeIndex]?.sourceId ?? null),
    ended: driver.ended,
  };
}

const samePicture = (a: PictureState, b: PictureState) =>
  a.activeSide === b.activeSide && a.blank === b.blank && a.clipIndex === b.clipIndex && a.sourceId === b.sourceId && a.ended === b.ended;

export function usePlaybackEngine(input: EngineInput): Engine {
  const { videos, segments, gaps, total, playhead, urlFor, groups } = input;
  const entries = useMemo(() => assemblyEntries(segments), [segments]);
  const latest = useRef(input);
  latest.current = input;
  const config = useMemo<DriverConfig>(
    () => ({ urlFor: (id) => latest.current.urlFor(id), isImage: (id) => latest.current.isImage(id) }),
    [],
  );
  const driverRef = useRef<DriverState | null>(null);
  /** The last time this player wrote to the shared playhead. */
  const reported = useRef(playhead.get());
  const sources = useRef<Record<Side, string | null>>({ a: null, b: null });
  /** The address each element was last given, to see when its source's address changes. */
  const attached = useRef<Record<Side, string | null>>({ a: null, b: null });
  const expectedPause = useRef<Record<Side, number>>({ a: 0, b: 0 });
  /** When each element was last shown or given a source, until a paused seek has landed on it since. */
  const freshSince = useRef<Record<Side, number>>({ a: 0, b: 0 });
  const frame = useRef(0);
  const [picture, setPicture] = useState<PictureState>({ activeSide: 'a', blank: true, clipIndex: 0, sourceId: null, ended: true });
  const [playing, setPlaying] = useState(false);
  const [muted, setMuted] = useState(false);
  const pictureRef = useRef(picture);

  const sides = useCallback(
    (): Sides => ({
      a: snapshotOf(videos.a.current, sources.current.a),
      b: snapshotOf(videos.b.current, sources.current.b),
    }),
    [videos],
  );
  // Every road to playing (the transport, keys, menus, the assistant, the element itself) passes
  // here: while the editor holds the preview, nothing starts and the user is told why again.
  const held = useCallback(() => {
    const hold = playhead.hold();
    hold?.explain();
    return hold !== null;
  }, [playhead]);

  const showPicture = useCallback((next: PictureState) => {
    const shown = pictureRef.current;
    if (samePicture(shown, next)) return;
    if (!next.blank && (shown.blank || shown.activeSide !== next.activeSide)) freshSince.current[next.activeSide] = performance.now();
    pictureRef.current = next;
    setPicture(next);
  }, []);

  const publishState = useCallback(() => {
    const driver = driverRef.current;
    const wanted = driver !== null && driver.wantPlaying && !driver.ended;
    setPlaying(wanted);
  }, []);

  /** When the last seek of each side was issued, while it is under way. */
  const seekStamp = useRef<Record<Side, number>>({ a: 0, b: 0 });
  const userMuted = useRef(false);
  /** The sound of the piece last published, for a mute toggled between frames. */
  const sound = useRef<PieceSound | null>(null);
  /** The piece's level on both elements, through the page's audio graph; mute on the elements. */
  const applySound = useCallback(
    (next: PieceSound | null) => {
      sound.current = next;
      const off = userMuted.current || next?.muted === true;
      for (const side of SIDES) {
        const element = videos[side].current;
        if (!element) continue;
        if (element.muted !== off) guarded('muted', () => (element.muted = off));
        guarded('volume', () => applyClipAudio(element, next ?? { muted: false, base: 100, percent: 100 }));
      }
    },
    [videos],
  );

  const attach = useCallback((side: Side, element: HTMLVideoElement, sourceId: string, url: string, start: number) => {
    attached.current[side] = url;
    freshSince.current[side] = performance.now();
    return attachMedia(element, url, start).then(
      () => true,
      (error: unknown) => {
        // The address's session ended while the player loaded (the project closed, or a new
        // address took its place): nothing is wrong with the file, and whoever ended it goes on.
        if (endedSession(error)) return false;
        console.warn('[playback] could not attach the media', error);
        if (sources.current[side] === sourceId) latest.current.onSourceError(sourceId, null);
        return false;
      },
    );
  }, []);

  const execute = useCallback(
    (commands: Command[]) => {
      const driver = driverRef.current;
      if (!driver) return;
      for (const command of commands) {
        const element = 'side' in command ? videos[command.side].current : null;
        switch (command.kind) {
          case 'setSrc':
            sources.current[command.side] = command.sourceId;
            if (element && !element.paused) expectedPause.current[command.side] = performance.now() + EXPECTED_PAUSE_MS;
            if (element) {
              const start = driver.pendingSrcSeek?.side === command.side ? driver.pendingSrcSeek.time : 0;
              attach(command.side, element, command.sourceId, command.url, start);
            }
            break;
          case 'seek':
            if (command.side === driver.activeSide) seekStamp.current[command.side] = performance.now();
            guarded('seek', () => seekMedia(element!, command.time));
            if (command.side === driver.activeSide && driver.wantPlaying && !driver.hold && element?.paused) {
              void element.play().catch(() => {});
            }
            break;
          case 'play':
            if (element) {
              const source = sources.current[command.side];
              element.play().catch((error: unknown) => {
                if (error instanceof DOMException && error.name === 'AbortError') return;
                const d = driverRef.current;
                if (d === driver && d.wantPlaying && !d.hold && sources.current[command.side] === source) {
                  console.warn('[playback] the element refused to play:', error);
                  driverStop(d);
                  publishState();
                }
              });
            }
            break;
          case 'pause':
            if (element && !element.paused) expectedPause.current[command.side] = performance.now() + EXPECTED_PAUSE_MS;
            guarded('pause', () => element?.pause());
            break;
          case 'setActive':
            break;
          case 'publish': {
            const current = latest.current;
            reported.current = timelineToDocument(current.segments, current.gaps, command.timeline);
            playhead.set(reported.current);
            const segment = current.segments[command.clipIndex];
            const look = segment ? pieceLookAt(segment, command.timeline, groupGain(current.groups, segment.look, command.timeline)) : null;
            const frameElement = current.frame.current;
            if (frameElement) guarded('look', () => writeLook(frameElement, look));
            applySound(look?.sound ?? null);
            break;
          }
          case 'sourceMissing':
            driverStop(driver);
            for (const side of SIDES) guarded('pause', () => videos[side].current?.pause());
            latest.current.onSourceError(command.sourceId, null);
            break;
          case 'setRate':
            guarded('setRate', () => {
              element!.playbackRate = Number.isFinite(command.rate) && command.rate > 0 ? command.rate : 1;
              element!.preservesPitch = command.preservesPitch;
            });
            break;
        }
      }
      showPicture(pictureOf(driver));
    },
    [videos, playhead, showPicture, publishState, applySound, attach],
  );

  const stopLoop = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = 0;
  }, []);

  const loop = useCallback(() => {
    const driver = driverRef.current;
    frame.current = 0;
    if (!driver) return;
    execute(driverTick(driver, sides(), performance.now(), config));
    publishState();
    if (driver.ended || !driver.wantPlaying) return;
    frame.current = requestAnimationFrame(loop);
  }, [execute, sides, config, publishState]);

  const startLoop = useCallback(() => {
    if (frame.current === 0) frame.current = requestAnimationFrame(loop);
  }, [loop]);

  const duration = useMemo(() => timelineToDocument(segments, gaps, total), [segments, gaps, total]);
  /** The length of the storyline this player was last given. */
  const lengthRef = useRef(duration);
  lengthRef.current = duration;

  /** Seeks to document time `t` of the storyline this player was last given. */
  const seekToTime = useCallback(
    (t: number) => {
      const driver = driverRef.current;
      if (!driver) return;
      const clamped = Math.max(0, Math.min(lengthRef.current, t));
      execute(driverSeek(driver, sides(), documentToTimeline(latest.current.segments, latest.current.gaps, clamped), performance.now(), config));
      if (driver.wantPlaying) startLoop();
      publishState();
    },
    [execute, sides, config, startLoop, publishState],
  );

  /**
   * Where an edit moved the playhead, in the storyline the edit made. This player is given that
   * storyline a frame after the edit; sought in the one it still plays, the move would first show
   * other material and then seek again.
   */
  const afterEdit = useRef<number | null>(null);

  // The driver follows the edit: a new one for the first entries, then timeline updates.
  useEffect(() => {
    const now = performance.now();
    const moved = afterEdit.current;
    afterEdit.current = null;
    if (!driverRef.current) {
      if (entries.length === 0 && !(total > 0)) return;
      driverRef.current = createDriver(entries, [...gaps], total);
      execute(driverSeek(driverRef.current, sides(), 0, now, config));
      return;
    }
    const driver = driverRef.current;
    driverSetTimeline(driver, sides(), entries, [...gaps], total);
    // While playing, the driver keeps to its element's material and publishes where it now stands.
    if (driver.wantPlaying) return;
    if (moved !== null) seekToTime(moved);
    else execute(driverResync(driver, sides(), now, config));
  }, [entries, gaps, total, execute, sides, config, seekToTime]);

  // A look edited while the preview stands still shows at once: the piece under the playhead is
  // drawn again with its new look (playback redraws it on every published frame anyway).
  useEffect(() => {
    const driver = driverRef.current;
    const frameElement = latest.current.frame.current;
    if (!driver || driver.wantPlaying || !frameElement) return;
    const segment = segments[driver.activeIndex];
    const look = segment ? pieceLookAt(segment, driver.published, groupGain(groups, segment.look, driver.published)) : null;
    guarded('look', () => writeLook(frameElement, look));
    applySound(look?.sound ?? null);
  }, [segments, groups, applySound]);

  // A source whose address changed under the same id (its facts refreshed on open, a proxy made,
  // sections served for a slow file) gave up its old registration: its element takes the new
  // address where it stands. The driver is told, so that the element's times while it loads (0) are
  // not published and a seek meanwhile is kept for it.
  useEffect(() => {
    for (const side of SIDES) {
      const id = sources.current[side];
      const element = videos[side].current;
      if (!id || !element || attached.current[side] === null) continue;
      const url = urlFor(id);
      if (!url || url === attached.current[side]) continue;
      const driver = driverRef.current;
      const start = driver ? driverReload(driver, side, mediaTime(element)) : mediaTime(element);
      void attach(side, element, id, url, start).then((done) => {
        const driver = driverRef.current;
        if (done && driver && side === driver.activeSide && driver.wantPlaying && !driver.hold) void element.play().catch(() => {});
      });
    }
  }, [urlFor, videos, attach]);

  // Element events drive the driver between animation frames.
  useEffect(() => {
    const removers: Array<() => void> = [];
    for (const side of SIDES) {
      const element = videos[side].current;
      if (!element) continue;
      const on = (name: string, handler: () => void) => {
        element.addEventListener(name, handler);
        removers.push(() => element.removeEventListener(name, handler));
      };
      const tick = () => {
        const driver = driverRef.current;
        if (driver) execute(driverTick(driver, sides(), performance.now(), config));
      };
      on('play', () => {
        const driver = driverRef.current;
        if (!driver) return;
        if (side !== driver.activeSide) {
          expectedPause.current[side] = performance.now() + EXPECTED_PAUSE_MS;
          element.pause();
        } else if (!driver.wantPlaying) {
          if (held()) {
            element.pause();
            return;
          }
          execute(driverPlay(driver, sides(), performance.now(), config));
          startLoop();
          publishState();
        }
      });
      on('pause', () => {
        const driver = driverRef.current;
        if (!driver) return;
        if (performance.now() < expectedPause.current[side]) {
          expectedPause.current[side] = 0;
          return;
        }
        if (side !== driver.activeSide || !driver.wantPlaying || driver.hold) return;
        execute(driverPause(driver, sides(), performance.now()));
        stopLoop();
        publishState();
      });
      on('seeked', () => {
        const stamp = seekStamp.current[side];
        seekStamp.current[side] = 0;
        if (stamp > 0) latest.current.onSeekMeasured?.((performance.now() - stamp) / 1000);
        const driver = driverRef.current;
        if (!driver) return;
        execute(driverElementEvent(driver, 'seeked', side));
        tick();
        if (driver.wantPlaying) startLoop();
        else if (performance.now() - freshSince.current[side] < FRESH_PICTURE_MS) {
          requestAnimationFrame(() => {
            const d = driverRef.current;
            if (!d || d.wantPlaying || side !== d.activeSide || !element.paused || element.seeking) return;
            freshSince.current[side] = 0;
            guarded('repaint', () => repaint(element));
          });
        }
      });
      on('loadedmetadata', () => {
        const driver = driverRef.current;
        if (!driver) return;
        execute(driverElementEvent(driver, 'loadedmetadata', side));
      });
      on('loadeddata', () => {
        if (element.videoWidth === 0 && sources.current[side]) latest.current.onSourceError(sources.current[side]!, 'no-picture');
      });
      on('timeupdate', tick);
      on('ended', tick);
      on('error', () => {
        const driver = driverRef.current;
        const source = sources.current[side];
        if (!driver) return;
        driverElementFailed(driver, side);
        if (side !== driver.activeSide) sources.current[side] = null;
        else {
          driverStop(driver);
          stopLoop();
          publishState();
        }
        if (source) latest.current.onSourceError(source, errorKindOf(element.error?.code));
      });
    }
    return () => {
      for (const remove of removers) remove();
    };
  }, [videos, execute, sides, config, startLoop, stopLoop, publishState, held]);

  useEffect(
    () => () => {
      stopLoop();
      for (const side of SIDES) {
        const element = videos[side].current;
        if (element) detachMedia(element);
      }
    },
    [stopLoop, videos],
  );

  // The workspace hears whether this player plays; a player that goes away no longer plays.
  useEffect(() => {
    playhead.setPlaying(playing);
  }, [playhead, playing]);
  useEffect(() => () => playhead.setPlaying(false), [playhead]);

  // Every other writer of the shared playhead (the timeline, the transcript) asks for a seek; the
  // times this player reports itself come back to it unchanged and are not seeks.
  useEffect(
    () =>
      playhead.subscribe((t, followsEdit) => {
        if (t === reported.current) return;
        afterEdit.current = followsEdit ? t : null;
        if (!followsEdit) seekToTime(t);
      }),
    [playhead, seekToTime],
  );

  const togglePlay = useCallback(() => {
    const driver = driverRef.current;
    if (!driver) return;
    const now = performance.now();
    if (driver.ended || !driver.wantPlaying) {
      if (held()) return;
      execute(driverPlay(driver, sides(), now, config));
      startLoop();
    } else {
      execute(driverPause(driver, sides(), now));
      stopLoop();
    }
    publishState();
  }, [execute, sides, config, startLoop, stopLoop, publishState, held]);

  const toggleMute = useCallback(() => {
    userMuted.current = !userMuted.current;
    setMuted(userMuted.current);
    applySound(sound.current);
  }, [applySound]);

  useEffect(() => {
    const transport = {
      duration: () => lengthRef.current,
      togglePlay,
      muted: () => userMuted.current,
      setMuted: (on: boolean) => {
        if (userMuted.current !== on) toggleMute();
      },
      outputDelay: previewOutputDelay,
    };
    playhead.setTransport(transport);
    return () => {
      if (playhead.transport() === transport) playhead.setTransport(null);
    };
  }, [playhead, togglePlay, toggleMute]);

  return { picture, playing, duration, togglePlay, seekToTime, muted, toggleMute };
}
