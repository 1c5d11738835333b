// One take recorded by the page itself: the microphone stream with its level, the countdown, the
// media recorder collecting chunks, and the hand-over of the finished sound to the editor's
// recording target, keeping the take when that fails so that it can be saved again.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { TakePhase } from '../quickRecording';
import type { RecorderPrefs } from '../recorderPrefs';
import type { AudioRecordingTarget } from '../voiceover/audioRecordingTarget';
import { analyserPeak } from '../../media/analyserPeak';
import { runCountdown } from '../countdown';
import { microphoneErrorText, microphoneLabelsMatch, pickVoiceoverMime } from './browserAudio';

export type BrowserProblem =
  | 'browserCannotOpenMicrophone'
  | 'browserCouldNotSaveRecording'
  | 'browserCannotRecordAudio'
  | 'browserNoAudioCaptured'
  | 'browserRecordingInterrupted';

/** A problem of the table of keys, or a microphone failure's own text. */
export type Problem = { key: BrowserProblem } | { text: string };

export interface BrowserMic {
  id: string;
  name: string;
  isDefault: boolean;
}

export interface KeptTake {
  sound: Blob;
  type: string;
  placement: number | null;
  seconds: number;
  /** Where the playhead was when Record was pressed, to go back to when the take is dropped. */
  at: number;
}

interface TakeOptions {
  placement: number;
  addToTimeline: boolean;
  playTimeline: boolean;
  hearTimeline: boolean;
}

const LEVEL_EVERY_MS = 100;
const CLOCK_EVERY_MS = 250;
const TIME_SLICE_MS = 250;

type Prefs = Pick<RecorderPrefs, 'audioSource' | 'micWebDeviceId' | 'micLabel' | 'audioCountdownSeconds' | 'audioAddToTimeline' | 'audioPlayTimeline' | 'audioHearTimeline'>;

function safely(what: string, run: () => void): void {
  try {
    run();
  } catch (error) {
    console.warn(`[audio-recording] could not ${what}`, error);
  }
}

export function useBrowserTake(prefs: Prefs, setPrefs: (patch: Partial<RecorderPrefs>) => void, target: AudioRecordingTarget | undefined) {
  const [phase, setPhase] = useState<TakePhase>({ kind: 'setup' });
  const [problem, setProblem] = useState<Problem | null>(null);
  const [mics, setMics] = useState<BrowserMic[]>([]);
  const [ready, setReady] = useState(false);
  const [level, setLevel] = useState(0);
  const [elapsed, setElapsed] = useState(0);
  const [kept, setKept] = useState<KeptTake | null>(null);
  const [retries, setRetries] = useState(0);
  const stream = useRef<MediaStream | null>(null);
  const recorder = useRef<MediaRecorder | null>(null);
  const discarding = useRef(false);
  const timers = useRef<{ stopCountdown?: () => void; clock?: ReturnType<typeof setInterval> }>({});
  const live = useRef({ prefs, setPrefs, target });
  live.current = { prefs, setPrefs, target };
  const microphone = prefs.audioSource === 'microphone';

  // ---- the microphone ----

  useEffect(() => {
    if (!microphone) return;
    let current = true;
    let context: AudioContext | null = null;
    let meter: ReturnType<typeof setInterval> | undefined;
    let opened: MediaStream | null = null;
    setReady(false);
    const open = async () => {
      const devices = navigator.mediaDevices;
      if (typeof devices?.getUserMedia !== 'function') {
        setProblem({ key: 'browserCannotOpenMicrophone' });
        return;
      }
      const chosen = live.current.prefs.micWebDeviceId;
      try {
        opened = await devices.getUserMedia({
          audio: { ...(chosen ? { deviceId: { exact: chosen } } : {}), echoCancellation: true, noiseSuppression: true },
        });
      } catch (error) {
        if (current) setProblem({ text: microphoneErrorText(error) });
        return;
      }
      if (!current) return opened.getTracks().forEach((track) => track.stop());
      const listed = (await devices.enumerateDevices().catch(() => [] as MediaDeviceInfo[]))
        .filter((d) => d.kind === 'audioinput')
        .map((d) => ({ id: d.deviceId, name: d.label || 'Microphone', isDefault: d.deviceId === 'default' }));
      if (!current) return opened.getTracks().forEach((track) => track.stop());
      setMics(listed);
      if (!chosen) {
        const { micLabel } = live.current.prefs;
        const earlier = micLabel ? listed.find((d) => d.name && microphoneLabelsMatch(d.name, micLabel)) : undefined;
        if (earlier && earlier.id !== 'default') {
          // Opening again with the device found: the effect runs once more for the new id.
          opened.getTracks().forEach((track) => track.stop());
          opened = null;
          live.current.setPrefs({ micWebDeviceId: earlier.id });
          return;
        }
      }
      stream.current = opened;
      setProblem(null);
      setReady(true);
      safely('show the microphone level', () => {
        context = new AudioContext();
        const analyser = context.createAnalyser();
        context.createMediaStreamSource(opened!).connect(analyser);
        const buffer = new Float32Array(analyser.fftSize);
        meter = setInterval(() => setLevel(analyserPeak(analyser, buffer)), LEVEL_EVERY_MS);
      });
    };
    void open();
    return () => {
      current = false;
      clearInterval(meter);
      void context?.close().catch(() => undefined);
      opened?.getTracks().forEach((track) => track.stop());
      if (stream.current === opened) stream.current = null;
    };
  }, [microphone, prefs.micWebDeviceId, retries]);

  // Closing stops a running take (as a discard: nothing is saved once the dialog has gone).
  useEffect(
    () => () => {
      timers.current.stopCountdown?.();
      clearInterval(timers.current.clock);
      const running = recorder.current;
      recorder.current = null;
      if (running && running.state !== 'inactive') safely('stop the recorder', () => running.stop());
    },
    [],
  );

  const pauseTarget = () => safely('pause playback', () => live.current.target?.pause());

  // ---- the take ----

  const save = useCallback(async (take: KeptTake, onSaved: () => void) => {
    const saved = await Promise.resolve(live.current.target?.saveBrowserTake(take.sound, take.type, take.placement, take.seconds) ?? false).catch(
      (error: unknown) => {
        console.warn('[audio-recording] could not save the take', error);
        return false;
      },
    );
    if (saved) {
      setKept(null);
      onSaved();
      return;
    }
    setKept(take);
    setProblem({ key: 'browserCouldNotSaveRecording' });
    setPhase({ kind: 'setup' });
  }, []);

  const start = useCallback(
    (options: TakeOptions, onSaved: () => void) => {
      const mime = pickVoiceoverMime();
      const source = stream.current;
      if (!source || !mime) {
        setProblem({ key: 'browserCannotRecordAudio' });
        setPhase({ kind: 'setup' });
        return;
      }
      let media: MediaRecorder;
      try {
        media = new MediaRecorder(source, { mimeType: mime.type });
      } catch {
        setProblem({ key: 'browserCannotRecordAudio' });
        setPhase({ kind: 'setup' });
        return;
      }
      const chunks: Blob[] = [];
      discarding.current = false;
      const began = Date.now();
      media.ondataavailable = (event) => {
        if (event.data.size > 0) chunks.push(event.data);
      };
      media.onerror = () => {
        pauseTarget();
        setProblem({ key: 'browserRecordingInterrupted' });
      };
      media.onstop = () => {
        clearInterval(timers.current.clock);
        pauseTarget();
        if (recorder.current !== media) return;
        recorder.current = null;
        if (discarding.current) {
          safely('move the playhead back', () => live.current.target?.seekTo(options.placement));
          setPhase({ kind: 'setup' });
          return;
        }
        if (chunks.length === 0) {
          setProblem({ key: 'browserNoAudioCaptured' });
          setPhase({ kind: 'setup' });
          return;
        }
        const take: KeptTake = {
          sound: new Blob(chunks, { type: mime.type }),
          type: mime.type,
          placement: options.addToTimeline ? options.placement : null,
          seconds: (Date.now() - began) / 1000,
          at: options.placement,
        };
        void save(take, onSaved);
      };
      recorder.current = media;
      try {
        media.start(TIME_SLICE_MS);
      } catch {
        recorder.current = null;
        setProblem({ key: 'browserCannotRecordAudio' });
        setPhase({ kind: 'setup' });
        return;
      }
      setElapsed(0);
      timers.current.clock = setInterval(() => setElapsed((Date.now() - began) / 1000), CLOCK_EVERY_MS);
      setPhase({ kind: 'recording' });
      if (options.playTimeline) {
        safely('play timeline', () => live.current.target?.playFrom(options.placement, options.hearTimeline));
      }
    },
    [save],
  );

  const record = useCallback(
    (onSaved: () => void) => {
      if (!ready || phase.kind !== 'setup' || kept) return;
      const { prefs: now, target: editor } = live.current;
      setProblem(null);
      safely('pause playback', () => editor?.pause());
      const options: TakeOptions = {
        placement: editor ? editor.getTime() : 0,
        addToTimeline: now.audioAddToTimeline,
        playTimeline: editor !== undefined && now.audioPlayTimeline && now.audioSource === 'microphone',
        hearTimeline: now.audioHearTimeline,
      };
      timers.current.stopCountdown = runCountdown(
        now.audioCountdownSeconds,
        (n) => setPhase({ kind: 'countdown', n }),
        () => start(options, onSaved),
      );
    },
    [ready, phase.kind, kept, start],
  );

  const cancelCountdown = useCallback(() => {
    timers.current.stopCountdown?.();
    setPhase({ kind: 'setup' });
  }, []);

  const stopWith = (discard: boolean) => {
    const media = recorder.current;
    if (!media) return;
    discarding.current = discard;
    pauseTarget();
    setPhase({ kind: 'stopping', discard });
    safely('stop the recorder', () => media.stop());
  };

  const discard = useCallback(() => {
    if (recorder.current) return stopWith(true);
    if (kept) {
      safely('move the playhead back', () => live.current.target?.seekTo(kept.at));
      setKept(null);
      setProblem(null);
    }
  }, [kept]);

  return {
    phase,
    problem,
    mics,
    ready,
    level,
    elapsed,
    kept,
    record,
    cancelCountdown,
    stop: () => stopWith(false),
    discard,
    retrySave: (onSaved: () => void) => kept && void save(kept, onSaved),
    retryMicrophone: () => setRetries((n) => n + 1),
  };
}
