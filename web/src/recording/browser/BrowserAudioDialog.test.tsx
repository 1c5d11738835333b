// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import recorder from '../../locales/en/recorder.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { loadRecorderPrefs, saveRecorderPrefsPatch } from '../recorderPrefs';
import { setAudioRecordingTarget, type AudioRecordingTarget } from '../voiceover/audioRecordingTarget';
import { BrowserAudioDialog } from './BrowserAudioDialog';

// The browser's capture and recorder as far as the dialog reaches them: a stream whose tracks can
// be stopped, a device list, and a recorder that hands out the chunks a test gives it.
class FakeRecorder {
  static last: FakeRecorder | null = null;
  static chunks: Blob[] = [new Blob(['abc'], { type: 'audio/webm' })];
  static isTypeSupported = (type: string) => type === 'audio/webm;codecs=opus';
  state: 'inactive' | 'recording' = 'inactive';
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: (() => void) | null = null;
  slice = 0;
  constructor(
    readonly stream: unknown,
    readonly options: { mimeType: string },
  ) {
    FakeRecorder.last = this;
  }
  start(slice: number) {
    this.slice = slice;
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    for (const data of FakeRecorder.chunks) this.ondataavailable?.({ data });
    this.ondataavailable?.({ data: new Blob([]) });
    setTimeout(() => this.onstop?.(), 0);
  }
}

// The analysis of the stream: its latest window holds one loud sample.
class FakeAudioContext {
  createAnalyser() {
    return {
      fftSize: 4,
      getFloatTimeDomainData: (buffer: Float32Array) => buffer.set([0.1, -0.36, 0.2, 0]),
    };
  }
  createMediaStreamSource() {
    return { connect: () => undefined };
  }
  close() {
    return Promise.resolve();
  }
}

interface Log {
  calls: string[];
  saves: { sound: Blob; type: string; placement: number | null; seconds: number }[];
  answers: boolean[];
}

let texts: i18n;
let shown: Rendered | null = null;
let stopped = 0;
let asked: MediaStreamConstraints[] = [];
let devices: { deviceId: string; kind: string; label: string }[] = [];
let log: Log;
let unregister: () => void = () => undefined;

beforeAll(async () => {
  texts = await englishTexts('recorder', recorder);
});

beforeEach(() => {
  localStorage.clear();
  saveRecorderPrefsPatch({ audioCountdownSeconds: 0, audioSource: 'microphone', audioAddToTimeline: true, audioPlayTimeline: true, audioHearTimeline: false });
  stopped = 0;
  asked = [];
  devices = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default' },
    { deviceId: 'usb-1', kind: 'audioinput', label: 'Headset Microphone (USB Audio Device)' },
  ];
  FakeRecorder.chunks = [new Blob(['abc'], { type: 'audio/webm' })];
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.stubGlobal('navigator', {
    ...navigator,
    mediaDevices: {
      getUserMedia: (constraints: MediaStreamConstraints) => {
        asked.push(constraints);
        return Promise.resolve({ getTracks: () => [{ stop: () => (stopped += 1) }] });
      },
      enumerateDevices: () => Promise.resolve(devices),
    },
  });
  log = { calls: [], saves: [], answers: [] };
  let time = 12.5;
  const target: AudioRecordingTarget = {
    getTime: () => time,
    pause: () => {
      log.calls.push('pause');
      return time;
    },
    seekTo: (t) => {
      log.calls.push(`seek ${t}`);
      time = t;
    },
    playFrom: (t, hear = true) => log.calls.push(`play ${t}${hear ? '' : ' muted'}`),
    liveWaveformStart: () => undefined,
    liveWaveformEnd: () => undefined,
    liveWaveformClear: () => undefined,
    timelineLead: () => undefined,
    saveBrowserTake: (sound, type, placement, seconds) => {
      log.saves.push({ sound, type, placement, seconds });
      return Promise.resolve(log.answers.shift() ?? true);
    },
  };
  unregister = setAudioRecordingTarget(target);
});

afterEach(async () => {
  await shown?.unmount();
  shown = null;
  unregister();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const button = (action: string) => document.querySelector<HTMLButtonElement>(`[data-action="${action}"]`)!;
const byText = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
const status = () => document.querySelector('[role="status"]')?.textContent;
const alertText = () => document.querySelector('[role="alert"]')?.textContent ?? null;
const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 5)));

async function open() {
  const closed = vi.fn();
  const saved = vi.fn();
  shown = await render(
    <I18nextProvider i18n={texts}>
      <BrowserAudioDialog onClose={closed} onSaved={saved} />
    </I18nextProvider>,
  );
  await settle();
  return { closed, saved };
}

describe('the in-page audio dialog', () => {
  it('records the microphone and hands the take to the editor at the playhead, playing the timeline muted', async () => {
    const { closed, saved } = await open();
    expect(asked[0]).toEqual({ audio: { echoCancellation: true, noiseSuppression: true } });
    expect(status()).toBe('Ready when you are');
    expect(log.calls).toEqual(['pause']);
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 120)));
    expect(document.querySelector<HTMLElement>('.lq-record-meter > span')?.style.width).toBe('36%');
    await actAsync(() => button('record').click());
    expect(status()).toBe('Recording');
    expect(FakeRecorder.last?.options.mimeType).toBe('audio/webm;codecs=opus');
    expect(FakeRecorder.last?.slice).toBe(250);
    expect(log.calls).toEqual(['pause', 'pause', 'play 12.5 muted']);
    await actAsync(() => button('stop').click());
    await settle();
    expect(log.saves).toHaveLength(1);
    expect(log.saves[0]).toMatchObject({ type: 'audio/webm;codecs=opus', placement: 12.5 });
    expect([log.saves[0]!.sound.size, log.saves[0]!.sound.type]).toEqual([3, 'audio/webm;codecs=opus']);
    expect(saved).toHaveBeenCalledOnce();
    expect(closed).toHaveBeenCalledOnce();
  });

  it('saves to the media library only when inserting is off, and never plays the timeline for it when playing is off', async () => {
    saveRecorderPrefsPatch({ audioAddToTimeline: false, audioPlayTimeline: false });
    await open();
    await actAsync(() => button('record').click());
    await actAsync(() => button('stop').click());
    await settle();
    expect(log.saves[0]?.placement).toBeNull();
    expect(log.calls.some((c) => c.startsWith('play'))).toBe(false);
  });

  it('shows that nothing was captured when the recorder yields no chunk', async () => {
    FakeRecorder.chunks = [];
    const { closed } = await open();
    await actAsync(() => button('record').click());
    await actAsync(() => button('stop').click());
    await settle();
    expect(alertText()).toBe('No audio was captured. Check your microphone and try again.');
    expect(log.saves).toHaveLength(0);
    expect(closed).not.toHaveBeenCalled();
    expect(status()).toBe('Check your selected audio source');
  });

  it('keeps a take the editor refused and saves it again on Retry save, or drops it on Discard', async () => {
    log.answers = [false, true];
    const { closed, saved } = await open();
    await actAsync(() => button('record').click());
    await actAsync(() => button('stop').click());
    await settle();
    expect(status()).toBe('Recording kept — retry saving');
    expect(alertText()).toBe('Could not save the recording. Retry save keeps your take.');
    expect(closed).not.toHaveBeenCalled();
    await actAsync(() => button('retry-save').click());
    await settle();
    expect(log.saves).toHaveLength(2);
    expect(log.saves[1]!.sound).toBe(log.saves[0]!.sound);
    expect([saved.mock.calls.length, closed.mock.calls.length]).toEqual([1, 1]);
  });

  it('drops a refused take on Discard and moves the playhead back to where the take was placed', async () => {
    log.answers = [false];
    await open();
    await actAsync(() => button('record').click());
    await actAsync(() => button('stop').click());
    await settle();
    await actAsync(() => byText('Discard').click());
    expect(status()).toBe('Ready when you are');
    expect(alertText()).toBeNull();
    expect(log.calls.at(-1)).toBe('seek 12.5');
  });

  it('discarding a running take saves nothing and returns the playhead', async () => {
    await open();
    await actAsync(() => button('record').click());
    await actAsync(() => byText('Discard').click());
    await actAsync(() => document.querySelector<HTMLButtonElement>('.lq-record-confirm .lq-danger')!.click());
    await settle();
    expect(log.saves).toHaveLength(0);
    expect(log.calls.at(-1)).toBe('seek 12.5');
    expect(status()).toBe('Ready when you are');
  });

  it('says the browser cannot record when there is no media recorder', async () => {
    vi.stubGlobal('MediaRecorder', undefined);
    await open();
    await actAsync(() => button('record').click());
    expect(alertText()).toBe('This browser cannot record audio. Try a current Chrome or Edge.');
    expect(status()).not.toBe('Recording');
  });

  it('waits the countdown before recording starts', async () => {
    saveRecorderPrefsPatch({ audioCountdownSeconds: 7 });
    await open();
    vi.useFakeTimers();
    await actAsync(() => button('record').click());
    expect(status()).toBe('Get ready…');
    expect(document.querySelector('[data-testid="browser-audio-clock"]')?.textContent).toBe('7');
    await actAsync(() => vi.advanceTimersByTime(6_000));
    expect(FakeRecorder.last?.state).not.toBe('recording');
    expect(document.querySelector('[data-testid="browser-audio-clock"]')?.textContent).toBe('1');
    await actAsync(() => vi.advanceTimersByTime(1_000));
    expect(status()).toBe('Recording');
    expect(FakeRecorder.last?.state).toBe('recording');
  });

  it('finds the microphone chosen earlier by its label and opens it by id', async () => {
    saveRecorderPrefsPatch({ micLabel: 'Headset Microphone (USB Audio Device) (default)', micWebDeviceId: null });
    await open();
    expect(asked.at(-1)).toEqual({ audio: { deviceId: { exact: 'usb-1' }, echoCancellation: true, noiseSuppression: true } });
    expect(loadRecorderPrefs().micWebDeviceId).toBe('usb-1');
    expect(stopped).toBeGreaterThanOrEqual(1);
  });

  it('shows why the microphone cannot open and opens it again on request', async () => {
    let denied = true;
    vi.stubGlobal('navigator', {
      ...navigator,
      mediaDevices: {
        getUserMedia: () => (denied ? Promise.reject(Object.assign(new Error('no'), { name: 'NotAllowedError' })) : Promise.resolve({ getTracks: () => [] })),
        enumerateDevices: () => Promise.resolve(devices),
      },
    });
    await open();
    expect(alertText()).toContain('Microphone access was denied — allow it in the browser/site settings to record audio.');
    expect(button('record').disabled).toBe(true);
    denied = false;
    await actAsync(() => byText('Try microphone again').click());
    await settle();
    expect(alertText()).toBeNull();
    expect(button('record').disabled).toBe(false);
  });

  it('stops the microphone when it closes', async () => {
    await open();
    const before = stopped;
    await shown!.unmount();
    shown = null;
    expect(stopped).toBe(before + 1);
  });
});
