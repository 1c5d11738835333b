// What checking one file for import comes to, shared by the desktop's probe and the browser's own
// reading of a dropped file, and the translation function both word their failures with.

import type { MediaInfoResult } from './probe';

export type Translate = (key: string, values?: Record<string, unknown>) => string;
export type FailureReason = 'duplicate' | 'unsafe_path' | 'unsupported' | 'no_duration' | 'probe_failed' | 'not_media';

export type Checked =
  | { kind: 'ok'; probe: MediaInfoResult; createdAt?: number }
  | { kind: 'duplicate' }
  | { kind: 'failed'; message: string; reason: FailureReason };
