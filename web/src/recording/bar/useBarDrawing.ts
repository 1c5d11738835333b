// Drawing on the screen during the bar's screen takes: the draw overlay shown on the recorded
// display when the take starts, drawing switched on and off (the button, the drawing shortcut,
// Esc, the overlay's own Esc), the pen colour (a palette id or a custom "#RRGGBB"), the overlay told
// the pen, fade delay and keep setting again when it reloads, the clear control, and everything taken
// down when the take ends.

import { useCallback, useEffect, useRef, useState } from 'react';
import { listenRecorder } from '../recorderCore';
import type { RecorderPrefs } from '../recorderPrefs';
import {
  hideDrawOverlay,
  onRecorderEvent,
  sendDrawClear,
  sendDrawColor,
  sendDrawDelay,
  sendDrawKeep,
  sendDrawMode,
  setDrawMode,
  showDrawOverlay,
} from '../../recorderWindows/recorderPageApi';
import { DEFAULT_DRAW_COLOR, isDrawColor, normalizeDrawColorHex } from '../../recorderWindows/drawingAgent';
import { errorText } from '../../project/store/files';

export const DRAW_HOTKEY_GAP_MS = 500;

const warn = (what: string) => (error: unknown) => console.warn(`[recorder-draw] ${what}`, error);

export interface BarDrawing {
  /** Drawing can be switched on (a screen take with drawing enabled runs). */
  available: boolean;
  active: boolean;
  hasStrokes: boolean;
  /** Why the overlay could not be shown (the core's sentence, such as a desktop without a compositing manager), while the take runs. */
  problem: string | null;
  /** The pen colour: a palette id or "#RRGGBB". */
  color: string;
  /** Takes a palette id or a custom colour ("#RRGGBB", or a form `normalizeDrawColorHex` reads); false for anything else. */
  setColor(value: string): boolean;
  toggle(): void;
  off(): void;
  clear(): void;
}

export function useBarDrawing(options: {
  recording: boolean;
  hmonitor: string | null;
  prefs: Pick<RecorderPrefs, 'drawingEnabled' | 'drawingFadeSeconds' | 'keepDrawings'>;
  /** The drawing shortcut as the user reads it. */
  toggleText: string;
}): BarDrawing {
  const { recording, hmonitor, prefs, toggleText } = options;
  const available = recording && prefs.drawingEnabled;
  const [active, setActive] = useState(false);
  const [hasStrokes, setHasStrokes] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [color, setPen] = useState(DEFAULT_DRAW_COLOR);
  const latest = useRef({ available, active, hmonitor, prefs, toggleText, color });
  latest.current = { available, active, hmonitor, prefs, toggleText, color };
  const turn = useRef(0);
  const lastHotkey = useRef(0);
  // A refused overlay is the user's news, not only the log's: the bar shows the core's reason.
  const refused = useCallback(
    (what: string) => (error: unknown) => {
      warn(what)(error);
      if (latest.current.available) setProblem(errorText(error));
    },
    [],
  );

  // The overlay comes with the take and goes with it.
  useEffect(() => {
    if (!available) return;
    showDrawOverlay(latest.current.hmonitor).catch(refused('could not show the draw overlay'));
    return () => {
      turn.current += 1;
      setActive(false);
      setHasStrokes(false);
      setProblem(null);
      const toggle = latest.current.toggleText;
      void setDrawMode(false)
        .catch(warn('could not end drawing'))
        .then(() => sendDrawMode(false, toggle))
        .then(() => sendDrawClear())
        .catch(warn('could not tell the overlay'))
        .then(() => hideDrawOverlay())
        .catch(warn('could not hide the draw overlay'));
    };
  }, [available, refused]);

  const set = useCallback((on: boolean) => {
    if (!latest.current.available) return;
    const mine = ++turn.current;
    setActive(on);
    const toggle = latest.current.toggleText;
    if (on) {
      void showDrawOverlay(latest.current.hmonitor)
        .then(() => {
          if (mine !== turn.current || !latest.current.available) return;
          return setDrawMode(true).then(() => sendDrawMode(true, toggle));
        })
        .catch((error: unknown) => {
          refused('could not start drawing')(error);
          if (mine === turn.current) setActive(false);
        });
    } else {
      void setDrawMode(false)
        .then(() => sendDrawMode(false, toggle))
        .catch(warn('could not stop drawing'));
    }
  }, [refused]);

  const toggle = useCallback(() => set(!latest.current.active), [set]);
  const off = useCallback(() => {
    if (latest.current.active) set(false);
  }, [set]);
  const clear = useCallback(() => {
    sendDrawClear().catch(warn('could not clear the drawings'));
  }, []);
  const setColor = useCallback((value: string) => {
    const pen = isDrawColor(value) && !value.startsWith('#') ? value : normalizeDrawColorHex(value);
    if (pen === null) return false;
    latest.current.color = pen;
    setPen(pen);
    if (latest.current.available) sendDrawColor(pen).catch(warn('could not change the pen colour'));
    return true;
  }, []);

  useEffect(() => {
    const stops = [
      onRecorderEvent('draw-overlay-ready', () => {
        const now = latest.current;
        if (!now.available) return;
        void sendDrawMode(now.active, now.toggleText)
          .then(() => sendDrawColor(now.color))
          .then(() => sendDrawDelay(now.prefs.drawingFadeSeconds))
          .then(() => sendDrawKeep(now.prefs.keepDrawings))
          .catch(warn('could not set up the overlay'));
      }),
      onRecorderEvent('draw-overlay-escape', () => off()),
      onRecorderEvent<unknown>('draw-has-strokes', (has) => setHasStrokes(has === true)),
      listenRecorder('recorder-draw-hotkey', () => {
        const now = Date.now();
        if (!latest.current.available || now - lastHotkey.current < DRAW_HOTKEY_GAP_MS) return;
        lastHotkey.current = now;
        toggle();
      }).then((unlisten) => () => void unlisten()),
      listenRecorder('recorder-clear-hotkey', () => {
        if (latest.current.available) clear();
      }).then((unlisten) => () => void unlisten()),
    ];
    return () => {
      for (const stop of stops) void stop.then((end) => end()).catch(() => undefined);
    };
  }, [off, toggle, clear]);

  // Changed during the take, the fade delay and keep setting reach the overlay at once.
  useEffect(() => {
    if (!latest.current.available) return;
    sendDrawDelay(prefs.drawingFadeSeconds).catch(warn('could not change the fade delay'));
  }, [prefs.drawingFadeSeconds]);
  useEffect(() => {
    if (!latest.current.available) return;
    sendDrawKeep(prefs.keepDrawings).catch(warn('could not change the keep setting'));
  }, [prefs.keepDrawings]);
  // A language change while drawing renames the shortcut on the overlay's hint.
  useEffect(() => {
    if (latest.current.available && latest.current.active) sendDrawMode(true, toggleText).catch(warn('could not rename the shortcut'));
  }, [toggleText]);

  return { available, active, hasStrokes, problem, color, setColor, toggle, off, clear };
}
