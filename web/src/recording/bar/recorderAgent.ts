// The recorder bar's answers to an assistant's recorder requests ("agent-recorder-command" {id,
// action, value}, answered to the main window as "agent-recorder-result"). Every action drives what
// the bar's own controls drive (Record with its access check and countdown, Stop, Discard, the
// capture mode, the settings and their card, the minimal form, drawing with its pen), and every
// answer reads the bar as it is at that moment.

import { useEffect, useRef } from 'react';
import { DRAW_COLORS, isDrawColor, parseDrawStroke, requestDrawStroke } from '../../recorderWindows/drawingAgent';
import { SETTINGS_SECTIONS } from '../../recorderKit/settingsSections';
import { agentOk as ok, agentRefused as refused, RECORDER_AGENT_CHANNEL, serveAgentCommands, type AgentAnswer } from '../agentCommandServer';
import type { CameraEntry } from '../cameraCore';
import type { TakePhase } from '../quickRecording';
import { type AccessState, type DisplayEntry } from '../recorderCore';
import type { AudioDeviceEntry } from '../recorderInputs';
import { type CaptureMode, defaultRecorderPrefs, type RecorderPrefs, validateRecorderPrefsPatch } from '../recorderPrefs';
import type { BarDrawing } from './useBarDrawing';

export const NO_PAUSE = 'The desktop recorder backend does not support pausing or resuming an active recording.';
export const MAIN_STAYS_FOR_AUDIO = 'The Lumenquill main window stays on screen while the recorder records sound.';
export const DRAWING_NEEDS_TAKE = 'Drawing controls require an active screen recording with drawing enabled.';

const CAPTURE_MODES: readonly CaptureMode[] = ['screen', 'webcam', 'both', 'none'];

export interface RecorderAgentView {
  phase: TakePhase;
  elapsedSec: number;
  /** What the bar records now: the screen, the camera alone, or sound only. */
  mode: 'screen' | 'camera' | 'audio';
  /** A screen take of this bar runs. */
  screenTake: boolean;
  prefs: RecorderPrefs;
  setPrefs(patch: Partial<RecorderPrefs>): void;
  canRecord: boolean;
  error: string | null;
  warning: string | null;
  saved: string | null;
  display: DisplayEntry | undefined;
  displays: DisplayEntry[];
  microphone: { on: boolean; device: AudioDeviceEntry | undefined };
  computerAudio: { on: boolean; device: AudioDeviceEntry | undefined };
  camera: { on: boolean; device: CameraEntry | undefined; status: string };
  mics: AudioDeviceEntry[];
  outputs: AudioDeviceEntry[];
  cameras: CameraEntry[] | null;
  encoder: { status: string; encoder: string | null; message: string | null };
  /** The capture access of the inputs the take would use, asked without prompting. */
  access(): Promise<{ microphone: AccessState | null; camera: AccessState | null }>;
  /** Record as the button does: the access check, then the countdown; the refusal's sentence, or null. */
  record(): Promise<string | null>;
  stop(): void;
  discard(): void;
  cancelCountdown(): void;
  settings: { open: boolean; section: string; show(section?: string): void; close(): void };
  minimal: boolean;
  setMinimal(minimal: boolean): void;
  /** The switch that hides the editor while recording: set, and applied. */
  setMainHidden(hidden: boolean): Promise<void>;
  drawing: BarDrawing;
}

const device = (d: { id: string; name: string; isDefault: boolean } | undefined) => (d ? { id: d.id, name: d.name, isDefault: d.isDefault } : null);
const record = (value: unknown): Record<string, unknown> | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function status(view: RecorderAgentView): Promise<AgentAnswer> {
  const access = await view.access().catch(() => ({ microphone: null, camera: null }));
  return ok('Read recorder status.', {
    phase: view.phase.kind,
    elapsedSec: view.elapsedSec,
    captureMode: view.prefs.captureMode,
    recording: view.mode,
    canRecord: view.canRecord,
    error: view.error,
    warning: view.warning,
    lastRecording: view.saved,
    display: view.display ? { hmonitor: view.display.hmonitor, name: view.display.name, width: view.display.width, height: view.display.height } : null,
    displays: view.displays.map((d) => ({ hmonitor: d.hmonitor, name: d.name, width: d.width, height: d.height, primary: d.primary })),
    microphone: { on: view.microphone.on, device: device(view.microphone.device) },
    computerAudio: { on: view.computerAudio.on, device: device(view.computerAudio.device) },
    camera: { on: view.camera.on, device: device(view.camera.device), status: view.camera.status },
    microphones: view.mics.map(device),
    outputs: view.outputs.map(device),
    cameras: (view.cameras ?? []).map(device),
    encoder: view.encoder,
    permissions: access,
    window: { settingsOpen: view.settings.open, settingsSection: view.settings.section, minimal: view.minimal, layout: view.prefs.toolbarLayout },
    drawing: {
      enabled: view.prefs.drawingEnabled,
      available: view.drawing.available,
      active: view.drawing.active,
      hasStrokes: view.drawing.hasStrokes,
      color: view.drawing.color,
      palette: DRAW_COLORS.map((c) => c.id),
    },
  });
}

const idle = (view: RecorderAgentView, what: string): AgentAnswer | null =>
  view.phase.kind === 'setup' ? null : refused(`${what} cannot change while the recorder phase is ${view.phase.kind}.`);

/** The answer to one request, from the bar as it is now. */
export async function answerRecorderCommand(view: RecorderAgentView, action: string, value: unknown): Promise<AgentAnswer> {
  const phase = view.phase.kind;
  const given = record(value);
  switch (action) {
    case 'status':
      return status(view);
    case 'start': {
      if (phase !== 'setup') return refused(`Cannot start while the recorder phase is ${phase}.`);
      if (!view.canRecord) return refused(view.error ?? 'The recorder is not ready to record. Check its device, encoder and permission status.');
      const refusal = await view.record();
      return refusal ? refused(refusal) : ok('Recording countdown started.');
    }
    case 'stop':
      if (phase !== 'recording') return refused(`Cannot stop while the recorder phase is ${phase}.`);
      view.stop();
      return ok('Recording stop requested.');
    case 'cancel':
      if (phase === 'countdown') {
        view.cancelCountdown();
        return ok('Recording countdown cancelled.');
      }
      if (phase === 'recording') {
        view.discard();
        return ok('Recording cancelled and discarded.');
      }
      return refused(`Cannot cancel while the recorder phase is ${phase}.`);
    case 'pause':
    case 'resume':
      return refused(NO_PAUSE);
    case 'set_mode': {
      const mode = given?.captureMode;
      if (!CAPTURE_MODES.includes(mode as CaptureMode)) return refused('value must be {captureMode: screen, webcam, both or none}.');
      const busy = idle(view, 'The capture mode');
      if (busy) return busy;
      view.setPrefs({ captureMode: mode as CaptureMode });
      return ok(`Capture mode set to ${String(mode)}.`);
    }
    case 'set_settings': {
      const busy = idle(view, 'Recorder settings');
      if (busy) return busy;
      let patch: Partial<RecorderPrefs>;
      try {
        patch = validateRecorderPrefsPatch(value);
      } catch (error) {
        return refused(textOf(error));
      }
      view.setPrefs(patch);
      return ok('Recorder settings updated.');
    }
    case 'reset_settings': {
      const busy = idle(view, 'Recorder settings');
      if (busy) return busy;
      view.setPrefs(defaultRecorderPrefs());
      return ok('Recorder settings reset to their defaults.');
    }
    case 'set_toolbar_mode':
      if (typeof given?.minimal !== 'boolean') return refused('value must be {minimal: boolean}.');
      view.setMinimal(given.minimal);
      return ok(given.minimal ? 'Minimized the recorder toolbar.' : 'Restored the recorder toolbar.');
    case 'open_settings': {
      const section = given?.section;
      if (section !== undefined && !(SETTINGS_SECTIONS as readonly unknown[]).includes(section)) {
        return refused(`section must be one of ${SETTINGS_SECTIONS.join(', ')}.`);
      }
      view.settings.show(section as string | undefined);
      return ok('Opened the recorder settings.');
    }
    case 'close_settings':
      view.settings.close();
      return ok('Closed the recorder settings.');
    case 'set_main_hidden':
      if (typeof given?.hidden !== 'boolean') return refused('value must be {hidden: boolean}.');
      // A sound take records for the editor, which stays on screen for it.
      if (given.hidden && view.mode === 'audio') return refused(MAIN_STAYS_FOR_AUDIO);
      await view.setMainHidden(given.hidden);
      return ok(given.hidden ? 'Hid the Lumenquill main window.' : 'Showed the Lumenquill main window.');
    case 'close_toolbar':
      if (phase !== 'setup') return refused(`The recorder toolbar can close only while idle; the recorder phase is ${phase}.`);
      return ok('Closing the recorder toolbar.');
    case 'toggle_drawing':
      if (!view.drawing.available) return refused('Screen drawing is available only while recording the screen with drawing enabled.');
      view.drawing.toggle();
      return ok('Screen drawing toggled.', { active: !view.drawing.active });
    case 'clear_drawings':
      if (!view.screenTake) return refused('Screen annotations can be cleared only during a screen recording.');
      view.drawing.clear();
      return ok('Screen annotations cleared.');
    case 'set_drawing_color': {
      if (!view.drawing.available) return refused(DRAWING_NEEDS_TAKE);
      const color = given?.color;
      if (!isDrawColor(color) || !view.drawing.setColor(color)) {
        return refused(`color must be a palette id (${DRAW_COLORS.map((c) => c.id).join(', ')}) or #RRGGBB.`);
      }
      return ok(`Drawing color set to ${color}.`, { color: color.startsWith('#') ? color.toUpperCase() : color });
    }
    case 'add_draw_stroke': {
      if (!view.drawing.available) return refused(DRAWING_NEEDS_TAKE);
      const points = parseDrawStroke(given?.points);
      await requestDrawStroke(points);
      return ok('Screen stroke committed.', { points: points.length, color: view.drawing.color });
    }
    default:
      return refused('Unsupported recorder action.');
  }
}

/** Serves the channel while the bar is mounted, always with the newest view. */
export function useRecorderAgent(view: RecorderAgentView): void {
  const latest = useRef(view);
  latest.current = view;
  useEffect(() => serveAgentCommands(RECORDER_AGENT_CHANNEL, (action, value) => answerRecorderCommand(latest.current, action, value)), []);
}
