import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { normalizeTracks } from '../../project/model/tracks';
import { FakeCore, FakeEventBus } from '../../core/testing';
import {
  clampVoiceoverDuration,
  clearVoiceoverPath,
  isVoiceoverPath,
  makeVoiceoverClip,
  markVoiceoverPath,
  NO_USABLE_DURATION,
  RECORDING_GONE,
  setAudioRecordingTarget,
  setVoiceoverPlacement,
  setVoiceoverStop,
  voiceoverPlacementOf,
  voiceoverStopOf,
  voiceoverLeadOf,
  type AudioRecordingTarget,
} from './audioRecordingTarget';
import { createLiveWaveformStore } from './liveWaveform';
import { EDITOR_DID_NOT_RESPOND, listenAudioTakeCommands, sendAudioTakeCommand, TAKE_REPLY_TIMEOUT_MS } from './takeChannel';
import { endTakeOnFinish, handleAudioTakeCommand, NO_TIMELINE_FOR_PLAYBACK } from './takeHost';
import { previewLane, voiceoverClips, withVoiceoverClips } from './voiceoverPlacement';
import type { ProjectSource } from '../../project/model/sources';
import { expandStreamSources } from '../../media/mediaSources';

describe('the registry of voiceover files', () => {
  afterEach(() => {
    for (const path of ['C:/Users/A/Take.m4a', '/home/a/Take.m4a', '/home/a/take.m4a']) clearVoiceoverPath(path);
  });

  it('knows a drive path by its identity, and a POSIX path exactly', () => {
    setVoiceoverPlacement('C:/Users/A/Take.m4a', 40);
    expect(isVoiceoverPath('c:\\users\\a\\take.m4a')).toBe(true);
    expect(voiceoverPlacementOf('c:\\users\\a\\take.m4a')).toBe(40);
    markVoiceoverPath('/home/a/Take.m4a');
    expect(isVoiceoverPath('/home/a/Take.m4a')).toBe(true);
    expect(isVoiceoverPath('/home/a/take.m4a')).toBe(false);
  });

  it('belongs to the editor it was recorded over: another one opened meanwhile neither places the take nor takes it quietly', () => {
    const first = setAudioRecordingTarget(fakeTarget({ calls: [], time: 0, playing: false }));
    setVoiceoverPlacement('/home/a/Take.m4a', 10);
    setVoiceoverStop('/home/a/Take.m4a', 12);
    first();
    const second = setAudioRecordingTarget(fakeTarget({ calls: [], time: 0, playing: false }));
    expect([isVoiceoverPath('/home/a/Take.m4a'), voiceoverPlacementOf('/home/a/Take.m4a'), voiceoverStopOf('/home/a/Take.m4a')]).toEqual([false, undefined, undefined]);
    // A take recorded over this one is its own.
    setVoiceoverPlacement('/home/a/Take.m4a', 20);
    expect([isVoiceoverPath('/home/a/Take.m4a'), voiceoverPlacementOf('/home/a/Take.m4a')]).toEqual([true, 20]);
    second();
  });

  it('keeps the first stop time, forgets it with a new placement, and clears all three tables', () => {
    setVoiceoverPlacement('/home/a/Take.m4a', 10);
    setVoiceoverStop('/home/a/Take.m4a', 12);
    setVoiceoverStop('/home/a/Take.m4a', 15);
    expect(voiceoverStopOf('/home/a/Take.m4a')).toBe(12);
    setVoiceoverPlacement('/home/a/Take.m4a', 20);
    expect(voiceoverStopOf('/home/a/Take.m4a')).toBeUndefined();
    setVoiceoverStop('/home/a/Take.m4a', 25);
    clearVoiceoverPath('/home/a/Take.m4a');
    expect([isVoiceoverPath('/home/a/Take.m4a'), voiceoverPlacementOf('/home/a/Take.m4a'), voiceoverStopOf('/home/a/Take.m4a')]).toEqual([
      false,
      undefined,
      undefined,
    ]);
  });
});

describe('a finished take cut to where playback stopped', () => {
  it.each<[string, number, number, number | undefined, number]>([
    ['stopped 12.5 s after a placement of 40 s', 13.1, 40, 52.5, 12.5],
    ['recorded without timeline playback', 13.1, 40, undefined, 13.1],
    ['stopped after the file ended', 13.1, 40, 60, 13.1],
    ['stopped at the placement', 13.1, 40, 40, 13.1],
    ['stopped before the placement', 13.1, 40, 30, 13.1],
    ['with a stop that is not a number', 13.1, 40, Number.NaN, 13.1],
  ])('%s', (_name, duration, placement, stop, expected) => {
    expect(clampVoiceoverDuration(duration, placement, stop)).toBeCloseTo(expected, 9);
  });
});

describe('the clip of a finished take', () => {
  it('is a sound-only lifted clip at the placement with an id no clip has', () => {
    expect(makeVoiceoverClip({ takenIds: ['c1', 'c7', 'x9'], sourceId: 's3', duration: 12.5, atSec: 40 })).toEqual({
      clip: {
        id: 'c8',
        sourceId: 's3',
        in: 0,
        out: 12.5,
        transcript: null,
        mask: null,
        trimmedGaps: [],
        linked: false,
        videoEnabled: false,
        audioTrack: 0,
        connectStartSec: 40,
        videoTrack: 1,
      },
    });
  });

  it.each<[string, Partial<Parameters<typeof makeVoiceoverClip>[0]>, unknown]>([
    ['without a source', { sourceId: undefined }, { reason: RECORDING_GONE }],
    ['with an empty source id', { sourceId: '' }, { reason: RECORDING_GONE }],
    ['of no length', { duration: 0 }, { reason: NO_USABLE_DURATION }],
    ['of an unknown length', { duration: Number.NaN }, { reason: NO_USABLE_DURATION }],
    ['placed before the start', { atSec: -3 }, 0],
    ['placed at something that is not a number', { atSec: '12' }, 0],
  ])('%s', (_name, change, expected) => {
    const made = makeVoiceoverClip({ takenIds: [], sourceId: 's1', duration: 5, atSec: 7, ...change });
    if (typeof expected === 'number') expect('clip' in made && made.clip.connectStartSec).toBe(expected);
    else expect(made).toEqual(expected);
  });
});

const storyClip = (id: string, out: number): ProjectClip => ({ id, sourceId: 's1', in: 0, out, transcript: null, mask: null, trimmedGaps: [] });
const soundClip = (id: string, at: number, length: number, track: number): LiftedClip =>
  ({ ...storyClip(id, length), linked: false, videoEnabled: false, audioTrack: track, connectStartSec: at, videoTrack: 1 }) as LiftedClip;

describe('the free audio track a take lands on', () => {
  const story = [storyClip('c1', 60)];
  it.each<[string, LiftedClip[], number, number, number]>([
    ['an empty sound lane', [], 10, 5, 0],
    ['sound on the first track where the take goes', [soundClip('c2', 8, 10, 0)], 10, 5, 1],
    ['sound on the first track after the take', [soundClip('c2', 20, 10, 0)], 10, 5, 0],
    ['sound on the first two tracks where the take goes', [soundClip('c2', 0, 30, 0), soundClip('c3', 12, 3, 1)], 10, 5, 2],
    ['a take that grows into later sound', [soundClip('c2', 20, 10, 0)], 10, 15, 1],
  ])('%s', (_name, lifted, placement, length, track) => {
    expect(previewLane({ clips: story, lifted, headGapSec: 0 }, placement, length)).toBe(track);
  });

  it('places finished takes there and keeps the clips that were there in place', () => {
    const existing = soundClip('c2', 8, 10, 0);
    const made = voiceoverClips(
      [
        { sourceId: 's5', duration: 13.1, placement: 10, stop: 22.5 },
        { sourceId: undefined, duration: 4, placement: 0 },
        { sourceId: 's6', duration: 3, placement: 30 },
      ],
      ['c1', 'c2'],
    );
    expect(made.reasons).toEqual([RECORDING_GONE]);
    expect(made.clips.map((c) => [c.id, c.out, c.connectStartSec])).toEqual([['c3', 12.5, 10], ['c4', 3, 30]]);
    const placed = normalizeTracks({ clips: story, lifted: [existing, ...made.clips], headGapSec: 0 });
    expect(placed.lifted.map((c) => [c.id, c.audioTrack, c.connectStartSec])).toEqual([['c2', 0, 8], ['c3', 1, 10], ['c4', 0, 30]]);
  });

  it('gives a take of the microphone and the computer\'s sound on separate tracks a clip for each track', () => {
    const take = (id: string, streams: number): ProjectSource => ({
      id, sourcePath: `/takes/${id}.m4a`, proxyPath: `/takes/${id}.m4a`,
      info: { duration: 8, hasVideo: false, hasAudio: true, audioStreamIndex: 0, audioStreams: Array.from({ length: streams }, (_, index) => ({ index })) },
    } as ProjectSource);
    const sources = expandStreamSources([take('s5', 2), take('s6', 1)]);
    const made = voiceoverClips([{ sourceId: 's5', duration: 8, placement: 10, stop: 14, lead: 0.1 }, { sourceId: 's6', duration: 8, placement: 30 }], ['c1']);
    const placed = withVoiceoverClips({ clips: story, lifted: [], headGapSec: 0 }, made.clips, sources);
    expect(placed.ids).toEqual(['c2', 'c3', 'c4']);
    // The take's first track plays from its source, the second from that stream's source, both over the same stretch.
    expect(placed.state.lifted.map((c) => [c.id, c.sourceId, c.in, c.out, c.connectStartSec, c.audioTrack])).toEqual([
      ['c2', 's5', 0.1, 4.1, 10, 0],
      ['c3', 's6', 0, 8, 30, 0],
      ['c4', 's5-audio-1', 0.1, 4.1, 10, 1],
    ]);
  });

  it('starts a take recorded ahead of the timeline that far into its file, keeping its placement and its stop', () => {
    const made = voiceoverClips(
      [
        { sourceId: 's5', duration: 13.1, placement: 10, stop: 22.5, lead: 0.09 },
        { sourceId: 's6', duration: 3, placement: 0, lead: 0.09 },
        // A lead as long as the file is no reading of this take.
        { sourceId: 's7', duration: 0.05, placement: 4, lead: 0.09 },
      ],
      ['c1'],
    );
    expect(made.clips.map((c) => [c.in, c.out, c.connectStartSec])).toEqual([
      [0.09, 12.59, 10],
      [0.09, 3, 0],
      [0, 0.05, 4],
    ]);
  });
});

describe('the live waveform', () => {
  // A report is sent 33 ms after the stretch of sound it covers began: the one whose stretch is
  // centred on take time `t`.
  const sentAt = (t: number) => t + 0.0165;

  it('draws a report at the middle of the sound it covers', () => {
    const store = createLiveWaveformStore();
    store.start(0, false);
    // Sent at 2.0 s, it covers 1.967 to 2.0 s: bucket 59 (1.967 to 2.0), not 60.
    store.add({ atSec: 2.0, mic: 0.5, desktop: null, micRms: 0.3, desktopRms: null });
    expect(store.get().peaks.flatMap((v, i) => (v > 0 ? [i] : []))).toEqual([59]);
  });

  it('fills the buckets before the first report with silence and keeps the loudest value of a bucket', () => {
    const store = createLiveWaveformStore();
    store.start(40, false);
    store.add({ atSec: sentAt(2.0), mic: 0.5, desktop: null, micRms: 0.3, desktopRms: null });
    let wave = store.get();
    expect(wave.peaks).toHaveLength(61);
    expect(wave.peaks.slice(0, 60).every((v) => v === 0)).toBe(true);
    expect([wave.peaks[60], wave.rms[60], wave.duration, wave.peakMax]).toEqual([0.5, 0.3, 61 / 30, 0.5]);
    store.add({ atSec: sentAt(2.01), mic: 0.2, desktop: 0.7, micRms: 0.1, desktopRms: 0.4 });
    store.add({ atSec: -1, mic: 0.1, desktop: null, micRms: null, desktopRms: null });
    wave = store.get();
    expect([wave.peaks[60], wave.rms[60], wave.peaks[0], wave.peakMax, wave.peaks.length]).toEqual([0.7, 0.4, 0.1, 0.7, 61]);
  });

  it.each<[string, boolean, number | undefined, number]>([
    ['a take that followed the playhead ends where the playhead went', true, 1.2, 1.2],
    ['a followed take never ends beyond what was recorded', true, 9, 61 / 30],
    ['a take without playback keeps what was recorded', false, 1.2, 61 / 30],
  ])('%s', (_name, follow, distance, duration) => {
    const store = createLiveWaveformStore();
    const heard: number[] = [];
    store.subscribe(() => heard.push(store.get().revision));
    store.start(-4, follow);
    expect(store.get().startAtSec).toBe(0);
    store.add({ atSec: sentAt(2.0), mic: 0.5, desktop: null, micRms: 0.3, desktopRms: null });
    store.end(distance);
    expect([store.get().active, store.get().duration]).toEqual([false, duration]);
    store.clear();
    expect([store.get().peaks.length, store.get().duration]).toEqual([0, 0]);
    expect(heard).toEqual([1, 2, 3, 4]);
  });

  it('leaves out the take before the placement, moving what was drawn when the reading changes', () => {
    const store = createLiveWaveformStore();
    store.start(10, true);
    // Beeps at 0.11 s and 0.51 s of take time; the timeline stood at the placement 0.1 s into the take.
    store.add({ atSec: sentAt(0.11), mic: 0.9, desktop: null, micRms: 0.5, desktopRms: null });
    store.setLead(0.1);
    store.add({ atSec: sentAt(0.51), mic: 0.6, desktop: null, micRms: 0.4, desktopRms: null });
    const loud = () => store.get().peaks.flatMap((v, i) => (v > 0 ? [i] : []));
    expect([loud(), store.get().duration]).toEqual([[0, 12], 13 / 30]);
    store.setLead(0.2);
    expect([loud(), store.get().duration]).toEqual([[9], 10 / 30]);
    store.setLead(0.1);
    expect(loud()).toEqual([12]);
    // Reports from before the placement are no part of the drawing.
    store.add({ atSec: sentAt(0.05), mic: 1, desktop: null, micRms: 1, desktopRms: null });
    expect(loud()).toEqual([12]);
    store.end(undefined);
    store.setLead(0.3);
    expect(loud()).toEqual([12]);
  });
});

interface TargetLog {
  calls: string[];
  time: number;
  playing: boolean;
  lead?: number;
}

function fakeTarget(log: TargetLog): AudioRecordingTarget {
  return {
    getTime: () => log.time,
    pause: () => {
      log.calls.push('pause');
      log.playing = false;
      return log.time;
    },
    seekTo: (t) => {
      log.calls.push(`seek ${t}`);
      log.time = t;
    },
    playFrom: (t, hear = true) => {
      log.calls.push(`play ${t}${hear ? '' : ' muted'}`);
      log.time = t;
      log.playing = true;
    },
    liveWaveformStart: (t, follow) => log.calls.push(`wave ${t}${follow ? ' following' : ''}`),
    liveWaveformEnd: (t) => log.calls.push(`wave end ${t}`),
    liveWaveformClear: () => log.calls.push('wave clear'),
    timelineLead: () => log.lead,
    saveBrowserTake: () => Promise.reject(new Error('the recorder window does not save browser takes')),
  };
}

describe('the main window\'s take', () => {
  const path = '/home/a/Voiceover.m4a';
  let log: TargetLog;
  let unregister: () => void;
  beforeEach(() => {
    log = { calls: [], time: 40, playing: true };
    unregister = setAudioRecordingTarget(fakeTarget(log));
  });
  afterEach(() => {
    unregister();
    clearVoiceoverPath(path);
  });

  it('follows a take with timeline playback from Record to a kept end, and notes where playback stopped', () => {
    expect(handleAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: true, hearTimeline: false })).toBe(40);
    expect(handleAudioTakeCommand({ action: 'register', path })).toBe(40);
    expect(voiceoverPlacementOf(path)).toBe(40);
    handleAudioTakeCommand({ action: 'started' });
    log.time = 52.5;
    log.lead = 0.09;
    handleAudioTakeCommand({ action: 'ended', kept: true });
    expect(log.calls).toEqual(['pause', 'wave 40 following', 'play 40 muted', 'pause', 'wave end 52.5']);
    expect([voiceoverStopOf(path), voiceoverLeadOf(path)]).toEqual([52.5, 0.09]);
  });

  it('pauses once for two ends, and the second (not kept) clears the waveform and the registry and goes back', () => {
    handleAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: false, hearTimeline: true });
    handleAudioTakeCommand({ action: 'register', path });
    handleAudioTakeCommand({ action: 'started' });
    log.time = 47;
    log.lead = 0.09;
    handleAudioTakeCommand({ action: 'ended', kept: true });
    // Without timeline playback the take starts where Record was pressed.
    expect([voiceoverStopOf(path), voiceoverLeadOf(path)]).toEqual([undefined, undefined]);
    handleAudioTakeCommand({ action: 'ended', kept: false });
    expect(log.calls).toEqual(['pause', 'wave 40', 'pause', 'wave end 47', 'wave clear', 'seek 40']);
    expect(isVoiceoverPath(path)).toBe(false);
  });

  it('ends a take as kept when its file is finished and its recorder window never said so, and only that take', () => {
    handleAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: true, hearTimeline: true });
    handleAudioTakeCommand({ action: 'register', path });
    handleAudioTakeCommand({ action: 'started' });
    log.time = 44;
    endTakeOnFinish('/home/a/Other.m4a');
    expect(log.calls).toEqual(['pause', 'wave 40 following', 'play 40']);
    endTakeOnFinish(path);
    expect(voiceoverStopOf(path)).toBe(44);
    // The window's own end after it changes nothing.
    log.time = 45;
    handleAudioTakeCommand({ action: 'ended', kept: true });
    endTakeOnFinish(path);
    expect(log.calls).toEqual(['pause', 'wave 40 following', 'play 40', 'pause', 'wave end 44']);
    expect(voiceoverStopOf(path)).toBe(44);
  });

  it('keeps a take that is not inserted out of the placements', () => {
    handleAudioTakeCommand({ action: 'prepare', addToTimeline: false, playTimeline: false, hearTimeline: true });
    handleAudioTakeCommand({ action: 'register', path });
    handleAudioTakeCommand({ action: 'started' });
    expect([isVoiceoverPath(path), voiceoverPlacementOf(path)]).toEqual([true, undefined]);
    expect(log.calls).toEqual(['pause']);
  });

  it('refuses timeline playback without an open timeline, and places other takes at 0', () => {
    unregister();
    expect(() => handleAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: true, hearTimeline: true })).toThrow(
      NO_TIMELINE_FOR_PLAYBACK,
    );
    expect(handleAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: false, hearTimeline: true })).toBe(0);
  });
});

describe('the take channel between the recorder window and the main window', () => {
  let main: FakeCore;
  let recorder: FakeCore;
  beforeEach(() => {
    const bus = new FakeEventBus();
    main = new FakeCore({ label: 'main', bus });
    recorder = new FakeCore({ label: 'recorder', bus });
  });
  afterEach(() => {
    recorder.uninstall();
    main.uninstall();
    vi.useRealTimers();
  });

  it('answers the placement, passes an error on as the command\'s failure, and stops listening after each command', async () => {
    main.install();
    const stop = await listenAudioTakeCommands((command) => {
      if (command.action === 'started') throw new Error(NO_TIMELINE_FOR_PLAYBACK);
      return command.action === 'register' ? 12.5 : 3;
    });
    main.uninstall();
    recorder.install();
    await expect(sendAudioTakeCommand({ action: 'register', path: '/a.m4a' })).resolves.toBe(12.5);
    await expect(sendAudioTakeCommand({ action: 'started' })).rejects.toThrow(NO_TIMELINE_FOR_PLAYBACK);
    expect(recorder.bus.listeners('audio-take-reply')).toEqual([]);
    recorder.uninstall();
    main.install();
    await stop();
  });

  it('gives up after 5 s when the main window does not answer', async () => {
    vi.useFakeTimers();
    recorder.install();
    const sent = sendAudioTakeCommand({ action: 'prepare', addToTimeline: true, playTimeline: false, hearTimeline: true });
    const failed = expect(sent).rejects.toThrow(EDITOR_DID_NOT_RESPOND);
    await vi.advanceTimersByTimeAsync(TAKE_REPLY_TIMEOUT_MS - 1);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
  });
});
