// While an assistant works the main window takes no input except on elements marked
// data-agent-control (the status card with its Take over button). The listeners sit in the capture
// phase of the window, so they see every event before the page's own handlers.

import { useEffect, useRef } from 'react';
import { AGENT_STARTED_EVENT } from '../ui/agentActivity';

const ALWAYS = [
  'pointerdown', 'pointerup', 'pointermove', 'mousedown', 'mouseup', 'mousemove', 'click', 'dblclick',
  'contextmenu', 'keydown', 'keyup', 'touchend', 'dragstart', 'dragover', 'drop', 'beforeinput', 'paste', 'cut',
] as const;
const WHILE_LOCKED = ['wheel', 'touchstart', 'touchmove'] as const;
const CONTROL = '[data-agent-control]';

const controlButtons = () =>
  [...document.querySelectorAll<HTMLButtonElement>(`${CONTROL} button`)].filter((b) => !b.disabled);

const insideControl = (target: EventTarget | null) => target instanceof Element && target.closest(CONTROL) !== null;

function moveFocus(backwards: boolean): void {
  const buttons = controlButtons();
  if (buttons.length === 0) return;
  const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
  const next = at < 0 ? (backwards ? buttons.length - 1 : 0) : (at + (backwards ? -1 : 1) + buttons.length) % buttons.length;
  buttons[next]!.focus();
}

/** What the lock does with one event: let it through, or stop it (after acting for the keyboard). */
export function lockedEventPasses(event: Event): boolean {
  if (event instanceof KeyboardEvent) {
    if (event.key === 'Tab') {
      if (event.type === 'keydown') moveFocus(event.shiftKey);
      return false;
    }
    const activate = event.type === 'keydown' && (event.key === 'Enter' || event.key === ' ') && !event.repeat && !event.ctrlKey && !event.metaKey && !event.altKey;
    const target = event.target;
    if (activate && target instanceof HTMLButtonElement && insideControl(target)) target.click();
    return false;
  }
  return insideControl(event.target);
}

export function useAgentInputLock(locked: boolean): void {
  const lockedNow = useRef(locked);
  lockedNow.current = locked;

  useEffect(() => {
    const pressed = new Map<number, Element>();
    const handle = (event: Event) => {
      if (event instanceof PointerEvent) {
        if (event.type === 'pointerdown' && event.target instanceof Element) pressed.set(event.pointerId, event.target);
        if (event.type === 'pointerup') pressed.delete(event.pointerId);
      }
      if (!lockedNow.current || lockedEventPasses(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const started = () => {
      for (const [pointerId, target] of pressed) {
        target.dispatchEvent(new PointerEvent('pointercancel', { pointerId, bubbles: true }));
        if (target.hasPointerCapture?.(pointerId)) target.releasePointerCapture(pointerId);
      }
      pressed.clear();
      (document.activeElement as HTMLElement | null)?.blur?.();
      document.querySelector<HTMLButtonElement>('.agentStatus button:not(:disabled)')?.focus();
    };
    for (const type of ALWAYS) window.addEventListener(type, handle, { capture: true });
    window.addEventListener(AGENT_STARTED_EVENT, started);
    // Already locked when the page mounts: the same as a start.
    if (lockedNow.current) started();
    return () => {
      for (const type of ALWAYS) window.removeEventListener(type, handle, { capture: true });
      window.removeEventListener(AGENT_STARTED_EVENT, started);
    };
  }, []);

  useEffect(() => {
    if (!locked) return;
    const stop = (event: Event) => {
      if (insideControl(event.target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    for (const type of WHILE_LOCKED) window.addEventListener(type, stop, { capture: true, passive: false });
    return () => {
      for (const type of WHILE_LOCKED) window.removeEventListener(type, stop, { capture: true });
    };
  }, [locked]);
}
