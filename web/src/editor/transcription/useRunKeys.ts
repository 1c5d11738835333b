// The online services' keys as the editor's runs use them: read once when the editor opens and
// again whenever a key is saved.

import { useEffect, useState } from 'react';
import type { ServiceKeys } from '../../transcription/methods';
import { KEY_PROVIDERS, readServiceKey, subscribeServiceKeys } from '../../transcription/serviceKeys';

export function useRunKeys(): { keys: ServiceKeys; keysReady: boolean } {
  const [state, setState] = useState<{ keys: ServiceKeys; keysReady: boolean }>({ keys: {}, keysReady: false });
  useEffect(() => {
    let current = true;
    const read = async () => {
      const values = await Promise.all(KEY_PROVIDERS.map((provider) => readServiceKey(provider).catch(() => undefined)));
      const keys: ServiceKeys = {};
      KEY_PROVIDERS.forEach((provider, i) => {
        const value = values[i];
        if (value) keys[provider] = value;
      });
      if (current) setState({ keys, keysReady: true });
    };
    void read();
    const stop = subscribeServiceKeys(() => void read());
    return () => {
      current = false;
      stop();
    };
  }, []);
  return state;
}
