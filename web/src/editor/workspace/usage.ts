// The editor's usage events. Recording goes through the frame's helper, so a failing statistics
// service is logged and never breaks the edit that reported it.

import type { UsageEventFields } from '../../shell/slots';
import { recordUsage } from '../../shell/usage';

export type EditorUsageEvent =
  | 'undo'
  | 'redo'
  | 'panel_open'
  | 'feature_add'
  | 'feature_undo'
  | 'inspector_section'
  | 'proofread'
  | 'clean_up'
  | 'silence_removed'
  | 'text_add';

export const recordEditorUsage = (name: EditorUsageEvent, fields?: UsageEventFields): void =>
  recordUsage(name, fields);

/** The milestone of the user's first real change to an edit. */
export const FIRST_EDIT = 'first_edit';
