// The engine loads its calendar, time-zone and collation data the first time a page makes a date
// formatter or a collator: 10 to 16 ms of the page's thread here, inside the render that draws the
// home's first cards. That data is held by the process, not by one thread, so a worker that makes
// the same formatters while the page's modules load, on another core, leaves the page's own
// formatters a fraction of a millisecond each.

/** Starts loading the date and collation data of `language` in a worker that ends once it is done. */
export function warmFormatsInBackground(language: string): void {
  if (typeof Worker === 'undefined') return;
  try {
    const worker = new Worker(new URL('./formatWarmup.worker.ts', import.meta.url), { type: 'module' });
    const end = () => worker.terminate();
    worker.addEventListener('message', end);
    worker.addEventListener('error', end);
    worker.postMessage(language);
  } catch (error) {
    // Only a head start is lost: the page loads the data itself when it first formats a date.
    console.warn('[format] could not start the format data worker', error);
  }
}
