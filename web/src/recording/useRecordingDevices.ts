// The recorder pages' device lists: displays, recordings folder and take state on opening, cameras
// in the next idle moment, microphones and outputs on opening and again on focus, on a device
// change and every five seconds (never while a take runs, and only the newest answer counts).

import { useEffect, useRef, useState } from 'react';
import { type CameraEntry, listCameras } from './cameraCore';
import { type DisplayEntry, listDisplays, recordingStatus } from './recorderCore';
import { type AudioDeviceEntry, listAudioDevices, listOutputDevices } from './recorderInputs';
import { defaultRecordingFolder } from './recordingTake';

export interface RecordingDevices {
  displays: DisplayEntry[];
  mics: AudioDeviceEntry[];
  outputs: AudioDeviceEntry[];
  /** Null while not yet listed. */
  cameras: CameraEntry[] | null;
  loadError: string | null;
  defaultFolder: string | null;
  outputReady: boolean;
  /** A take ran when the page opened. */
  runningAtOpen: boolean;
}

export const DEVICE_REFRESH_MS = 5000;

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Runs `task` in an idle moment at most 500 ms away, or after 50 ms without idle callbacks. */
function soonIdle(task: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(task, { timeout: 500 });
    return () => cancelIdleCallback(id);
  }
  const timer = setTimeout(task, 50);
  return () => clearTimeout(timer);
}

export function useRecordingDevices(options: { audioOnly?: boolean } = {}): RecordingDevices {
  const audioOnly = options.audioOnly === true;
  const [state, setState] = useState<RecordingDevices>({
    displays: [],
    mics: [],
    outputs: [],
    cameras: null,
    loadError: null,
    defaultFolder: null,
    outputReady: false,
    runningAtOpen: false,
  });
  const sequence = useRef(0);

  useEffect(() => {
    let live = true;
    let stopIdle = () => {};
    void (async () => {
      try {
        const [displays, defaultFolder, running] = await Promise.all([
          audioOnly ? Promise.resolve([] as DisplayEntry[]) : listDisplays(),
          defaultRecordingFolder(),
          recordingStatus(),
        ]);
        if (!live) return;
        setState((s) => ({ ...s, displays, defaultFolder, runningAtOpen: running }));
      } catch (error) {
        if (live) setState((s) => ({ ...s, loadError: textOf(error) }));
        return;
      }
      if (audioOnly || !live) return;
      stopIdle = soonIdle(() => {
        listCameras().then(
          (cameras) => live && setState((s) => ({ ...s, cameras })),
          () => live && setState((s) => ({ ...s, cameras: [] })),
        );
      });
    })();
    return () => {
      live = false;
      stopIdle();
    };
  }, [audioOnly]);

  useEffect(() => {
    let live = true;
    const refresh = async () => {
      const mine = ++sequence.current;
      try {
        if (await recordingStatus()) return;
        const [mics, outputs] = await Promise.all([listAudioDevices(), listOutputDevices()]);
        if (!live || mine !== sequence.current) return;
        setState((s) => ({ ...s, mics, outputs, outputReady: outputs.length > 0 }));
      } catch (error) {
        console.warn('[recording] could not list the sound devices', error);
      }
    };
    void refresh();
    const timer = setInterval(() => void refresh(), DEVICE_REFRESH_MS);
    const onChange = () => void refresh();
    window.addEventListener('focus', onChange);
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    media?.addEventListener?.('devicechange', onChange);
    return () => {
      live = false;
      clearInterval(timer);
      window.removeEventListener('focus', onChange);
      media?.removeEventListener?.('devicechange', onChange);
    };
  }, []);

  return state;
}
