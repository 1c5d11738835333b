// jsdom lays nothing out and leaves out element scrolling, which the page engine has; scrolling an
// element here only moves its offsets, so code that scrolls can run under the unit tests. The files
// that run without a page get none of this: a stand-in there would hide a test that needs a page.
if (typeof window !== 'undefined') {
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
