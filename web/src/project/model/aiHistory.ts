// The list of changes AI assistants made to a project ("<id>.ai-history"), oldest first, which the
// editor shows and the tool server reads back to brief a later assistant.

import { isFiniteNumber, isPlainObject } from './values';

export interface AiChange {
  label: string;
  at: number;
  clipIds: string[];
  app?: string;
}

export interface AiHistory {
  changes: AiChange[];
}

export const AI_HISTORY_LIMIT = 500;
const LABEL_MAX = 160;
const APP_MAX = 80;
const CLIP_IDS_MAX = 200;

const keepLast = (changes: AiChange[]) =>
  changes.slice(Math.max(0, changes.length - AI_HISTORY_LIMIT));

function readChange(value: unknown): AiChange | undefined {
  if (
    !isPlainObject(value) ||
    typeof value.label !== 'string' ||
    !isFiniteNumber(value.at) ||
    value.at <= 0
  ) {
    return undefined;
  }
  const label = value.label.trim().slice(0, LABEL_MAX);
  if (label === '') return undefined;
  const clipIds = Array.isArray(value.clipIds)
    ? value.clipIds
        .filter((id): id is string => typeof id === 'string' && id !== '')
        .slice(0, CLIP_IDS_MAX)
    : [];
  const change: AiChange = { label, at: value.at, clipIds };
  if (typeof value.app === 'string') {
    const app = value.app.trim().slice(0, APP_MAX);
    if (app !== '') change.app = app;
  }
  return change;
}

/** A stored AI history; anything unusable reads as empty. */
export function parseAiHistory(text: string | undefined): AiHistory {
  if (text === undefined) return { changes: [] };
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return { changes: [] };
  }
  if (!isPlainObject(file) || file.version !== 1 || !Array.isArray(file.changes)) return { changes: [] };
  const changes = file.changes.map(readChange).filter((c): c is AiChange => c !== undefined);
  return { changes: keepLast(changes) };
}

export function serializeAiHistory(history: AiHistory): string {
  return JSON.stringify({ version: 1, changes: keepLast(history.changes) });
}

/** The history with one more change (made valid the way a stored one is read), keeping the last 500. */
export function appendAiChange(history: AiHistory, change: AiChange): AiHistory {
  const valid = readChange(change);
  return valid ? { changes: keepLast([...history.changes, valid]) } : history;
}
