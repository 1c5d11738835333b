import { webcrypto } from 'node:crypto';
import { performance as nodePerformance } from 'node:perf_hooks';

// jsdom lays nothing out and leaves out element scrolling, which the page engine has; scrolling an
// element here only moves its offsets, so code that scrolls can run under the unit tests. The files
// that run without a page get none of these stand-ins: one there would hide a test that needs a page.
if (typeof window !== 'undefined') {
  // jsdom's own crypto has no digests and its own performance no marks, both of which the page
  // engine has. Where jsdom's globals are laid over node's they stay node's; where the window itself
  // is the global, they are put back to node's here, so a file sees the same in either pool.
  if (!globalThis.crypto?.subtle) {
    Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true, writable: true });
  }
  if (typeof globalThis.performance.getEntriesByName !== 'function') {
    Object.defineProperty(globalThis, 'performance', { value: nodePerformance, configurable: true, writable: true });
  }
  if (!Element.prototype.scrollTo) {
    Element.prototype.scrollTo = function scrollTo(this: Element, x?: ScrollToOptions | number, y?: number) {
      const options = typeof x === 'object' ? x : { left: x, top: y };
      if (options.left !== undefined) this.scrollLeft = options.left;
      if (options.top !== undefined) this.scrollTop = options.top;
    } as Element['scrollTo'];
  }
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
  // Nothing is laid out, so a size watcher (the sliders have one) has nothing to report.
  (globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

// Where the files share a worker, each in a context of its own, they share the worker's performance
// timeline as well: each file starts from an empty one, as it does in a worker of its own.
nodePerformance.clearMarks();
nodePerformance.clearMeasures();
