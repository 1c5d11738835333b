// The scan state of the silence tool: idle until the tool is armed, the envelope at once when it is
// kept or cached, a measurement started by itself for files up to ten minutes (longer ones wait for
// the user), progress while it runs, and the failure text when it fails. A cancel returns to idle.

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

export function useSilenceScan(source: ProjectSource | undefined, duration: number, enabled: boolean, isDesktop: boolean): SilenceScan {
  const { t } = useTranslation('editor');
  const key = source && duration > 0 ? scanKey(source, duration) : '';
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
    const known = keptEnvelope(key, duration);
    if (known) {
      setRun({ key, status: 'ready', fraction: 1, error: null, envelope: known });
      return;
    }
    const controller = new AbortController();
    abort.current = controller;
    let live = true;
    const measureNow = wanted > 0 || (duration <= AUTO_SCAN_MAX_SEC && cancelledKey !== key);
    setRun({ key, status: measureNow ? 'analysing' : 'idle', fraction: 0, error: null, envelope: null });
    (async () => {
      const cached = await cachedEnvelope(source, duration).catch(() => null);
      if (!live) return;
      if (cached) {
        setRun({ key, status: 'ready', fraction: 1, error: null, envelope: cached });
        return;
      }
      if (!measureNow) return;
      const runner = await ffmpegRunner();
      const envelope = await loadEnvelope(runner, source, duration, controller.signal, (fraction) => {
        if (live) setRun((r) => (r.key === key && r.status === 'analysing' ? { ...r, fraction: Math.min(1, Math.max(0, fraction)) } : r));
      });
      if (live) setRun({ key, status: 'ready', fraction: 1, error: null, envelope });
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
