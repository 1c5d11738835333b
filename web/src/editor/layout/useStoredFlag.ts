// A folded/on flag of the editor kept in browser storage: read when the page opens (or forced for
// a new project), written once on open and on every change of this window's own, and followed when
// another window changes it. A forced start writes nothing until the user changes the flag.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { PrefsStore } from '../../prefs/createPrefsStore';
import { onStoredChange } from '../../prefs/storage';

export function useStoredFlag(store: PrefsStore<boolean>, forced?: boolean): [boolean, (on: boolean) => void] {
  const [value, setValue] = useState(() => forced ?? store.load());
  // Whether this window's value should reach storage: not while a forced start is untouched, and
  // not for a value read back from another window.
  const owed = useRef(forced === undefined);
  useEffect(() => {
    if (!owed.current) return;
    owed.current = false;
    store.save(value);
  }, [store, value]);
  useEffect(
    () =>
      onStoredChange(store.key, () => {
        owed.current = false;
        setValue(store.load());
      }),
    [store],
  );
  const set = useCallback((on: boolean) => {
    setValue((current) => {
      if (current !== on) owed.current = true;
      return on;
    });
  }, []);
  return [value, set];
}
