// A value the core puts into a page global and announces with a DOM event on the window: read at
// once, again when the listener is in place (a value set in between is not lost), and on every event.

import { useEffect, useState } from 'react';

export function usePageGlobal<T>(event: string, read: () => T): T {
  const [value, setValue] = useState<T>(read);
  useEffect(() => {
    const update = () => setValue(read);
    window.addEventListener(event, update);
    update();
    return () => window.removeEventListener(event, update);
  }, [event, read]);
  return value;
}
