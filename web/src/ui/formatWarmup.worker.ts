// Loads the engine's date and collation data for the language it is sent, then says it is done.

import { loadFormatData } from './format';

self.addEventListener('message', (event: MessageEvent<string>) => {
  try {
    loadFormatData(event.data);
  } finally {
    self.postMessage('done');
  }
});
