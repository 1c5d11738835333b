import { describe, expect, it } from 'vitest';
import { classifyFailure, markedError, parseRetryAfter } from './failure';

describe('failure classification', () => {
  const withStatus = (status: number, extra: object = {}) => Object.assign(new Error('x'), { status }, extra);
  it.each<[string, unknown, object]>([
    ['a checkpoint failure', markedError('x', { failureKind: 'checkpoint', status: 500 }), { kind: 'checkpoint', retryable: false }],
    ['a timeout by name', Object.assign(new Error('t'), { name: 'TimeoutError' }), { kind: 'timeout', retryable: true }],
    ['a network failure', markedError('x', { failureKind: 'network' }), { kind: 'network', retryable: true }],
    ['a bad answer', markedError('x', { failureKind: 'response', status: 200 }), { kind: 'response', retryable: false, status: 200 }],
    ['401', withStatus(401), { kind: 'authentication', retryable: false, status: 401 }],
    ['402', withStatus(402), { kind: 'credits', retryable: false, status: 402 }],
    ['429 with a long Retry-After', withStatus(429, { retryAfterMs: 900_000 }), { kind: 'rate_limit', retryable: true, status: 429, retryAfterMs: 300_000 }],
    ['504', withStatus(504), { kind: 'timeout', retryable: true, status: 504 }],
    ['503', withStatus(503), { kind: 'server', retryable: true, status: 503 }],
    ['404', withStatus(404), { kind: 'request', retryable: false, status: 404 }],
    ['a status found in the cause', new Error('outer', { cause: withStatus(403) }), { kind: 'authentication', retryable: false, status: 403 }],
    ['nothing known', 'text', { kind: 'unknown', retryable: true }],
  ])('%s', (_name, error, expected) => {
    expect(classifyFailure(error)).toEqual(expected);
  });

  it('ends on a cycle of causes', () => {
    const a = new Error('a');
    const b = new Error('b', { cause: a });
    (a as { cause?: unknown }).cause = b;
    expect(classifyFailure(a)).toEqual({ kind: 'unknown', retryable: true });
  });
});

describe('Retry-After', () => {
  const now = Date.parse('2026-01-01T00:00:00Z');
  it.each<[string | null, number | undefined]>([
    ['12', 12_000],
    ['0.5', 500],
    ['100000', 300_000],
    ['Thu, 01 Jan 2026 00:00:30 GMT', 30_000],
    ['Wed, 31 Dec 2025 23:00:00 GMT', 0],
    ['  ', undefined],
    ['soon', undefined],
    [null, undefined],
  ])('%s', (value, ms) => {
    expect(parseRetryAfter(value, now)).toBe(ms);
  });
});
