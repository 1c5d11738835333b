// A command's notice in the editor's words, for the timeline's commands, the transcript's edits and
// the assistant, which all report what an edit did.

import { formatDurationShort } from '../../ui/format';
import type { Notice } from '../clip_ops/timelineCommands';

/** A command's notice in the editor's words. */
export function noticeText(t: (key: string, values?: Record<string, unknown>) => string, notice: Notice): string {
  if ('reason' in notice) return notice.reason;
  const values: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(notice.values ?? {})) {
    if (typeof value === 'object' && value !== null) values[name] = noticeText(t, value as Notice);
    else if (name === 'duration' && typeof value === 'number') values[name] = formatDurationShort(value);
    else values[name] = value;
  }
  return t(/^(timeline|workspaceFeedback)\./.test(notice.key) ? notice.key : `timelineEdits.${notice.key}`, values);
}
