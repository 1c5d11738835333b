// The saved sources of the project that opens, checked against their files once (desktop only):
// what changed about a file that is there is taken in, a main file that is gone or cannot be read
// again is told in the page's notice, and files that could not be verified are named with a way to
// check them again. Until every file is verified the preview is held: it does not play, and a
// press of play shows the notice again. A relink of a file that failed checks it again. The hook
// returns when the first check is over, so that work which records the files' facts (a
// transcription names its saved parts by them) waits for the facts read again.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import type { Translate } from '../../media/importChecks';
import { checkOpenedSources, verificationMessage, verifySavedSources, type Verification } from '../../media/mediaSources';
import type { ProjectSource } from '../../project/model/sources';
import type { SnackbarApi } from '../../ui/snackbar';
import type { PlayheadTimeStore } from './playheadStore';

export interface SavedSourceCheckInput {
  isDesktop: boolean;
  /** The sources the project was saved with. */
  opened: readonly ProjectSource[];
  /** The page's sources now, which a relink or a turn may have changed while a check ran. */
  current: RefObject<readonly ProjectSource[]>;
  /** The same sources as state, so that a relink of a file that failed is heard. */
  sources: readonly ProjectSource[];
  playhead: PlayheadTimeStore;
  t: RefObject<Translate>;
  /** Takes in sources read again, by id. */
  replace(sources: readonly ProjectSource[]): void;
  showError(text: string): void;
  snackbar: SnackbarApi;
}

/** Resolves once the sources that the first check read again are the page's sources. */
export type SourcesChecked = () => Promise<void>;

export function useSavedSourceCheck(input: SavedSourceCheckInput): SourcesChecked {
  const latest = useRef(input);
  latest.current = input;
  // Whether the first check has ended; it settles `checked` after the render that takes its sources in.
  const [firstDone, setFirstDone] = useState(() => !input.isDesktop || input.opened.length === 0);
  const [checked] = useState(() => {
    let resolve!: () => void;
    const promise = new Promise<void>((done) => (resolve = done));
    return { promise, resolve };
  });
  // "<id>::<path>" of the sources this page has verified: a retry checks only the others.
  const verified = useRef(new Set<string>());
  const shown = useRef<number | null>(null);
  const alive = useRef(true);
  // "<id>::<path>" of the sources the last check could not verify.
  const failed = useRef<readonly string[]>([]);

  const settle = useCallback((checked: readonly ProjectSource[], result: Verification) => {
    const { current, replace, snackbar, t, playhead } = latest.current;
    // A source relinked or turned while its file was being read keeps that change.
    const now = new Map((current.current ?? []).map((s) => [s.id, s]));
    replace(result.sources.filter((s, i) => s !== checked[i] && now.get(s.id) === checked[i]));
    if (shown.current !== null) snackbar.dismiss(shown.current);
    shown.current = null;
    failed.current = checked.filter((s) => result.failed.includes(s.sourcePath)).map((s) => `${s.id}::${s.sourcePath}`);
    const message = verificationMessage(t.current!, result.failed);
    if (message === null) {
      playhead.setHold(null);
      return;
    }
    const notify = () => {
      if (shown.current !== null) snackbar.dismiss(shown.current);
      shown.current = snackbar.show(message, {
        tone: 'error',
        action: { label: t.current!('mediaSources.retry'), onClick: () => void retry(), dismissOnClick: true },
      });
    };
    notify();
    playhead.setHold({ reason: message, explain: notify });
  }, []);

  const retry = useCallback(async () => {
    const saved = new Set(latest.current.opened.map((s) => s.id));
    const checked = (latest.current.current.current ?? []).filter((s) => saved.has(s.id));
    try {
      const runner = await ffmpegRunner().catch(() => undefined);
      const result = await verifySavedSources(runner, checked, verified.current);
      if (alive.current) settle(checked, result);
    } catch (failure) {
      console.warn('[media] could not check the saved sources again', failure);
    }
  }, [settle]);

  // A relinked file that had failed is a new file to verify.
  const { sources } = input;
  useEffect(() => {
    const relinked = failed.current.some((key) => {
      const id = key.slice(0, key.indexOf('::'));
      const source = sources.find((s) => s.id === id);
      return source !== undefined && `${source.id}::${source.sourcePath}` !== key;
    });
    if (!relinked) return;
    failed.current = [];
    void retry();
  }, [sources, retry]);

  useEffect(() => {
    alive.current = true;
    let current = true;
    const { isDesktop, opened } = latest.current;
    if (isDesktop && opened.length > 0) {
      const seen = new Set<string>();
      ffmpegRunner()
        .catch(() => undefined)
        .then((runner) => checkOpenedSources(latest.current.t.current!, runner, opened, seen))
        .then(
          (result) => {
            if (!current) return;
            verified.current = seen;
            if (result.mainNotice) latest.current.showError(result.mainNotice);
            settle(opened, result);
          },
          (failure: unknown) => console.warn('[media] could not check the saved sources', failure),
        )
        .finally(() => setFirstDone(true));
    }
    return () => {
      current = false;
      alive.current = false;
      latest.current.playhead.setHold(null);
    };
  }, [settle]);

  useEffect(() => {
    if (firstDone) checked.resolve();
  }, [firstDone, checked]);
  return useCallback(() => checked.promise, [checked]);
}
