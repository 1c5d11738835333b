// Keeps the keyboard focus inside the newest open modal dialog and, when the dialog goes, gives it
// back to the element that had it before, but only when that element was reached by keyboard (a
// clicked button does not get a focus ring back). Installed once per page.

import { focusHistory, trackFocusModality } from './interaction';

const MODAL_SELECTOR = '[aria-modal="true"]';
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

interface Trap {
  dialog: HTMLElement;
}

const traps: Trap[] = [];
let installed = false;

const isClosing = (dialog: Element) => dialog.getAttribute('data-state') === 'closed';
const holdsTrap = (dialog: HTMLElement) =>
  dialog.isConnected && dialog.getAttribute('aria-modal') === 'true' && !isClosing(dialog);

function focusables(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => !e.closest('[inert]'));
}

function activate(dialog: HTMLElement): void {
  try {
    if (!dialog.hasAttribute('tabindex')) dialog.tabIndex = -1;
    traps.push({ dialog });
    if (!dialog.contains(document.activeElement)) dialog.focus({ preventScroll: true });
  } catch (error) {
    console.warn('[modalFocus] could not hold focus in a dialog', error);
  }
}

function release(trap: Trap): void {
  traps.splice(traps.indexOf(trap), 1);
  const active = document.activeElement;
  const focusNowhere = active === null || active === document.body || !active.isConnected;
  const focusInDialog = active !== null && active.closest('[role="dialog"], [aria-modal="true"]') !== null;
  if (!focusNowhere && !focusInDialog) return;
  // Elements that have left the page since (a stacked dialog that closed first) are passed over.
  const before = [...focusHistory()]
    .reverse()
    .find((entry) => entry.element.isConnected && !trap.dialog.contains(entry.element));
  if (before && before.by === 'keyboard' && before.element instanceof HTMLElement) {
    before.element.focus({ preventScroll: true });
  }
}

function sync(): void {
  // Newest first, as the dialogs close.
  for (const trap of [...traps].reverse()) if (!holdsTrap(trap.dialog)) release(trap);
  for (const dialog of document.querySelectorAll<HTMLElement>(MODAL_SELECTOR)) {
    if (holdsTrap(dialog) && !traps.some((t) => t.dialog === dialog)) activate(dialog);
  }
}

const pageRoot = () => document.getElementById('root');

function onFocusIn(event: FocusEvent): void {
  const trap = traps.at(-1);
  const target = event.target;
  if (!trap || !(target instanceof Node) || trap.dialog.contains(target)) return;
  // A popup opened from the dialog lives at the end of the page, outside its root: it belongs to the dialog.
  const root = pageRoot();
  if (root && !root.contains(target)) return;
  (focusables(trap.dialog)[0] ?? trap.dialog).focus({ preventScroll: true });
}

function onKeyDown(event: KeyboardEvent): void {
  const trap = traps.at(-1);
  if (!trap || event.key !== 'Tab') return;
  const items = focusables(trap.dialog);
  if (items.length === 0) {
    event.preventDefault();
    trap.dialog.focus({ preventScroll: true });
    return;
  }
  const first = items[0]!;
  const last = items.at(-1)!;
  const active = document.activeElement;
  if (event.shiftKey && (active === first || active === trap.dialog)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

export function installModalFocus(): void {
  if (installed) return;
  installed = true;
  trackFocusModality();
  new MutationObserver(sync).observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['aria-modal', 'data-state', 'role'],
  });
  document.addEventListener('focusin', onFocusIn, true);
  document.addEventListener('keydown', onKeyDown, true);
  sync();
}
