// What kind of failure a transcription error is, whether trying again can help, and how long a
// service asked to be left alone. The pipeline's retries, the diagnostics log and the services'
// errors all read failures through here.

export type FailureKind =
  | 'checkpoint'
  | 'timeout'
  | 'network'
  | 'response'
  | 'authentication'
  | 'credits'
  | 'rate_limit'
  | 'server'
  | 'request'
  | 'unknown';

export interface FailureClass {
  kind: FailureKind;
  retryable: boolean;
  status?: number;
  retryAfterMs?: number;
}

/** The fields a failure may carry for the classifier. */
export interface FailureFacts {
  failureKind?: FailureKind;
  status?: number;
  retryAfterMs?: number;
  cause?: unknown;
}

export const MAX_RETRY_AFTER_MS = 300_000;

const clampRetryAfter = (ms: number) => Math.min(MAX_RETRY_AFTER_MS, Math.max(0, ms));

/** An error whose message is `message`, carrying `failureKind` and the other facts given. */
export function markedError(message: string, facts: FailureFacts & Record<string, unknown>): Error {
  const { cause, ...rest } = facts;
  const error = new Error(message, cause === undefined ? undefined : { cause });
  return Object.assign(error, rest);
}

function byStatus(status: number, retryAfterMs: unknown): FailureClass {
  let kind: FailureKind;
  if (status === 401 || status === 403) kind = 'authentication';
  else if (status === 402) kind = 'credits';
  else if (status === 429) kind = 'rate_limit';
  else if (status === 408 || status === 504) kind = 'timeout';
  else if (status >= 500) kind = 'server';
  else if (status >= 400) kind = 'request';
  else kind = 'response';
  const result: FailureClass = { kind, retryable: status === 408 || status === 429 || status >= 500, status };
  if (typeof retryAfterMs === 'number' && Number.isFinite(retryAfterMs)) result.retryAfterMs = clampRetryAfter(retryAfterMs);
  return result;
}

/** Walks the error and its causes (each object once) to the first that tells what it is. */
export function classifyFailure(error: unknown): FailureClass {
  const seen = new Set<unknown>();
  let current: unknown = error;
  while (typeof current === 'object' && current !== null && !seen.has(current)) {
    seen.add(current);
    const facts = current as FailureFacts & { name?: unknown };
    if (facts.failureKind === 'checkpoint') return { kind: 'checkpoint', retryable: false };
    if (facts.failureKind === 'timeout' || facts.name === 'TimeoutError') return { kind: 'timeout', retryable: true };
    if (facts.failureKind === 'network') return { kind: 'network', retryable: true };
    if (facts.failureKind === 'response') {
      const result: FailureClass = { kind: 'response', retryable: false };
      if (typeof facts.status === 'number') result.status = facts.status;
      return result;
    }
    if (typeof facts.status === 'number' && Number.isFinite(facts.status)) return byStatus(facts.status, facts.retryAfterMs);
    current = facts.cause;
  }
  return { kind: 'unknown', retryable: true };
}

/** A "Retry-After" value in milliseconds (seconds, or a date from now), within 0..5 minutes. */
export function parseRetryAfter(value: string | null | undefined, now = Date.now()): number | undefined {
  const text = value?.trim();
  if (!text) return undefined;
  if (/^\d+(\.\d+)?$/.test(text)) return clampRetryAfter(Number(text) * 1000);
  const date = Date.parse(text);
  if (Number.isNaN(date)) return undefined;
  return clampRetryAfter(date - now);
}
