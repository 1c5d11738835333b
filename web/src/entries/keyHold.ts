// Keys pressed while the main window's frame is still on its way: no handler in the page could
// answer them yet, so they are held and handed on, in the order they came, once the frame is there.

/** Holds the window's key presses from now on; the returned release hands them on, once. */
export function holdKeys(): () => void {
  const held: KeyboardEvent[] = [];
  const hold = (event: KeyboardEvent) => {
    held.push(event);
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  // Before every other listener; the key's release is held too, so no one sees it before its press.
  window.addEventListener('keydown', hold, true);
  window.addEventListener('keyup', hold, true);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    window.removeEventListener('keydown', hold, true);
    window.removeEventListener('keyup', hold, true);
    for (const event of held) {
      const { target } = event;
      const to = target instanceof Node && target.isConnected ? target : window;
      to.dispatchEvent(new KeyboardEvent(event.type, event));
    }
  };
}
