// The reader of an assistant's arguments: each rule gives back the value it accepts or throws the
// one sentence that tells the assistant what to send instead. The request check catches that
// sentence and answers it as the request's refusal, so every command refuses in the same words.

export class Refusal extends Error {}

export const refuse = (sentence: string): never => {
  throw new Refusal(sentence);
};

/**
 * The fields of a request's envelope, beside a command's own arguments: who sent it, for which
 * project and revision, and until when its sender waits for the answer.
 */
export const REQUEST_ENVELOPE_KEYS: readonly string[] = [
  'version',
  'requestId',
  'projectId',
  'command',
  'basedOnRevision',
  'sentAtMs',
  'expiresAtMs',
  'senderSession',
];

const CLIP_ID = /^.{1,80}$/su;
const HEX_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

export const inRange = (value: unknown, least: number, most: number): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= least && value <= most;

export const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

export const isClipId = (value: unknown): value is string => typeof value === 'string' && CLIP_ID.test(value);

export const isHexColor = (value: unknown): value is string => typeof value === 'string' && HEX_COLOR.test(value);

export function oneOf<T>(value: unknown, choices: readonly T[], sentence: string): T {
  return choices.includes(value as T) ? (value as T) : refuse(sentence);
}

export const clipId = (value: unknown): string => (isClipId(value) ? value : refuse('clipId is required.'));

export const at = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : refuse('at must be seconds on the timeline.');

/** A time that may be left out; null counts as left out. */
export const optionalAt = (value: unknown): { at?: number } => (value === undefined || value === null ? {} : { at: at(value) });

export function flag(name: string, value: unknown): boolean {
  return typeof value === 'boolean' ? value : refuse(`${name} must be true or false.`);
}

/** A number within its bounds, refused as "<name> must be from <min> to <max>." */
export function bounded(name: string, value: unknown, least: number, most: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return refuse(`${name} must be a number.`);
  return value >= least && value <= most ? value : refuse(`${name} must be from ${least} to ${most}.`);
}
