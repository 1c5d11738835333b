// What the editor's Transcribe actions do: which parts of the edit need words, the early refusals
// (nothing audible, nothing new, no key, the local engine not ready), the run with its outcomes
// (complete, partial after a failure, parts that came back empty), skip and cancel, and the short
// state of the chosen method for the buttons.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { mergeCoverage, type ProjectTranscript } from '../../project/model/transcript';
import { openSettingsDialog } from '../../shell/appDialogs';
import { PRODUCT_LINKS } from '../../shell/links';
import { formatDurationShort } from '../../ui/format';
import type { SnackbarApi } from '../../ui/snackbar';
import { heardOccurrences } from '../transcript/occurrences';
import type { EditHistory } from './useEditHistory';
import type { LocalEngineStatus } from '../../transcription/localEngineHelpers';
import { localEngineFix, subscribeThenFetch } from '../../transcription/localEngineHelpers';
import { getLocalEngineStatus, watchLocalEngineStatus } from '../../transcription/localTranscription';
import { methodEntry, methodState, methodStateKeys, useTranscriptionProvider, type MethodState, type ProviderId, type ServiceKeys } from '../../transcription/methods';
import {
  buildProjectAudioRun,
  installProjectTranscriptionRun,
  newRunState,
  prepareLocalTranscriptionRun,
  transcribeProjectAudioRun,
} from '../../transcription/projectTranscriptionRun';
import { complementRanges, findUncoveredRanges, uncoveredSourceWindows, type SourceWindow } from '../../transcription/projectWords';
import { useProjectTranscription, type ProjectTranscriptionHook } from '../../transcription/useProjectTranscription';

/** A duration in words: 75 s reads "1 min 15 sec", an hour "1 hr". */
export function spokenDuration(seconds: number): string {
  const units: Record<string, string> = { h: ' hr', m: ' min', s: ' sec' };
  return formatDurationShort(seconds)
    .replace(/ 00[ms]$/, '')
    .replace(/(\d+(?:\.\d+)?)([hms])/g, (_, n: string, unit: string) => `${/^0\d$/.test(n) ? n.slice(1) : n}${units[unit]}`);
}

/** The windows of `wanted` that lie inside a window of `audible` with the same clip and source. */
export function overlapWindows(wanted: readonly SourceWindow[], audible: readonly SourceWindow[]): SourceWindow[] {
  const out: SourceWindow[] = [];
  for (const w of wanted) {
    for (const a of audible) {
      if (a.clipId !== w.clipId || a.sourceId !== w.sourceId) continue;
      const start = Math.max(a.in, w.in);
      const end = Math.min(a.out, w.out);
      if (end > start) out.push({ ...w, in: start, out: end });
    }
  }
  return out;
}

/** Every heard stretch of the edit, as source windows in order of sound. */
export function audibleWindows(
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGapSec: number,
  sources: readonly ProjectSource[],
): SourceWindow[] {
  // One list pushed to: a list per clip flattened costs a long edit tens of milliseconds per change.
  const windows: SourceWindow[] = [];
  for (const o of heardOccurrences(clips, lifted, headGapSec, sources)) {
    for (const w of o.windows) windows.push({ clipId: o.clip.id, sourceId: o.sourceId, in: w.in, out: w.out });
  }
  return windows;
}

export interface TranscriptionControllerInput {
  edit: EditHistory;
  sources: readonly ProjectSource[];
  /** Settles once the saved sources' files have been checked and their facts taken in. */
  sourcesChecked(): Promise<void>;
  snackbar: SnackbarApi;
  keys: ServiceKeys;
  keysReady: boolean;
}

/** The transcription actions that the editor's buttons and menu items call. */
export type TranscriptionActions = {
  handleTranscribeProject(): void;
  handleRetranscribeProject(): void;
  handleRetryProjectTranscription(): void;
  handleCancelProjectTranscription(): void;
  handleSkipProjectTranscription(): void;
  onOpenTranscriptionSettings(): void;
};

export interface TranscriptionController extends TranscriptionActions {
  provider: ProviderId;
  projectTx: ProjectTranscriptionHook;
  uncoveredRanges: SourceWindow[];
  methodState: MethodState;
  /** The chosen method's short state and the label of its settings action. */
  providerHint: { shortText: string; actionLabel: string };
  showLocalSetup: boolean;
  dismissLocalSetup(): void;
  handleLocalSetupReady(): void;
  handleLocalSetupChooseOnline(): void;
  startProjectTranscription(force: boolean, retryWindows?: readonly SourceWindow[]): Promise<string | undefined>;
}

interface HeldInstall {
  /** The windows the run transcribed, each with its clip. */
  targets: readonly SourceWindow[];
  install(): void;
}

const hasWordsOrCoverage = (transcript: ProjectTranscript | null) =>
  transcript !== null && (transcript.words.length > 0 || (transcript.coverage?.length ?? 0) > 0);

export function useTranscriptionController(input: TranscriptionControllerInput): TranscriptionController {
  const { t } = useTranslation('editor');
  const { edit, sources, snackbar } = input;
  const [provider] = useTranscriptionProvider();
  const projectTx = useProjectTranscription();
  // The run's record is new at every render; its two commands are not, and the commands here follow them.
  const { start: startRun, cancel: cancelRun } = projectTx;
  const [showLocalSetup, setShowLocalSetup] = useState(false);
  const [localStatus, setLocalStatus] = useState<LocalEngineStatus | undefined>(undefined);
  // `failureNotice`: the notice of the last failed run, which a later successful run takes away.
  // `held`: the install of a run that ended while an undo had taken its clips off the timeline.
  const memory = useRef<{ force: boolean; retryWindows?: SourceWindow[]; requests: number; failureNotice?: number; held?: HeldInstall }>({ force: false, requests: 0 });
  const latest = useRef({ input, provider, t });
  latest.current = { input, provider, t };

  const tip = edit.anchoredTip;
  const transcript = edit.anchoredMode ? tip.transcript : null;
  const windows = useMemo(() => audibleWindows(tip.clips, tip.liftedClips, tip.headGapSec, sources), [tip.clips, tip.liftedClips, tip.headGapSec, sources]);
  const uncoveredRanges = useMemo(() => (transcript ? findUncoveredRanges(windows, transcript) : []), [windows, transcript]);

  // A held run's words go in once a redo brings its clips back.
  useEffect(() => {
    const held = memory.current.held;
    if (!held || overlapWindows(held.targets, windows).length === 0) return;
    memory.current.held = undefined;
    held.install();
  }, [windows]);

  // The local engine's state for the method line, followed while the local method is chosen.
  useEffect(() => {
    if (provider !== 'local') return;
    const stop = subscribeThenFetch<LocalEngineStatus>(watchLocalEngineStatus, getLocalEngineStatus, setLocalStatus, (error) =>
      console.debug('[transcription] local engine status failed', error),
    );
    return stop;
  }, [provider]);

  const state = methodState(provider, input.keys, input.keysReady, localStatus?.state);
  const name = t(`transcriptionMessages.providers.${provider}`);
  const hintKeys = methodStateKeys(state);
  const providerHint = useMemo(
    () => ({ shortText: t(hintKeys.short, { provider: name }), actionLabel: t(hintKeys.action, { provider: name }) }),
    [t, hintKeys.short, hintKeys.action, name],
  );

  const onOpenTranscriptionSettings = useCallback(() => openSettingsDialog('transcription'), []);

  const forgetFailureNotice = useCallback(() => {
    const id = memory.current.failureNotice;
    memory.current.failureNotice = undefined;
    if (id !== undefined) latest.current.input.snackbar.dismiss(id);
  }, []);

  const startProjectTranscription = useCallback(
    async (force: boolean, retryWindows?: readonly SourceWindow[]): Promise<string | undefined> => {
      // A run names its saved parts by its files' facts: one started before the facts of an older
      // project's files are read again would save them where no later run looks.
      await latest.current.input.sourcesChecked();
      const { input: now, provider: chosen, t: tr } = latest.current;
      const info = (text: string) => {
        now.snackbar.show(text, { tone: 'info' });
        return text;
      };
      const anchored = now.edit.anchoredTip;
      const audible = audibleWindows(anchored.clips, anchored.liftedClips, anchored.headGapSec, now.sources);
      if (audible.length === 0) return info(tr('transcriptionMessages.noAudible'));
      memory.current.requests += 1;
      memory.current.held = undefined;
      const request = memory.current.requests;
      memory.current.force = force;

      if (chosen === 'local') {
        let status: LocalEngineStatus;
        try {
          status = await getLocalEngineStatus();
        } catch (error) {
          const text = tr('transcriptionMessages.localCheckFailed', { error: error instanceof Error ? error.message : String(error) });
          if (memory.current.requests === request) now.snackbar.show(text, { tone: 'error' });
          return text;
        }
        if (memory.current.requests !== request || latest.current.provider !== chosen) return 'A newer transcription request replaced this one.';
        setLocalStatus(status);
        if (status.state !== 'ready') {
          setShowLocalSetup(true);
          return `The local transcription model is not installed. Lumenquill is showing its download prompt; install it there or choose another method in transcription settings.`;
        }
      }

      const current = now.edit.anchoredMode ? now.edit.anchoredTip.transcript : null;
      const known = hasWordsOrCoverage(current);
      let chosenWindows: SourceWindow[] | undefined;
      if (retryWindows) chosenWindows = overlapWindows(retryWindows, audible);
      else if (!force && known) chosenWindows = findUncoveredRanges(audible, current);
      if (chosenWindows && chosenWindows.length === 0) return info(tr('transcriptionMessages.upToDate'));

      const runState = newRunState(force && !retryWindows ? crypto.randomUUID() : undefined);
      memory.current.retryWindows = chosenWindows;
      const startedAt = Date.now();
      const runner = await ffmpegRunner();
      const targets = chosenWindows ?? audible;
      const installTexts = {
        complete: (count: number, built: number | undefined, elapsed: number | undefined) => {
          const head = tr('transcriptionMessages.complete', { count, formatted: count.toLocaleString('en-US') });
          return built !== undefined && elapsed !== undefined
            ? `${head}${tr('transcriptionMessages.completeTimes', { audio: spokenDuration(built), elapsed: spokenDuration(elapsed) })}`
            : head;
        },
      };
      // Words of clips that an undo took away would land on a timeline without them, as a new step
      // that takes away the redo bringing the clips back: they wait for that redo instead.
      const whenHeard = (install: () => void) => {
        const { tip: seen } = latest.current.input.edit;
        if (overlapWindows(targets, audibleWindows(seen.clips, seen.liftedClips, seen.headGapSec, latest.current.input.sources)).length > 0) install();
        else memory.current.held = { targets, install };
      };
      const host = () => ({
        // Redo survives the run's end: the user may have stepped back while it went.
        updateAnchored: latest.current.input.edit.updateAnchoredKeepingRedo,
        showUndoable: (text: string) => latest.current.input.edit.showUndoable(text, undefined, true),
      });

      startRun({
        provider: chosen,
        apiKeys: now.keys,
        prepareLocal: (signal) => prepareLocalTranscriptionRun(runState, signal),
        buildAudio: (report, signal) =>
          buildProjectAudioRun(runState, { runner, clips: anchored.clips, sources: now.sources, provider: chosen, report, signal, incrementalWindows: targets }),
        transcribe: (_audio, options) =>
          transcribeProjectAudioRun(runState, { runner, provider: chosen, signal: options.signal, report: options.report, onWords: options.onWords }, now.keys),
        onMissingKey: () =>
          latest.current.input.snackbar.show(tr('transcriptionMessages.noKeyYet', { vendor: methodEntry(chosen).vendor }), {
            tone: 'error',
            action: { label: tr('transcriptionMessages.openSettings'), onClick: () => openSettingsDialog('transcription') },
          }),
        onDone: (words) => {
          memory.current.retryWindows = undefined;
          forgetFailureNotice();
          const total = runState.built?.totalDuration;
          const empty = runState.emptyParts;
          const covered = empty.length > 0 && total !== undefined ? complementRanges(empty, total) : undefined;
          const elapsedSeconds = (Date.now() - startedAt) / 1000;
          whenHeard(() => {
            installProjectTranscriptionRun(runState, words, { ...host(), elapsedSeconds }, installTexts, covered, true);
            if (empty.length > 0) latest.current.input.snackbar.show(tr('transcriptionMessages.emptyParts', { count: empty.length }), { tone: 'info' });
          });
        },
        onPartial: (words, covered) => {
          whenHeard(() => installProjectTranscriptionRun(runState, words, host(), installTexts, covered, false));
          memory.current.retryWindows = uncoveredSourceWindows(runState.built?.segments ?? [], covered);
        },
        ...(chosen === 'local'
          ? {
              onFailed: (text: string) =>
                void showLocalFix(text, latest.current.input.snackbar, tr, () => setShowLocalSetup(true)).then((id) => {
                  forgetFailureNotice();
                  memory.current.failureNotice = id;
                }),
            }
          : {}),
      });
      return undefined;
    },
    [startRun, forgetFailureNotice],
  );

  const handleTranscribeProject = useCallback(() => void startProjectTranscription(false), [startProjectTranscription]);
  const handleRetranscribeProject = useCallback(() => void startProjectTranscription(true), [startProjectTranscription]);
  const handleRetryProjectTranscription = useCallback(
    () => void startProjectTranscription(memory.current.force, memory.current.retryWindows),
    [startProjectTranscription],
  );
  const handleCancelProjectTranscription = useCallback(() => {
    memory.current.requests += 1;
    setShowLocalSetup(false);
    cancelRun();
  }, [cancelRun]);

  const handleSkipProjectTranscription = useCallback(() => {
    const { input: now, t: tr } = latest.current;
    const anchored = now.edit.anchoredTip;
    if (!now.edit.anchoredMode || !anchored.transcript) return;
    const audible = audibleWindows(anchored.clips, anchored.liftedClips, anchored.headGapSec, now.sources);
    const skipped = findUncoveredRanges(audible, anchored.transcript);
    if (skipped.length === 0) return;
    const before = mergeCoverage(anchored.transcript.coverage ?? []);
    const coverage = mergeCoverage([...before, ...skipped.map((w) => ({ sourceId: w.sourceId, sourceStart: w.in, sourceEnd: w.out }))]);
    if (JSON.stringify(coverage) === JSON.stringify(before)) return;
    now.edit.updateAnchored((entry) => (entry.transcript ? { transcript: { ...entry.transcript, coverage } } : null));
    now.edit.showUndoable(tr('transcriptionMessages.skipped', { count: skipped.length }), undefined, true);
  }, []);

  const dismissLocalSetup = useCallback(() => setShowLocalSetup(false), []);
  const handleLocalSetupReady = useCallback(() => {
    setShowLocalSetup(false);
    if (latest.current.provider === 'local') void startProjectTranscription(memory.current.force, memory.current.retryWindows);
  }, [startProjectTranscription]);
  const handleLocalSetupChooseOnline = useCallback(() => {
    setShowLocalSetup(false);
    openSettingsDialog('transcription');
  }, []);

  return {
    provider,
    projectTx,
    uncoveredRanges,
    methodState: state,
    providerHint,
    showLocalSetup,
    dismissLocalSetup,
    handleLocalSetupReady,
    handleLocalSetupChooseOnline,
    startProjectTranscription,
    handleTranscribeProject,
    handleRetranscribeProject,
    handleRetryProjectTranscription,
    handleCancelProjectTranscription,
    handleSkipProjectTranscription,
    onOpenTranscriptionSettings,
  };
}

/** After a failed local run: what is wrong with the engine, as a notice with the way out; the notice's id. */
function showLocalFix(text: string, snackbar: SnackbarApi, t: (key: string, values?: Record<string, unknown>) => string, openSetup: () => void): Promise<number> {
  return getLocalEngineStatus()
    .catch((error: unknown) => {
      console.debug('[local-transcription] status read after a failed run failed', error);
      return { state: 'unavailable' } as LocalEngineStatus;
    })
    .then((status) => {
      const fix = localEngineFix(status, text);
      const action =
        fix === 'download' || fix === 'resume'
          ? { label: t(`transcriptionMessages.fix.${fix}Action`), onClick: openSetup }
          : fix === 'repair'
            ? { label: t('transcriptionMessages.fix.repairAction'), onClick: () => openSettingsDialog('transcription') }
            : undefined;
      return snackbar.show(t(`transcriptionMessages.fix.${fix}`, { error: text, site: PRODUCT_LINKS.website }), { tone: 'error', ...(action ? { action } : {}) });
    });
}

/** The transcription members of the workspace record that the transcript panel reads. */
export type TranscriptionGroup = {
  projectTxStatus: ProjectTranscriptionHook['status'];
  projectTxError: string | null;
  projectTxDisplayError: string;
  projectTxDetail: string;
  projectTxFraction: number;
  projectTxLiveWords: ProjectTranscriptionHook['liveWords'];
  uncoveredCount: number;
  transcriptionProvider: ProviderId;
  transcriptionKeyState: MethodState;
  transcriptionHint: { shortText: string; actionLabel: string };
} & TranscriptionActions;

export function transcriptionGroupOf(c: TranscriptionController): TranscriptionGroup {
  return {
    projectTxStatus: c.projectTx.status,
    projectTxError: c.projectTx.error,
    projectTxDisplayError: c.projectTx.displayError,
    projectTxDetail: c.projectTx.displayDetail,
    projectTxFraction: c.projectTx.progress.fraction,
    projectTxLiveWords: c.projectTx.liveWords,
    uncoveredCount: c.uncoveredRanges.length,
    transcriptionProvider: c.provider,
    transcriptionKeyState: c.methodState,
    transcriptionHint: c.providerHint,
    handleTranscribeProject: c.handleTranscribeProject,
    handleRetranscribeProject: c.handleRetranscribeProject,
    handleRetryProjectTranscription: c.handleRetryProjectTranscription,
    handleCancelProjectTranscription: c.handleCancelProjectTranscription,
    handleSkipProjectTranscription: c.handleSkipProjectTranscription,
    onOpenTranscriptionSettings: c.onOpenTranscriptionSettings,
  };
}
