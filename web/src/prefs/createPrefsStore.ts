// The accessor of one stored preference: every read validates the stored text (a bad or missing
// value gives a fresh default), saves never fail the caller, and `usePrefs` binds a component to
// the key live, across windows.

import { useCallback, useEffect, useRef, useState } from 'react';
import { isPlainObject } from '../project/model/values';
import { notifyStoredChange, onStoredChange, readStored, writeStored } from './storage';

export interface PrefsStoreOptions<T> {
  key: string;
  /** Raw decoded value to a valid value, filling defaults. */
  parse: (raw: unknown) => T;
  defaults: () => T;
  /** Names the preference in log lines. */
  tag: string;
  /** Stored text to raw value; JSON by default. */
  decode?: (text: string) => unknown;
  /** Value to stored text; JSON by default. */
  encode?: (value: T) => string;
}

export type PrefsUpdate<T> = T extends object ? Partial<T> : T;

export interface PrefsStore<T> {
  readonly key: string;
  load(): T;
  save(value: T): void;
  /** The value and an update that merges a partial value over it and validates the result. */
  usePrefs(): [T, (update: PrefsUpdate<T>) => void];
}

export function createPrefsStore<T>(options: PrefsStoreOptions<T>): PrefsStore<T> {
  const { key, parse, defaults, tag } = options;
  const decode = options.decode ?? ((text: string) => JSON.parse(text) as unknown);
  const encode = options.encode ?? ((value: T) => JSON.stringify(value));

  const fromText = (text: string | null): T => {
    if (text === null) return defaults();
    try {
      return parse(decode(text));
    } catch {
      return defaults();
    }
  };

  const load = (): T => fromText(readStored(key));

  // Returns the text written, or null when the write failed.
  const write = (value: T): string | null => {
    try {
      const text = encode(value);
      writeStored(key, text);
      return text;
    } catch (error) {
      console.warn(`[prefs] could not save ${tag}`, error);
      return null;
    }
  };

  function usePrefs(): [T, (update: PrefsUpdate<T>) => void] {
    const [value, setValue] = useState<T>(load);
    // The text of the value last read or written: a value that encodes to it is not saved again, so
    // reading (a mount, another window's write) never writes back.
    const lastText = useRef<string | null>(null);
    if (lastText.current === null) lastText.current = safeEncode(encode, value);

    useEffect(
      () =>
        onStoredChange(key, () => {
          const next = load();
          const text = safeEncode(encode, next);
          // A stored value equal to this copy's (its own write, told to every copy) leaves it be.
          if (text !== null && text === lastText.current) return;
          lastText.current = text;
          setValue(next);
        }),
      [],
    );

    useEffect(() => {
      const text = safeEncode(encode, value);
      if (text === lastText.current) return;
      // A failed save keeps the value in this window; the next change tries again.
      const written = write(value);
      if (written === null) return;
      lastText.current = written;
      // The other windows hear of the write from the browser; the other copies in this one from us.
      notifyStoredChange(key);
    }, [value]);

    const update = useCallback((change: PrefsUpdate<T>) => {
      setValue((current) => {
        const merged = isPlainObject(current) && isPlainObject(change) ? { ...current, ...change } : change;
        try {
          return parse(merged);
        } catch {
          return current;
        }
      });
    }, []);

    return [value, update];
  }

  return { key, load, save: (value) => void write(value), usePrefs };
}

function safeEncode<T>(encode: (value: T) => string, value: T): string | null {
  try {
    return encode(value);
  } catch {
    return null;
  }
}

const identity = (text: string) => text;

/** A plain-text key: stored as it is, validated by `parse`. */
export function createTextPrefsStore(
  options: Omit<PrefsStoreOptions<string>, 'decode' | 'encode' | 'parse'> & { parse: (raw: string) => string },
): PrefsStore<string> {
  return createPrefsStore<string>({
    ...options,
    parse: (raw) => options.parse(typeof raw === 'string' ? raw : ''),
    decode: identity,
    encode: identity,
  });
}

/** A flag: "1" is on, "0" is off, anything else (or nothing) is the default. */
export function createFlagStore(key: string, fallback: boolean, tag: string): PrefsStore<boolean> {
  return createPrefsStore<boolean>({
    key,
    tag,
    defaults: () => fallback,
    // The stored text, or the boolean a component's update gives.
    parse: (raw) => (raw === '1' || raw === true ? true : raw === '0' || raw === false ? false : fallback),
    decode: identity,
    encode: (on) => (on ? '1' : '0'),
  });
}
