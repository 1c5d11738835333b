// The scan state of the silence tool: idle until the tool is armed, the envelope at once when it is
// kept or cached, a measurement started by itself for files up to ten minutes (longer ones wait for
// the user), progress while it runs, and the failure text when it fails. A cancel returns to idle.
// Several sound streams of one file heard together are measured each, and a moment is as loud as
// the loudest of them: it is silent only when every one of them is.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ffmpegRunner, isAbortError } from '../../../media/ffmpegRunner';
import type { ProjectSource } from '../../../project/model/sources';
import { AUTO_SCAN_MAX_SEC, HOP_SEC } from './detect';
import { cachedEnvelope, keptEnvelope, loadEnvelope, scanKey } from './envelope';

export type ScanStatus = 'idle' | 'unavailable' | 'analysing' | 'ready' | 'error';

export interface SilenceScan {
  status: ScanStatus;
  fraction: number;
  error: string | null;
  envelope: Uint8Array | null;
  hop: number;
  duration: number;
  /** The user cancelled the measurement of this file. */
  cancelled: boolean;
  analyse(): void;
  cancel(): void;
}

interface Run {
  key: string;
  status: ScanStatus;
  fraction: number;
  error: string | null;
  envelope: Uint8Array | null;
}

const IDLE: Run = { key: '', status: 'idle', fraction: 0, error: null, envelope: null };

/** The loudest of the envelopes at each hop. */
export function loudestOf(envelopes: readonly Uint8Array[]): Uint8Array {
  if (envelopes.length === 1) return envelopes[0]!;
  const out = new Uint8Array(Math.min(...envelopes.map((e) => e.length)));
  for (const envelope of envelopes) for (let i = 0; i < out.length; i += 1) out[i] = Math.max(out[i]!, envelope[i]!);
  return out;
}

/** The scan of `sources`, the sound streams of one file heard together (the first names the file). */
export function useSilenceScan(sources: readonly ProjectSource[], duration: number, enabled: boolean, isDesktop: boolean): SilenceScan {
  const { t } = useTranslation('editor');
  const source = sources[0];
  const key = source && duration > 0 ? sources.map((s) => scanKey(s, duration)).join('|') : '';
  const [run, setRun] = useState<Run>(IDLE);
  const [cancelledKey, setCancelledKey] = useState<string | null>(null);
  // The user's request names the file, not the whole scan key: the file's facts (size, version)
  // filled in as the project opens change the key, and the request must survive that.
  const [requested, setRequested] = useState<{ path: string; at: number } | null>(null);
  const abort = useRef<AbortController | null>(null);

  const blocked: string | null | undefined = !enabled || !(duration > 0)
    ? undefined
    : !source || !source.sourcePath
      ? null
      : !isDesktop
        ? t(duration > AUTO_SCAN_MAX_SEC ? 'silencePanel.scanUnavailableBrowserLength' : 'silencePanel.scanUnavailableBrowserSource')
        : undefined;
  const unavailable = enabled && duration > 0 && (!source?.sourcePath || !isDesktop);

  const sourcePath = source?.sourcePath;
  const wanted = sourcePath !== undefined && requested?.path === sourcePath ? requested.at : 0;
  useEffect(() => {
    if (!enabled || !source || !(duration > 0) || unavailable) return;
    const known = sources.map((s) => keptEnvelope(scanKey(s, duration), duration));
    if (known.every((k) => k !== undefined)) {
      setRun({ key, status: 'ready', fraction: 1, error: null, envelope: loudestOf(known) });
      return;
    }
    const controller = new AbortController();
    abort.current = controller;
    let live = true;
    const measureNow = wanted > 0 || (duration <= AUTO_SCAN_MAX_SEC && cancelledKey !== key);
    setRun({ key, status: measureNow ? 'analysing' : 'idle', fraction: 0, error: null, envelope: null });
    (async () => {
      const cached = await Promise.all(sources.map((s) => cachedEnvelope(s, duration).catch(() => null)));
      if (!live) return;
      if (cached.every((c) => c !== null)) {
        setRun({ key, status: 'ready', fraction: 1, error: null, envelope: loudestOf(cached) });
        return;
      }
      if (!measureNow) return;
      const runner = await ffmpegRunner();
      const fractions = sources.map(() => 0);
      const envelopes = await Promise.all(
        sources.map((s, i) =>
          loadEnvelope(runner, s, duration, controller.signal, (fraction) => {
            fractions[i] = Math.min(1, Math.max(0, fraction));
            const overall = fractions.reduce((sum, f) => sum + f, 0) / fractions.length;
            if (live) setRun((r) => (r.key === key && r.status === 'analysing' ? { ...r, fraction: overall } : r));
          }),
        ),
      );
      if (live) setRun({ key, status: 'ready', fraction: 1, error: null, envelope: loudestOf(envelopes) });
    })().catch((failure: unknown) => {
      if (!live) return;
      if (isAbortError(failure)) {
        setRun({ key, status: 'idle', fraction: 0, error: null, envelope: null });
        return;
      }
      const text = failure instanceof Error ? failure.message : String(failure);
      console.warn('[silence] envelope failed:', text);
      setRun({ key, status: 'error', fraction: 0, error: text, envelope: null });
    });
    return () => {
      live = false;
      controller.abort();
      if (abort.current === controller) abort.current = null;
    };
  }, [enabled, key, duration, unavailable, wanted, cancelledKey]);

  const analyse = useCallback(() => {
    setCancelledKey(null);
    setRequested(sourcePath === undefined ? null : { path: sourcePath, at: Date.now() });
  }, [sourcePath]);
  const cancel = useCallback(() => {
    setCancelledKey(key);
    setRequested(null);
    abort.current?.abort();
  }, [key]);

  const current = run.key === key ? run : IDLE;
  const status: ScanStatus = !enabled || !(duration > 0) ? 'idle' : unavailable ? 'unavailable' : current.status;
  const fraction = status === 'analysing' ? current.fraction : status === 'ready' ? 1 : 0;
  const error = status === 'unavailable' ? (blocked ?? null) : status === 'error' ? current.error : null;
  const envelope = status === 'ready' ? current.envelope : null;
  const cancelled = cancelledKey === key;
  return useMemo(
    () => ({ status, fraction, error, envelope, hop: HOP_SEC, duration, cancelled, analyse, cancel }),
    [status, fraction, error, envelope, duration, cancelled, analyse, cancel],
  );
}
