// Whether the editor (with its tray icon) is hidden while the recorder bar is open. One rule decides
// it, and every path goes through it: the settings card's switch, an assistant's request, a changed
// setting and the start of a take. With the switch on, screen and camera takes hide the editor at
// once and keep it hidden through the take; a sound take for the editor keeps it on screen. A
// finished video take brings the editor forward (the core shows the new recording there), and it
// stays on screen until the next take begins.

import { useCallback, useEffect, useRef, useState } from 'react';
import { setRecorderMainHidden } from '../recorderWindowCommands';

/** The rule: the switch is on, the bar records video, and no finished take has shown the editor since. */
export const editorHidden = (switchOn: boolean, video: boolean, shownByTake: boolean) => switchOn && video && !shownByTake;

export interface EditorVisibility {
  /** What the settings card shows of its switch. */
  state: { hidden: boolean; pending: boolean; error: string | null };
  /** Turns the switch on or off and applies it; when the window cannot follow, the switch goes back. */
  set(on: boolean): Promise<void>;
  /** A take begins: the rule applies again, and the take starts only once the editor has followed it. */
  beforeTake(): Promise<void>;
  /** A finished video take: the core has brought the editor forward. */
  shownByTake(): void;
}

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface EditorVisibilityOptions {
  /** The switch (the setting hideAppWhileRecording). */
  on: boolean;
  /** The bar is on screen and records video (the screen, the camera, or both). */
  video: boolean;
  /** The bar waits in setup: no countdown and no take. */
  setup: boolean;
  setOn(on: boolean): void;
}

export function useEditorVisibility(options: EditorVisibilityOptions): EditorVisibility {
  const { on, video, setup } = options;
  const [shown, setShown] = useState(false);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(options);
  latest.current = options;
  // What the core last did, and what was last asked of it (equal unless a request is on its way).
  const applied = useRef(false);
  const requested = useRef(false);
  const chain = useRef<Promise<void>>(Promise.resolve());

  const apply = useCallback((hidden: boolean): Promise<void> => {
    requested.current = hidden;
    const run = chain.current
      .catch(() => undefined)
      .then(async () => {
        if (applied.current === hidden) return;
        setPending(true);
        try {
          await setRecorderMainHidden(hidden);
          applied.current = hidden;
          setError(null);
        } catch (failure) {
          requested.current = applied.current;
          setError(textOf(failure));
          throw failure;
        } finally {
          setPending(false);
        }
      });
    chain.current = run;
    return run;
  }, []);

  // A take that begins (a countdown or a start) applies the rule afresh.
  useEffect(() => {
    if (!setup) setShown(false);
  }, [setup]);

  const wanted = editorHidden(on, video, shown);
  useEffect(() => {
    if (wanted === requested.current) return;
    apply(wanted).catch((failure: unknown) => console.warn('[recorder] could not change Lumenquill visibility', failure));
  }, [wanted, apply]);

  const set = useCallback(
    async (next: boolean) => {
      const before = latest.current.on;
      setShown(false);
      latest.current.setOn(next);
      try {
        await apply(editorHidden(next, latest.current.video, false));
      } catch (failure) {
        latest.current.setOn(before);
        throw failure;
      }
    },
    [apply],
  );

  const beforeTake = useCallback(() => {
    setShown(false);
    return apply(editorHidden(latest.current.on, latest.current.video, false));
  }, [apply]);

  const shownByTake = useCallback(() => {
    applied.current = false;
    requested.current = false;
    setShown(true);
  }, []);

  return { state: { hidden: on, pending, error }, set, beforeTake, shownByTake };
}
