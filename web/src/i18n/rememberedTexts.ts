// Translations answered from memory. Resolving a key takes the translator tens of microseconds, and
// the views that render at every step of a zoom or a scroll ask the same few dozen texts each time.
// A translator's identity changes with the language and as dictionaries arrive, so what is
// remembered for one is never answered for another.

import { useTranslation } from 'react-i18next';
import type { Namespace } from './namespaces';

type Translate = (key: unknown, options?: unknown, ...rest: unknown[]) => unknown;

/** Enough for every text of a busy view and its values, started afresh beyond that. */
const KEPT_PER_TRANSLATOR = 2048;

const rememberedBy = new WeakMap<object, unknown>();

const plainValues = (options: object) => Object.values(options).every((value) => value === null || (typeof value !== 'object' && typeof value !== 'function'));

/**
 * `t` with its answers kept: a key alone, or with values that are plain strings, numbers and
 * flags, is translated once; anything else is passed through as asked.
 */
export function rememberedT<F extends (...args: never[]) => unknown>(t: F): F {
  const known = rememberedBy.get(t);
  if (known) return known as F;
  const translate = t as unknown as Translate;
  const answers = new Map<string, unknown>();
  const remembered: Translate = (key, options, ...rest) => {
    const plain = typeof key === 'string' && rest.length === 0 && (options === undefined || (typeof options === 'object' && options !== null && plainValues(options)));
    if (!plain) return translate(key, options, ...rest);
    const id = options === undefined ? key : `${key}\u0000${JSON.stringify(options)}`;
    if (answers.has(id)) return answers.get(id);
    if (answers.size >= KEPT_PER_TRANSLATOR) answers.clear();
    const answer = translate(key, options);
    answers.set(id, answer);
    return answer;
  };
  // The translator's own fields (its language and namespace) stay readable on the copy.
  Object.assign(remembered, t);
  rememberedBy.set(t, remembered);
  // One handed on already remembering (a view's to its cards) is not wrapped again.
  rememberedBy.set(remembered, remembered);
  return remembered as unknown as F;
}

/** `useTranslation` for views that render at every frame of a gesture: the same translator, remembering. */
export function useRememberedTranslation<N extends Namespace>(ns: N) {
  const { t } = useTranslation(ns);
  return { t: rememberedT(t) };
}
