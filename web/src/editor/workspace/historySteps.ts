// Who made which step of the edit history, and the notices that offer to undo. Entries made while an
// assistant command runs are labelled with that command; when the user undoes one, they are told, and
// offered to undo the assistant's earlier steps as well. A notice's undo action only ever undoes the
// edit it was shown for: once the history moved on, it explains how to step back instead.

import {
  combinedEntry,
  combinedHistory,
  undo,
  type CombinedHistory,
  type HistoryEntry,
} from './history';
import type { UndoHistory } from '../../project/model/history';

/** The page's text lookup (the editor namespace). */
export type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface HistoryStatus {
  stackLength: number;
  pos: number;
  /** The label of the assistant step that undo would take back. */
  undoAgentStep?: string;
}

/**
 * The tool server's answer to its undo, naming the step it took back: the history is shared by the
 * user and every assistant on the project, so the step may not be the caller's own.
 */
export function undoneMessage(agentStep: string | undefined): string {
  if (agentStep === undefined) return "Undid one step: the user's own edit in the editor, not an assistant's. Redo puts it back.";
  return `Undid one step: "${agentStep}", an assistant's edit (this one's or another assistant's on the same project). Redo puts it back.`;
}

/** How to step back by hand: the user's undo keys, or the menu when undo has none. */
export const undoHint = (t: Translate, undoKeys?: string) =>
  undoKeys ? t('editHistory.pressKeys', { keys: undoKeys }) : t('editHistory.useMenu');

export interface UndoNotice {
  text: string;
  /** The text of the notice's undo action, when it has one. */
  action?: string;
  /** How many steps the action takes back. */
  steps: number;
  /** The combined entry the action is valid for. */
  entry: HistoryEntry | undefined;
}

export interface NoticeOutcome {
  history: UndoHistory;
  /** The info notice shown instead, when the action no longer applies. */
  stale?: string;
}

/**
 * The record of assistant steps and of who changed the history, kept beside the history as long as
 * the page lives.
 */
export class AssistantSteps {
  readonly #labels = new WeakMap<HistoryEntry, string>();
  #seen: CombinedHistory | undefined;
  /** Changes whenever a label is added. */
  version = 0;
  #handling = 0;
  readonly #idleWaiters: (() => void)[] = [];
  /** The label of the assistant command being carried out. */
  agentStepLabel: string | null = null;
  /** History changes made while no assistant command ran. */
  userEditCount = 0;
  /** "undo" or "redo" while the last change was one; reset by its reader. */
  historyMove: 'undo' | 'redo' | null = null;

  /** Above 0 while an assistant command is carried out. */
  get agentHandling(): number {
    return this.#handling;
  }

  set agentHandling(value: number) {
    this.#handling = value;
    if (value === 0) for (const wake of this.#idleWaiters.splice(0)) wake();
  }

  /**
   * Resolves once no assistant command is being carried out. A background job lands its result
   * then, so that what it changes is never counted as the assistant's step.
   */
  assistantIdle(): Promise<void> {
    return this.#handling === 0 ? Promise.resolve() : new Promise((wake) => this.#idleWaiters.push(wake));
  }

  labelOf(entry: HistoryEntry | undefined): string | undefined {
    return entry ? this.#labels.get(entry) : undefined;
  }

  status(combined: CombinedHistory): HistoryStatus {
    const status: HistoryStatus = { stackLength: combined.stack.length, pos: combined.pos };
    const label = combined.pos > 0 ? this.labelOf(combinedEntry(combined)) : undefined;
    if (label !== undefined) status.undoAgentStep = label;
    return status;
  }

  /**
   * Takes note of a change of the combined history. Returns the notice to show when the user just
   * undid an assistant step.
   */
  observe(combined: CombinedHistory, t: Translate): UndoNotice | undefined {
    const previous = this.#seen;
    this.#seen = combined;
    const now = combinedEntry(combined);
    if (!previous || combinedEntry(previous) === now) return undefined;
    if (this.agentHandling > 0) {
      const label = this.agentStepLabel;
      if (label === null) return undefined;
      const before = new Set(previous.stack);
      let attached = false;
      for (let i = 0; i <= combined.pos; i += 1) {
        const entry = combined.stack[i];
        if (!before.has(entry)) {
          this.#labels.set(entry, label);
          attached = true;
        }
      }
      if (attached) this.version += 1;
      return undefined;
    }
    this.userEditCount += 1;
    const undone = combinedEntry(previous);
    const label = this.labelOf(undone);
    if (!undone || combined.stack[combined.pos + 1] !== undone || label === undefined) {
      return undefined;
    }
    let count = 0;
    for (let i = combined.pos; i > 0 && this.#labels.has(combined.stack[i]); i -= 1) count += 1;
    const notice: UndoNotice = {
      text: t('editHistory.undidAiStep', { label }),
      steps: count,
      entry: now,
    };
    if (count > 0) notice.action = t('editHistory.undoMoreAiSteps', { count });
    return notice;
  }
}

/** Presses the action of an assistant-step notice: undoes its steps while nothing else changed. */
export function pressUndoMoreSteps(
  history: UndoHistory,
  notice: UndoNotice,
  t: Translate,
  undoKeys?: string,
): NoticeOutcome {
  if (combinedEntry(combinedHistory(history)) !== notice.entry) {
    return { history, stale: t('editHistory.changedSince', { hint: undoHint(t, undoKeys) }) };
  }
  let out = history;
  for (let k = 0; k < notice.steps; k += 1) out = undo(out);
  return { history: out };
}

/**
 * The entry an undoable notice belongs to: the one current when it is shown, just before the edit
 * it announces lands.
 */
export const undoableEntry = (history: UndoHistory) => combinedEntry(combinedHistory(history));

/** Presses a notice's "Undo": undoes only while the noticed edit is still the latest one. */
export function pressUndoable(
  history: UndoHistory,
  noticed: HistoryEntry | undefined,
  t: Translate,
  undoKeys?: string,
): NoticeOutcome {
  const combined = combinedHistory(history);
  if (combined.pos > 0 && combined.stack[combined.pos - 1] === noticed) {
    return { history: undo(history) };
  }
  return { history, stale: t('editHistory.notLatest', { hint: undoHint(t, undoKeys) }) };
}
