// Capture access around a take: the check before a take starts (a refused input is reported to the
// main window and named by its blocking sentence), and the recheck that clears that sentence once
// the user has allowed the input and comes back to the window.

import { useEffect, useRef } from 'react';
import { emitTo } from '../core';
import { recordingAccess, type RecordingUsageMode } from './recorderCore';
import { recorderText } from './recorderText';
import { CAMERA_BLOCKED, MICROPHONE_BLOCKED, blockedSentence, refusedInput } from './quickRecording';

/** Tells the main window's usage statistics that a take was refused its inputs. */
export function reportRecordingPermissionDenied(mode: RecordingUsageMode): void {
  emitTo('main', 'recording-usage-attempt', { mode, detail: 'permission_denied', value: 0 }).catch(() => undefined);
}

export type AccessVerdict = { ok: true } | { ok: false; error: string };

/** Asks the system (without prompting) whether the wanted inputs may be used before a take. */
export async function checkTakeAccess(wanted: { microphone: boolean; camera: boolean }, mode: RecordingUsageMode): Promise<AccessVerdict> {
  if (!wanted.microphone && !wanted.camera) return { ok: true };
  let access;
  try {
    access = await recordingAccess(wanted.microphone, wanted.camera, false);
  } catch {
    return { ok: false, error: recorderText('take.accessCheckFailed') };
  }
  const input = refusedInput(access, wanted);
  if (input === null) return { ok: true };
  reportRecordingPermissionDenied(mode);
  return { ok: false, error: blockedSentence(input) };
}

/**
 * While `error` is a blocking sentence of an input that is still wanted, each return to the window
 * checks again and clears the error once nothing is blocked; an input no longer wanted clears it.
 */
export function useAccessErrorRecheck(
  error: string | null,
  wanted: { microphone: boolean; camera: boolean },
  clear: () => void,
): void {
  const latestClear = useRef(clear);
  latestClear.current = clear;
  const about = error === MICROPHONE_BLOCKED ? 'microphone' : error === CAMERA_BLOCKED ? 'camera' : null;
  const stillWanted = about !== null && wanted[about];

  useEffect(() => {
    if (about !== null && !stillWanted) latestClear.current();
  }, [about, stillWanted]);

  useEffect(() => {
    if (!stillWanted) return;
    let checking = false;
    let live = true;
    const onFocus = () => {
      if (checking) return;
      checking = true;
      recordingAccess(wanted.microphone, wanted.camera, false)
        .then((access) => {
          if (live && refusedInput(access, wanted) === null) latestClear.current();
        })
        .catch(() => undefined)
        .finally(() => {
          checking = false;
        });
    };
    window.addEventListener('focus', onFocus);
    return () => {
      live = false;
      window.removeEventListener('focus', onFocus);
    };
  }, [stillWanted, wanted.microphone, wanted.camera]);
}
