// The recorder windows' hook over the encoder trials: it reads the ffmpeg build in an idle moment,
// scans the source whenever it, the scope or a recheck changes (never during a take), publishes
// the working pipelines as they are found, and answers the state the recorder shows.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { ffmpegRunner, isAbortError } from '../media/ffmpegRunner';
import type { CodecSetting, TrialSource } from './encoderChoice';
import { sourceKey } from './encoderChoice';
import {
  type EncoderCheckResult,
  type EncoderCheckState,
  type EncoderVerdicts,
  encoderCheckResult,
  loadPageVerdicts,
  scanEncoders,
} from './encoderScan';
import type { RecordingFormat } from './recordingArgs';

/** Runs `task` in an idle moment at most 800 ms away, or after 150 ms without idle callbacks. */
function whenIdle(task: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(task, { timeout: 800 });
    return () => cancelIdleCallback(id);
  }
  const timer = setTimeout(task, 150);
  return () => clearTimeout(timer);
}

export interface EncoderCheck extends EncoderCheckResult {
  recheck: () => void;
}

export function useEncoderCheck(
  source: TrialSource | undefined,
  codec: CodecSetting,
  encoder: string,
  format: RecordingFormat,
  paused = false,
  scope: 'all' | 'selected' = 'all',
  prepare?: () => Promise<unknown>,
): EncoderCheck {
  const [store, setStore] = useState<EncoderVerdicts | undefined>();
  const [recheckCount, setRecheckCount] = useState(0);
  const [state, setState] = useState<EncoderCheckState & { key?: string }>({ done: false, available: [] });

  useEffect(() => {
    let live = true;
    const stop = whenIdle(() => {
      void ffmpegRunner()
        .then(loadPageVerdicts)
        .then((loaded) => live && setStore(loaded));
    });
    return () => {
      live = false;
      stop();
    };
  }, []);

  const key = source
    ? `${sourceKey(source)}#${recheckCount}${scope === 'selected' ? `:${codec}:${encoder}:${format}` : ''}`
    : undefined;

  useEffect(() => {
    if (!key || !source || !store || paused) return;
    if (state.key === key && state.done) return;
    const controller = new AbortController();
    setState((previous) => ({ key, done: false, available: previous.key === key ? previous.available : [] }));
    void (async () => {
      const runner = await ffmpegRunner();
      try {
        const available = await scanEncoders({
          source, runner, store, codec, encoder, format, scope, prepare,
          signal: controller.signal,
          onAvailable: (list) => !controller.signal.aborted && setState({ key, done: false, available: list }),
        });
        if (!controller.signal.aborted) setState({ key, done: true, available });
      } catch (error) {
        if (controller.signal.aborted || isAbortError(error)) return;
        setState({ key, done: true, available: [], failed: error instanceof Error ? error.message : String(error) });
      }
    })();
    return () => controller.abort();
    // The key names the source and the settings that matter to the scan.
  }, [key, store, paused]);

  const recheck = useCallback(() => {
    store?.clear();
    setRecheckCount((count) => count + 1);
  }, [store]);

  return useMemo(() => {
    const current = state.key === key ? state : { done: false, available: [] };
    return { ...encoderCheckResult(source, current, { codec, encoder, format }), recheck };
  }, [state, key, source, codec, encoder, format, recheck]);
}
