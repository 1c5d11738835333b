// The draft of a look that lives on a source (a fill, a graphic's look, a still look): while the
// user tries a look the preview shows it in place of the source's picture, and after a commit it
// keeps showing until the document holds that look, since the new picture is made asynchronously.
// Commits sent quickly one after another keep the newest showing while the older ones arrive.

import { useCallback, useEffect, useRef, useState } from 'react';
import { clearDraft } from '../workspace/elements/draftPictures';

export interface LookDraft<T> {
  value: T;
  /** The key of a committed look not yet in the document; null for a preview. */
  awaiting: string | null;
}

export interface LookDraftOptions<T> {
  sourceId: string;
  storedKey: string;
  keyOf(look: T): string;
  show(sourceId: string, look: T): void;
  send(look: T): void;
  /** Takes the draft picture away; by default the preview's draft of the source is cleared. */
  clear?(sourceId: string): void;
}

export function useLookDraft<T>({ sourceId, storedKey, keyOf, show, send, clear = clearDraft }: LookDraftOptions<T>) {
  const [draft, setDraft] = useState<LookDraft<T> | null>(null);
  const sent = useRef(new Set<string>());
  const live = useRef({ show, send, keyOf, clear });
  live.current = { show, send, keyOf, clear };

  // The draft follows the clip onto a newer source (a commit still on its way) and is cleared when it
  // ends, when the section moves to another source and when it goes away.
  useEffect(() => {
    if (draft) live.current.show(sourceId, draft.value);
    else live.current.clear(sourceId);
  }, [sourceId, draft]);
  useEffect(() => () => live.current.clear(sourceId), [sourceId]);

  // Settled while rendering, so a draft that the document has caught up with is never shown again.
  const [seenKey, setSeenKey] = useState(storedKey);
  if (seenKey !== storedKey) {
    setSeenKey(storedKey);
    const kept = draft !== null && draft.awaiting !== null && draft.awaiting !== storedKey && sent.current.has(storedKey);
    if (!kept && draft !== null) setDraft(null);
  }
  const stored = useRef(storedKey);
  stored.current = storedKey;

  const preview = useCallback((look: T) => setDraft({ value: look, awaiting: null }), []);
  const commit = useCallback(
    (look: T) => {
      const key = live.current.keyOf(look);
      live.current.send(look);
      if (key === stored.current) {
        setDraft(null);
        return;
      }
      sent.current.add(key);
      setDraft({ value: look, awaiting: key });
    },
    [],
  );
  const cancel = useCallback(() => setDraft((current) => (current && current.awaiting === null ? null : current)), []);
  return { draft, preview, commit, cancel };
}
