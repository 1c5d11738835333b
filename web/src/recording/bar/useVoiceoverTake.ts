// The recorder bar's side of a voiceover: a sound take opened from a project's timeline tells the
// main window when Record is pressed (which pauses playback and fixes the placement), which file it
// writes, when it has started and whether it was kept, so the editor can follow it and place it.

import { useCallback, useMemo, useRef } from 'react';
import type { RecorderPrefs } from '../recorderPrefs';
import type { RecorderToolbarRequest } from '../toolbarRequest';
import { sendAudioTakeCommand } from '../voiceover/takeChannel';

export interface VoiceoverTake {
  /** The take goes with the open timeline. */
  tied: boolean;
  /** The options the settings card shows for it. */
  options: { addToTimeline: boolean; playTimeline: boolean; hearTimeline: boolean; hasTimeline: boolean } | undefined;
  /** Asks the main window to prepare the take; throws its sentence. */
  prepare(): Promise<void>;
  register(path: string): Promise<void>;
  started(): void;
  /** The take ended; only the first end after a prepare is sent. */
  ended(kept: boolean): void;
}

const transportFailed = (error: unknown) => console.warn('[audio-recorder] transport failed', error);

export function useVoiceoverTake(request: RecorderToolbarRequest | null, prefs: RecorderPrefs, desktop: boolean): VoiceoverTake {
  const tied = request?.audio === true && request.timeline;
  const running = useRef(false);
  const latest = useRef({ prefs, desktop });
  latest.current = { prefs, desktop };

  const prepare = useCallback(async () => {
    if (!tied) return;
    const { prefs: now, desktop: computer } = latest.current;
    await sendAudioTakeCommand({
      action: 'prepare',
      addToTimeline: now.audioAddToTimeline,
      playTimeline: now.audioPlayTimeline && !computer,
      hearTimeline: now.audioHearTimeline,
    });
    running.current = true;
  }, [tied]);
  const register = useCallback(
    async (path: string) => {
      if (tied && running.current) await sendAudioTakeCommand({ action: 'register', path });
    },
    [tied],
  );
  const started = useCallback(() => {
    if (tied && running.current) sendAudioTakeCommand({ action: 'started' }).catch(transportFailed);
  }, [tied]);
  const ended = useCallback(
    (kept: boolean) => {
      if (!tied || !running.current) return;
      running.current = false;
      sendAudioTakeCommand({ action: 'ended', kept }).catch(transportFailed);
    },
    [tied],
  );

  const options = useMemo(
    () =>
      tied
        ? { addToTimeline: prefs.audioAddToTimeline, playTimeline: prefs.audioPlayTimeline, hearTimeline: prefs.audioHearTimeline, hasTimeline: true }
        : undefined,
    [tied, prefs.audioAddToTimeline, prefs.audioPlayTimeline, prefs.audioHearTimeline],
  );
  return useMemo(() => ({ tied, options, prepare, register, started, ended }), [tied, options, prepare, register, started, ended]);
}
