// The camera dialog's answers to an assistant's camera-recording requests ("agent-camera-record-
// command" {id, action, value}, answered to the main window as "agent-camera-record-result"). The
// sender repeats a request until it is answered, so an id being handled, or one of the last 20, is
// not handled again. Every answer reads the newest phase, engine state, settings and devices.

import { useEffect, useRef } from 'react';
import type { CameraEntry } from '../cameraCore';
import type { TakePhase } from '../quickRecording';
import type { AudioDeviceEntry } from '../recorderInputs';
import { saveRecorderPrefsPatch, validateRecorderPrefsPatch } from '../recorderPrefs';
import type { QuickRecording } from '../useQuickRecording';
import { agentOk as ok, agentRefused as refused, serveAgentCommands, CAMERA_RECORD_CHANNEL, type AgentAnswer } from '../agentCommandServer';
import { saveCameraRecordPrefsPatch, validateCameraRecordPrefsPatch } from './cameraRecordPrefs';

export interface CameraRecordAgentView {
  phase: TakePhase;
  engine: Pick<QuickRecording, 'elapsedSec' | 'canRecord' | 'error' | 'record' | 'stop' | 'discard' | 'cancelCountdown'>;
  canRecord: boolean;
  camera: CameraEntry | undefined;
  cameras: CameraEntry[] | null;
  mics: AudioDeviceEntry[];
  captureState: string;
  encoderState: string;
  onClose(): void;
}

const entry = (d: { id: string; name: string; isDefault: boolean }) => ({ id: d.id, name: d.name, isDefault: d.isDefault });

/** The answer to one request, from the dialog as it is now. */
export function answerCameraRecordCommand(view: CameraRecordAgentView, action: string, value: unknown): AgentAnswer {
  const phase = view.phase.kind;
  switch (action) {
    case 'status':
      return ok('Camera-only recorder status.', {
        phase,
        elapsedSec: view.engine.elapsedSec,
        canRecord: view.canRecord,
        error: view.engine.error,
        camera: view.camera ? entry(view.camera) : null,
        cameras: (view.cameras ?? []).map(entry),
        microphones: view.mics.map(entry),
        captureState: view.captureState,
        encoderState: view.encoderState,
      });
    case 'set_settings': {
      if (phase !== 'setup') return refused(`Camera-only settings cannot change while phase is ${phase}.`);
      if (typeof value !== 'object' || value === null || Array.isArray(value)) {
        return refused('value must be an object with cameraOnlyRecording and/or recorder settings.');
      }
      const groups = value as Record<string, unknown>;
      const unknown = Object.keys(groups).find((key) => key !== 'cameraOnlyRecording' && key !== 'recorder');
      if (unknown !== undefined) return refused(`Unknown camera-only control group: ${unknown}.`);
      if (Object.keys(groups).length === 0) return refused('At least one settings group is required.');
      if ('cameraOnlyRecording' in groups) {
        const patch = validateCameraRecordPrefsPatch(groups.cameraOnlyRecording);
        if (typeof patch === 'string') return refused(patch);
        saveCameraRecordPrefsPatch(patch);
      }
      if ('recorder' in groups) {
        try {
          saveRecorderPrefsPatch(validateRecorderPrefsPatch(groups.recorder));
        } catch (error) {
          return refused(error instanceof Error ? error.message : String(error));
        }
      }
      return ok('Camera-only recorder settings updated.');
    }
    case 'start':
      if (phase !== 'setup' || !view.canRecord) return refused(view.engine.error ?? 'Camera and microphone are not ready. Check the dialog and permission status.');
      view.engine.record();
      return ok('Camera-only recording countdown started.');
    case 'stop':
      if (phase !== 'recording') return refused(`Cannot stop while camera-only recorder phase is ${phase}.`);
      view.engine.stop();
      return ok('Camera-only recording stop requested.');
    case 'close':
      if (phase === 'setup') {
        view.onClose();
        return ok('Closed the Camera only dialog.');
      }
      if (phase === 'countdown') {
        view.onClose();
        return ok('Cancelled the countdown and closed the Camera only dialog.');
      }
      return refused(`Camera-only dialog cannot close while phase is ${phase}; stop or cancel the recording first.`);
    case 'cancel':
      if (phase === 'countdown') {
        view.engine.cancelCountdown();
        return ok('Camera-only recording countdown cancelled.');
      }
      if (phase === 'recording') {
        view.engine.discard();
        return ok('Camera-only recording cancelled and discarded.');
      }
      return refused(`Cannot cancel while camera-only recorder phase is ${phase}.`);
    default:
      return refused(`Unknown camera-only action: ${action}.`);
  }
}

export function useCameraRecordAgent(view: CameraRecordAgentView): void {
  const latest = useRef(view);
  latest.current = view;
  const closing = useRef(false);

  useEffect(() => {
    const stop = serveAgentCommands(CAMERA_RECORD_CHANNEL, (action, value) =>
      closing.current
        ? refused('Camera-only recorder dialog is closing.')
        : answerCameraRecordCommand({ ...latest.current, onClose: () => ((closing.current = true), latest.current.onClose()) }, action, value),
    );
    return () => {
      closing.current = true;
      stop();
    };
  }, []);
}
