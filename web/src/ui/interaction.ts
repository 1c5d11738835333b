// Tests that tell whether a key press belongs to a text field, a menu or a dialog, and the page's
// record of how each element got its focus (pointer or keyboard).

export type FocusModality = 'pointer' | 'keyboard';

export interface FocusEntry {
  element: Element;
  by: FocusModality;
}

const FOCUS_HISTORY_SIZE = 8;
const focusedBy = new WeakMap<Element, FocusModality>();
const history: FocusEntry[] = [];
let lastModality: FocusModality = 'keyboard';
let tracking = false;
// Native select lists the user opened with the pointer and has not closed yet. The page cannot ask
// the engine whether a list is open, so the opening press and the closing events are followed.
const openSelects = new WeakSet<HTMLSelectElement>();

/** Starts the capture listeners that record input modality and focus (once per page). */
export function trackFocusModality(doc: Document = document): void {
  if (tracking) return;
  tracking = true;
  doc.addEventListener('pointerdown', () => (lastModality = 'pointer'), true);
  doc.addEventListener(
    'mousedown',
    (event) => {
      lastModality = 'pointer';
      const select = event.target instanceof Element ? event.target.closest('select') : null;
      if (!select) return;
      if (openSelects.has(select)) openSelects.delete(select);
      else openSelects.add(select);
    },
    true,
  );
  doc.addEventListener('keydown', () => (lastModality = 'keyboard'), true);
  // The Escape that closes a list must still find it open, so it is closed only on key up.
  doc.addEventListener(
    'keyup',
    (event) => {
      if ((event.key === 'Escape' || event.key === 'Enter') && event.target instanceof HTMLSelectElement) {
        openSelects.delete(event.target);
      }
    },
    true,
  );
  for (const type of ['change', 'focusout'] as const) {
    doc.addEventListener(
      type,
      (event) => {
        if (event.target instanceof HTMLSelectElement) openSelects.delete(event.target);
      },
      true,
    );
  }
  doc.addEventListener(
    'focusin',
    (event) => {
      if (!(event.target instanceof Element)) return;
      focusedBy.set(event.target, lastModality);
      history.push({ element: event.target, by: lastModality });
      if (history.length > FOCUS_HISTORY_SIZE) history.shift();
    },
    true,
  );
}

/** The last focus events, oldest first. */
export const focusHistory = (): readonly FocusEntry[] => history;

/** The element received its focus after a pointer press. */
export const wasPointerFocused = (element: Element | null): boolean =>
  element !== null && focusedBy.get(element) === 'pointer';

const TEXT_INPUT_TYPES = new Set([
  'text',
  'search',
  'url',
  'tel',
  'email',
  'password',
  'number',
  'date',
  'datetime-local',
  'month',
  'time',
  'week',
]);

/** A text area, a text-like input, editable content, or another input or select focused by keyboard. */
export function isTextEntry(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return TEXT_INPUT_TYPES.has(element.type) || !wasPointerFocused(element);
  }
  if (element instanceof HTMLSelectElement) return !wasPointerFocused(element);
  return element instanceof HTMLElement && element.isContentEditable === true;
}

const SPACE_CONTROL_ROLES = new Set(['button', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'tab', 'checkbox', 'radio', 'switch']);

/**
 * A plain Space (no Ctrl, Meta or Alt) that the focused control takes itself: a button, field, link,
 * editable text or control role reached by keyboard. One the pointer focused, or a transport area
 * (data-transport-space), leaves Space to the editor's playback.
 */
export function isControlSpace(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }, element: Element | null): boolean {
  if (event.key !== ' ' || event.ctrlKey || event.metaKey || event.altKey || !element) return false;
  if (wasPointerFocused(element) || element.closest('[data-transport-space]') !== null) return false;
  if (element.matches('button, input, textarea, select, a[href]')) return true;
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  return SPACE_CONTROL_ROLES.has(element.getAttribute('role') ?? '');
}

const isInert = (element: Element) => element.closest('[inert]') !== null;

/** An open select picker of ours (marked data-select-open) or an open native select list. */
export function isSelectOpen(doc: Document = document): boolean {
  for (const picker of doc.querySelectorAll('[data-select-open="true"]')) if (!isInert(picker)) return true;
  const active = doc.activeElement;
  return active instanceof HTMLSelectElement && openSelects.has(active) && !isInert(active);
}

export function isMenuOrSelectOpen(doc: Document = document): boolean {
  if (isSelectOpen(doc)) return true;
  for (const menu of doc.querySelectorAll('[role="menu"]')) if (!isInert(menu)) return true;
  return false;
}

export const isInMenu = (element: Element | null): boolean =>
  isSelectOpen(element?.ownerDocument ?? document) || element?.closest('[role="menu"]') != null;

const registeredDialogs = new Set<Element>();
const DIALOG_SELECTOR = '[role="dialog"], [role="alertdialog"], [aria-modal="true"]';

/** Registers a dialog element (through a ref); returns the unregister function. */
export function registerDialog(element: Element): () => void {
  registeredDialogs.add(element);
  return () => registeredDialogs.delete(element);
}

/** Whether a dialog is open in the page, or inside `root` when given. */
export function isDialogOpen(root?: Element): boolean {
  if (root) {
    if (root.querySelector(DIALOG_SELECTOR)) return true;
    return [...registeredDialogs].some((d) => d.isConnected && root.contains(d));
  }
  if ([...registeredDialogs].some((d) => d.isConnected)) return true;
  return document.querySelector(DIALOG_SELECTOR) !== null;
}

/** Inside the media panel and not inside an inert element. */
export const isInMediaPanel = (element: Element | null): boolean =>
  element !== null && element.closest('[data-media-panel]') !== null && !isInert(element);

/** A button clicked with the mouse gives up its focus, so no focus ring stays on it. */
export function blurAfterClick(event: { currentTarget: EventTarget | null; detail: number }): void {
  // A keyboard "click" has detail 0.
  if (event.detail > 0 && event.currentTarget instanceof HTMLElement) event.currentTarget.blur();
}

export function blurIfFocused(element: HTMLElement | null, className?: string): void {
  if (!element || document.activeElement !== element) return;
  if (className && !element.classList.contains(className)) return;
  element.blur();
}
