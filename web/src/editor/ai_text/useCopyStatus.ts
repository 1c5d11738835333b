// A copy to the system clipboard whose outcome shows on its button for two seconds.

import { useCallback, useEffect, useRef, useState } from 'react';

export type CopyStatus = 'idle' | 'copied' | 'failed';

const SHOWN_MS = 2000;

export function useCopyStatus(): [CopyStatus, (text: string) => void] {
  const [status, setStatus] = useState<CopyStatus>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const show = useCallback((next: CopyStatus) => {
    setStatus(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus('idle'), SHOWN_MS);
  }, []);
  const copy = useCallback(
    (text: string) => {
      if (!navigator.clipboard) return show('failed');
      navigator.clipboard.writeText(text).then(
        () => show('copied'),
        () => show('failed'),
      );
    },
    [show],
  );
  return [status, copy];
}
