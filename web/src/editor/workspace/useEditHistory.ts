// The editor page's undo history as React state. Every operation is a queued state update that
// computes its entry from the state current when the update runs, so edits made in one event never
// build on a stale copy. Beside the history live the references the assistant link reads, the
// assistant-step notices, the hand-over of the stored history and the report of every change.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import type { AnchoredEntry, LegacyEntry, UndoHistory } from '../../project/model/history';
import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import type { ProjectSource } from '../../project/model/sources';
import { milestonePending, reportMilestone } from '../../shell/usage';
import { undoKeys } from '../../shell/shortcuts/shortcutMap';
import {
  applyAnchored as pushAnchored,
  applyClips as pushClips,
  completeClips as completeOpenedClips,
  anchoredTipOf,
  applyOutput as pushOutput,
  carryOutput,
  combinedHistory,
  keepOutput as keepExported,
  isAnchoredMode,
  maskFits,
  outputOf,
  pushLegacyMask as pushMask,
  pushLegacyTrimmed as pushTrimmed,
  redo,
  releaseOutput,
  restoreHistory,
  retiredSources,
  retiredSourcesToAdd,
  startHistory,
  undo,
  updateAnchored as pushUpdate,
  updateAnchoredKeepingRedo as pushUpdateKeepingRedo,
  withKeptOutput,
  NOTHING_KEPT,
  type AnchoredPatch,
  type ClipEdit,
  type HistoryEntry,
  type HistoryRules,
  type KeptOutput,
  type SourceBook,
} from './history';
import {
  AssistantSteps,
  pressUndoMoreSteps,
  pressUndoable,
  undoableEntry,
  type HistoryStatus,
  type NoticeOutcome,
  type Translate,
  type UndoNotice,
} from './historySteps';
import { FIRST_EDIT, recordEditorUsage } from './usage';

/** A notice as the page's snackbar takes it (and lists it for the assistant). */
export interface EditorNotice {
  tone: 'success' | 'info';
  text: string;
  action?: { label: string; onClick(): void };
  /** Listed, but not shown. */
  quiet?: boolean;
  durationMs?: number;
}

export type NoticeSink = (notice: EditorNotice) => void;

/** The combined history's stack and position as the assistant link reads them. */
export interface HistoryNow {
  stack: readonly HistoryEntry[];
  pos: number;
}

export interface EditHistoryOptions {
  /** The document the page opened; only the one of the first render is read. */
  document: ProjectDocument;
  /** The arrangement rules as they are now; each operation takes those of its call. */
  rules: HistoryRules;
  /** Undefined while the store is still reading the stored history; null when there is none. */
  restoredHistory: UndoHistory | null | undefined;
  /** Receives the history (with its retired sources) after every change once it is ready. */
  onHistoryChange?: (history: UndoHistory) => void;
  /** The page's sources, for the retired sources sent with the history. */
  sources: SourceBook;
  /** The retired sources of a restored history: those to add back, and the ids to mark removed. */
  onRestoredSources?: (retired: { add: ProjectSource[]; removed: string[] }) => void;
  notify: NoticeSink;
}

interface HistoryState {
  history: UndoHistory;
  /** The stored history has arrived (and was brought in, or not). */
  ready: boolean;
  /** The retired sources of the stored history that was brought in. */
  restoredRetired?: ProjectSource[];
  /** A clip edit changed the edit while the first-edit milestone was still pending. */
  firstEdit: boolean;
  /** The settings of finished exports, shown over every state of the history. */
  kept: KeptOutput;
}

type Move = 'undo' | 'redo';

/** A reference whose value lives in a field of the assistant steps, so there is one copy of it. */
function fieldRef<K extends 'agentHandling' | 'agentStepLabel' | 'userEditCount' | 'historyMove'>(
  steps: AssistantSteps,
  key: K,
): RefObject<AssistantSteps[K]> {
  return {
    get current() {
      return steps[key];
    },
    set current(value) {
      steps[key] = value;
    },
  };
}

const current = <T>(stack: { stack: T[]; pos: number }): T => stack.stack[stack.pos];

/** The output settings shown: those of the current step, else the opened ones, with the kept fields. */
const shownOutput = (s: HistoryState, opened: ExportSettings) => withKeptOutput(outputOf(s.history) ?? opened, s.kept);

export function useEditHistory(options: EditHistoryOptions) {
  const { t } = useTranslation('editor');
  const translate = useCallback<Translate>((key, values) => t(key, values), [t]);
  const latest = useRef({ options, translate });
  useLayoutEffect(() => {
    latest.current = { options, translate };
  });

  const [start] = useState(() => startHistory(options.document, options.rules));
  const [opened] = useState(() => options.document.output);
  const [state, setState] = useState<HistoryState>({
    history: start,
    ready: false,
    firstEdit: false,
    kept: NOTHING_KEPT,
  });
  // The last committed state: what the notices' actions and the returning operations read.
  const committed = useRef(state);
  const [steps] = useState(() => new AssistantSteps());
  const [stepsVersion, setStepsVersion] = useState(steps.version);
  const historyNowRef = useRef<HistoryNow>({ stack: [], pos: -1 });
  const [refs] = useState(() => ({
    agentHandlingRef: fieldRef(steps, 'agentHandling'),
    agentStepLabelRef: fieldRef(steps, 'agentStepLabel'),
    userEditCountRef: fieldRef(steps, 'userEditCount'),
    historyMoveRef: fieldRef(steps, 'historyMove'),
  }));
  const combined = useMemo(() => combinedHistory(state.history), [state.history]);

  const change = useCallback((edit: (history: UndoHistory) => UndoHistory) => {
    setState((s) => {
      const history = carryOutput(s.history, edit(s.history));
      return history === s.history ? s : { ...s, history };
    });
  }, []);

  const move = useCallback(
    (kind: Move, edit: (history: UndoHistory) => UndoHistory) => {
      steps.historyMove = kind;
      recordEditorUsage(kind);
      change(edit);
    },
    [steps, change],
  );

  const handleUndo = useCallback(() => move('undo', undo), [move]);
  const handleRedo = useCallback(() => move('redo', redo), [move]);

  /** Presses a notice's action: undoes while it still applies, else says how to step back. */
  const pressNotice = useCallback(
    (press: (history: UndoHistory, t: Translate, keys?: string) => NoticeOutcome) => {
      const { translate: tr, options: opts } = latest.current;
      const keys = undoKeys() || undefined;
      const outcome = press(committed.current.history, tr, keys);
      if (outcome.stale !== undefined) {
        opts.notify({ tone: 'info', text: outcome.stale });
        return;
      }
      move('undo', (history) => press(history, tr, keys).history);
    },
    [move],
  );

  const showStepsNotice = useCallback(
    (notice: UndoNotice) => {
      const shown: EditorNotice = { tone: 'info', text: notice.text };
      if (notice.action !== undefined) {
        shown.action = {
          label: notice.action,
          onClick: () =>
            pressNotice((history, tr, keys) => pressUndoMoreSteps(history, notice, tr, keys)),
        };
      }
      latest.current.options.notify(shown);
    },
    [pressNotice],
  );

  // Before paint: the panes and the assistant link see the new history in the same frame, and an
  // assistant's steps are labelled before anything can undo them.
  useLayoutEffect(() => {
    committed.current = state;
    historyNowRef.current = { stack: combined.stack, pos: combined.pos };
    const notice = steps.observe(combined, latest.current.translate);
    setStepsVersion(steps.version);
    if (notice) showStepsNotice(notice);
  }, [state, combined, steps, showStepsNotice]);

  // The stored history is taken once, on its arrival, and only over the untouched start stacks.
  const { restoredHistory } = options;
  useLayoutEffect(() => {
    if (restoredHistory === undefined) return;
    const { rules } = latest.current.options;
    setState((s) => {
      if (s.ready) return s;
      const restored = restoredHistory && restoreHistory(s.history, start, restoredHistory, rules);
      if (!restored) return { ...s, ready: true };
      return { ...s, ready: true, history: restored, restoredRetired: restored.retiredSources };
    });
  }, [restoredHistory, start]);

  useEffect(() => {
    const retired = state.restoredRetired;
    if (!retired || retired.length === 0) return;
    const { sources, onRestoredSources } = latest.current.options;
    onRestoredSources?.(retiredSourcesToAdd(retired, sources.opened, sources.added));
  }, [state.restoredRetired]);

  const reported = useRef({ legacy: start.legacy, anchored: start.anchored, retired: '' });
  const { sources } = options;
  useEffect(() => {
    if (!state.ready) return;
    const { history } = state;
    const retired = retiredSources(history, sources);
    const retiredIds = retired.map((s) => s.id).join('\n');
    const last = reported.current;
    if (
      last.legacy === history.legacy &&
      last.anchored === history.anchored &&
      last.retired === retiredIds
    ) {
      return;
    }
    reported.current = { legacy: history.legacy, anchored: history.anchored, retired: retiredIds };
    latest.current.options.onHistoryChange?.({
      legacy: history.legacy,
      anchored: history.anchored,
      retiredSources: retired,
    });
  }, [state, sources]);

  useEffect(() => {
    if (state.firstEdit) reportMilestone(FIRST_EDIT);
  }, [state.firstEdit]);

  const applyClips = useCallback((edit: ClipEdit) => {
    const { rules } = latest.current.options;
    const watch = !committed.current.firstEdit && milestonePending(FIRST_EDIT);
    setState((s) => {
      const result = pushClips(s.history, edit, rules);
      return { ...s, history: carryOutput(s.history, result.history), firstEdit: s.firstEdit || (watch && result.changed) };
    });
  }, []);

  /** A clip edit that completes the opened project: no step of its own, and no edit of the user's. */
  const completeClips = useCallback(
    (edit: ClipEdit) => {
      const { rules } = latest.current.options;
      change((history) => completeOpenedClips(history, edit, rules));
    },
    [change],
  );

  /** One step that gives the current edit other output settings (a canvas change). */
  const applyOutput = useCallback((output: ProjectDocument['output']) => {
    setState((s) => {
      const history = pushOutput(s.history, output);
      if (history === s.history) return s;
      return { ...s, history: carryOutput(s.history, history), kept: releaseOutput(s.kept, shownOutput(s, opened), output) };
    });
  }, [opened]);

  /** Keeps the settings a finished export used as the project's own, with no step: an export is not an edit. */
  const keepOutput = useCallback((output: ProjectDocument['output']) => {
    setState((s) => {
      const kept = keepExported(s.kept, shownOutput(s, opened), output);
      return kept === s.kept ? s : { ...s, kept };
    });
  }, [opened]);

  const applyAnchored = useCallback(
    (patch: AnchoredPatch) => {
      const { rules } = latest.current.options;
      change((history) => pushAnchored(history, patch, rules));
    },
    [change],
  );

  const updateAnchored = useCallback(
    (edit: (tip: AnchoredEntry) => AnchoredPatch | null) => {
      const { rules } = latest.current.options;
      change((history) => pushUpdate(history, edit, rules));
    },
    [change],
  );

  /** A change of work that went on while the user stepped back: the steps redo brings back take it too. */
  const updateAnchoredKeepingRedo = useCallback(
    (edit: (tip: AnchoredEntry) => AnchoredPatch | null) => {
      const { rules } = latest.current.options;
      change((history) => pushUpdateKeepingRedo(history, edit, rules));
    },
    [change],
  );

  /** False, with nothing pushed, when the mask does not have the expected length. */
  const pushLegacyMask = useCallback(
    (mask: readonly boolean[], expectedLength?: number): boolean => {
      if (!maskFits(mask, expectedLength)) return false;
      change((history) => pushMask(history, mask, expectedLength) ?? history);
      return true;
    },
    [change],
  );

  const pushLegacyTrimmed = useCallback(
    (edit: (tip: LegacyEntry) => number[] | null) =>
      change((history) => pushTrimmed(history, edit)),
    [change],
  );

  /** A success notice with "Undo" for the edit that lands right after the call. */
  const showUndoable = useCallback(
    (text: string, durationMs?: number, prominent = false) => {
      const noticed = undoableEntry(committed.current.history);
      const notice: EditorNotice = {
        tone: 'success',
        text,
        quiet: !prominent,
        action: {
          label: latest.current.translate('editHistory.undo'),
          onClick: () =>
            pressNotice((history, tr, keys) => pressUndoable(history, noticed, tr, keys)),
        },
      };
      if (durationMs !== undefined) notice.durationMs = durationMs;
      latest.current.options.notify(notice);
    },
    [pressNotice],
  );

  const historyStatus: HistoryStatus = useMemo(
    () => steps.status(combined),
    // The version changes when a label lands on an entry the status may name.
    [steps, combined, stepsVersion],
  );

  const { history } = state;
  const anchoredMode = isAnchoredMode(history);
  const anchoredTip = anchoredTipOf(history);
  const legacyTip = current(history.legacy);
  const stepOutput = outputOf(history);
  const { kept } = state;
  const output = useMemo(() => (kept === NOTHING_KEPT ? stepOutput : withKeptOutput(stepOutput ?? opened, kept)), [stepOutput, kept, opened]);

  return {
    history,
    /** The stored history has arrived: the page may save and run its clip edits. */
    historyReady: state.ready,
    anchoredMode,
    /** The anchored entry of the edit the user sees (in the legacy mode, the legacy arrangement). */
    anchoredTip,
    legacyTip,
    /** The tip of the mode the page edits in. */
    tip: anchoredMode ? anchoredTip : legacyTip,
    /** The output settings of the current step, when a step or an export set them. */
    output,
    applyOutput,
    keepOutput,
    historyStatus,
    applyClips,
    completeClips,
    applyAnchored,
    updateAnchored,
    updateAnchoredKeepingRedo,
    pushLegacyMask,
    pushLegacyTrimmed,
    handleUndo,
    handleRedo,
    showUndoable,
    historyNowRef,
    ...refs,
    assistantSteps: steps,
    assistantStepsVersion: stepsVersion,
  };
}

export type EditHistory = ReturnType<typeof useEditHistory>;
