// The main window's side of recording: the record flow's dialogs, and its listening to the
// recording events: background media work held while a take runs, usage reports, each saved take
// handed to the editor (a new project is made for it when no editor is open), and the recorder
// window's voiceover take commands.

import { lazy, Suspense, useEffect, useRef, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../../core';
import { recordUsage } from '../../shell/usage';
import { useSnackbar } from '../../ui/snackbar';
import { endTakeWatch, startTakeWatch } from './takeWatch';
import { addPendingRecording } from '../pendingRecordings';
import { listenRecorder, recordingStatus, type RecordingUsageAttempt } from '../recorderCore';
import { AccessCard, RecordPicker } from './RecordFlowDialogs';
import { listenAudioTakeCommands } from '../voiceover/takeChannel';
import { endTakeOnFinish, handleAudioTakeCommand } from '../voiceover/takeHost';
import { flowError, closeRecordFlow, recordFlowDialogs, recordFlowState, useRecordFlow, type FlowDialogProps } from './recordFlow';

export interface RecordingHostProps {
  editorOpen: boolean;
  /** Creates a project and opens the editor on it. */
  createProject(): Promise<void>;
}

const AUDIO_EXTENSIONS = new Set(['m4a', 'wav', 'mp3', 'opus', 'ogg', 'flac']);

/** The usage detail of a saved file: its extension (1 to 8 letters or digits, lower-cased), or "none". */
export function savedFileDetail(path: string): { item: 'audio' | 'video'; detail: string } {
  const match = /\.([A-Za-z0-9]{1,8})$/.exec(path);
  const detail = match ? match[1]!.toLowerCase() : 'none';
  return { item: AUDIO_EXTENSIONS.has(detail) ? 'audio' : 'video', detail };
}

const MODES = new Set(['screen', 'camera', 'screen_camera', 'audio', 'voiceover']);
const DETAILS = new Set(['started', 'completed', 'cancelled', 'failed', 'permission_denied']);
const REASONS = new Set(['startup_error', 'recorder_error']);

/** A well-formed usage attempt, or null for one to drop. */
export function acceptedAttempt(value: unknown): RecordingUsageAttempt | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.mode !== 'string' || !MODES.has(v.mode)) return null;
  if (typeof v.detail !== 'string' || !DETAILS.has(v.detail)) return null;
  if (typeof v.value !== 'number' || !Number.isFinite(v.value) || v.value < 0) return null;
  if (v.reason !== undefined && (typeof v.reason !== 'string' || !REASONS.has(v.reason))) return null;
  return v as unknown as RecordingUsageAttempt;
}

export default function RecordingHost({ editorOpen, createProject }: RecordingHostProps) {
  const flow = useRecordFlow();
  const { t } = useTranslation('recorder');
  const snackbar = useSnackbar();
  const creating = useRef(false);
  const latest = useRef({ editorOpen, createProject, snackbar, t });
  latest.current = { editorOpen, createProject, snackbar, t };

  useEffect(() => {
    if (!isDesktop()) return;
    recordingStatus().then(
      (running) => running && startTakeWatch(),
      (error: unknown) => console.warn('[recording] status check failed', error),
    );
    const stops = [
      listenRecorder('recording-started', () => startTakeWatch()),
      listenRecorder('recording-finished', ({ payload }) => {
        endTakeWatch();
        if (typeof payload?.path !== 'string') return;
        // Before the import places a voiceover, so that it is cut where playback stopped.
        endTakeOnFinish(payload.path);
        recordUsage('recording_done', savedFileDetail(payload.path));
        addPendingRecording(payload.path);
        const now = latest.current;
        if (now.editorOpen || creating.current) return;
        creating.current = true;
        now.snackbar.show(now.t('flow.savedNotice'), { tone: 'success' });
        now
          .createProject()
          .catch((error: unknown) => console.warn('[recording] could not create a project for the recording', error))
          .finally(() => {
            creating.current = false;
          });
      }),
      listenRecorder('recording-failed', () => {
        endTakeWatch();
        recordUsage('recording_failed');
      }),
      listenRecorder('recording-discarded', () => endTakeWatch()),
      listenRecorder('recording-usage-attempt', ({ payload }) => {
        const attempt = acceptedAttempt(payload);
        if (!attempt) return;
        recordUsage('recording_attempt', { item: attempt.mode, detail: attempt.detail, value: attempt.value });
        if (attempt.reason) recordUsage('operation_failure', { item: 'recording', detail: attempt.reason });
      }),
    ];
    // The recorder window's voiceover takes: the main window answers with the editor's playhead.
    stops.push(listenAudioTakeCommands(handleAudioTakeCommand));
    for (const stop of stops) stop.catch((error: unknown) => console.warn('[recording] listener failed', error));
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, []);

  if (flow.view === 'picker') return <RecordPicker initial={flow.mode} />;
  if (flow.view === 'permissions' && flow.setup) return <AccessCard setup={flow.setup} />;
  if (flow.view === 'camera' || flow.view === 'audio') return <FlowDialog view={flow.view} onSaved={() => flow.handlers?.onSaved()} />;
  return null;
}

const loaded = new Map<string, ComponentType<FlowDialogProps>>();

function FlowDialog({ view, onSaved }: { view: 'camera' | 'audio'; onSaved(): void }) {
  const load = recordFlowDialogs[view];
  useEffect(() => {
    if (!load) {
      // This build has no such dialog: the flow cannot go on.
      const handlers = recordFlowState().handlers;
      closeRecordFlow();
      handlers?.onError(flowError('flowFailed'));
    }
  }, [load]);
  if (!load) return null;
  let Dialog = loaded.get(view);
  if (!Dialog) {
    Dialog = lazy(load);
    loaded.set(view, Dialog);
  }
  return (
    <Suspense fallback={null}>
      <Dialog onClose={closeRecordFlow} onSaved={onSaved} />
    </Suspense>
  );
}

