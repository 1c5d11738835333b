// The assistant's on-screen cursor: an arrow with a name tag that glides to the control an
// application-level command is about to use and presses it. It only illustrates; every wait is
// bounded, a pointer press anywhere or a hidden page finishes its animations at once, and it hides
// when the page is no longer locked for an assistant.

import { AgentActivity, isAgentBusy } from '../ui/agentActivity';
import { activityLabel } from './activityLabel';
import { readAiCursorPrefs } from './aiCursorPrefs';
import { getAgentSessions } from './agentSessions';

export interface Point {
  x: number;
  y: number;
}

const EASE = 'cubic-bezier(0.35, 0, 0.2, 1)';
const FIND_MS = 1_500;
const SETTLE_MS = 900;

let overlay: HTMLElement | null = null;
let position: Point = { x: 0, y: 0 };
let shown = false;
const running = new Set<Animation>();

const canAnimate = () => typeof Element !== 'undefined' && typeof Element.prototype.animate === 'function';

export function canShowAiCursor(): boolean {
  return (
    document.visibilityState !== 'hidden' &&
    !window.matchMedia?.('(prefers-reduced-motion: reduce)').matches &&
    canAnimate() &&
    readAiCursorPrefs().show
  );
}

function finishAll(): void {
  for (const animation of running) {
    try {
      animation.finish();
    } catch {
      animation.cancel();
    }
  }
}

function ensureOverlay(): HTMLElement {
  if (!overlay) {
    overlay = document.createElement('div');
    overlay.className = 'aiCursor';
    overlay.dataset.hidden = '';
    overlay.setAttribute('aria-hidden', 'true');
    overlay.innerHTML =
      '<div class="aiCursor__icons"><svg viewBox="0 0 24 24" width="22" height="22"><path d="M3 2l7 19 2.5-7.5L20 11z"/></svg></div>' +
      '<div class="aiCursor__tag"><span class="aiCursor__name"></span><span class="aiCursor__activity"></span><span class="aiCursor__dots"></span></div>';
    window.addEventListener('pointerdown', finishAll, true);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') finishAll();
    });
    AgentActivity.subscribe(() => {
      if (!isAgentBusy(AgentActivity.get())) hideAiCursor();
    });
  }
  if (!overlay.isConnected) document.body.appendChild(overlay);
  return overlay;
}

const place = (at: Point) => {
  ensureOverlay().style.transform = `translate(${at.x}px, ${at.y}px)`;
};

export function showAiCursorAt(at: Point): void {
  const element = ensureOverlay();
  if (!shown) {
    position = at;
    place(at);
    shown = true;
  }
  delete element.dataset.hidden;
}

export function hideAiCursor(): void {
  shown = false;
  if (!overlay) return;
  overlay.dataset.hidden = '';
  delete overlay.dataset.trim;
  delete overlay.dataset.thinking;
}

export function setAiCursorThinking(on: boolean): void {
  const element = ensureOverlay();
  if (on) element.dataset.thinking = '';
  else delete element.dataset.thinking;
}

export const aiCursorTravelMs = (from: Point, to: Point): number =>
  Math.min(620, 240 + 0.5 * Math.hypot(to.x - from.x, to.y - from.y));

/** The keyframe points of a move: a quadratic bend of at most 60 px for moves over 30 px. */
export function cursorPath(from: Point, to: Point, curved: boolean): Point[] {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const distance = Math.hypot(dx, dy);
  if (!curved || distance <= 30) return [from, to];
  const bend = Math.min(60, 0.18 * distance);
  const control = { x: (from.x + to.x) / 2 + (bend * -dy) / distance, y: (from.y + to.y) / 2 + (bend * dx) / distance };
  return Array.from({ length: 13 }, (_, i) => {
    const t = i / 12;
    const a = (1 - t) ** 2;
    const b = 2 * (1 - t) * t;
    const c = t ** 2;
    return { x: a * from.x + b * control.x + c * to.x, y: a * from.y + b * control.y + c * to.y };
  });
}

/** Settles when the animation finishes, or at the latest `duration` + 250 ms. */
export function waitForAiCursorAnimation(animation: Animation | null, duration: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, Math.max(0, duration) + 250);
    void animation?.finished.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
    if (!animation) {
      clearTimeout(timer);
      resolve();
    }
  });
}

function track(animation: Animation): Animation {
  running.add(animation);
  const forget = () => running.delete(animation);
  animation.finished.then(forget, forget);
  return animation;
}

export async function moveAiCursor(to: Point, duration: number, easing: string, curved: boolean): Promise<void> {
  const from = position;
  position = to;
  const element = ensureOverlay();
  if (duration <= 0 || Math.hypot(to.x - from.x, to.y - from.y) < 0.5 || !canAnimate()) {
    place(to);
    return;
  }
  const frames = cursorPath(from, to, curved).map((p) => ({ transform: `translate(${p.x}px, ${p.y}px)` }));
  const animation = track(element.animate(frames, { duration, easing, fill: 'forwards' }));
  await waitForAiCursorAnimation(animation, duration);
  place(to);
  animation.cancel();
}

export async function pressAiCursor(duration: number): Promise<void> {
  if (!canAnimate() || duration <= 0) return;
  const element = ensureOverlay();
  const icons = element.querySelector<HTMLElement>('.aiCursor__icons');
  if (!icons) return;
  for (const animation of icons.getAnimations()) animation.cancel();
  const ripple = document.createElement('div');
  ripple.className = 'aiCursorRipple';
  ripple.style.transform = `translate(${position.x}px, ${position.y}px)`;
  document.body.appendChild(ripple);
  const grow = ripple.animate(
    [
      { transform: `translate(${position.x}px, ${position.y}px) scale(0.25)`, opacity: 1 },
      { transform: `translate(${position.x}px, ${position.y}px) scale(1)`, opacity: 0 },
    ],
    { duration: 5 * duration, easing: 'cubic-bezier(0.2, 0.7, 0.3, 1)' },
  );
  const dropRipple = () => ripple.remove();
  grow.finished.then(dropRipple, dropRipple);
  const press = track(icons.animate([{ transform: 'scale(1)' }, { transform: 'scale(0.8)' }], { duration, easing: 'ease-out', fill: 'forwards' }));
  await waitForAiCursorAnimation(press, duration);
}

export function releaseAiCursor(duration: number): void {
  const icons = overlay?.querySelector<HTMLElement>('.aiCursor__icons');
  if (!icons) return;
  for (const animation of icons.getAnimations()) animation.cancel();
  if (duration > 0 && canAnimate()) icons.animate([{ transform: 'scale(0.8)' }, { transform: 'scale(1)' }], { duration, easing: 'ease-out' });
}

/** The tag: the busy session, else the working one, else the first connected; "AI" with none. */
export function updateAiCursorLabel(): void {
  const sessions = getAgentSessions() ?? [];
  const session = sessions.find((s) => s.busy) ?? sessions.find((s) => s.working) ?? sessions.find((s) => s.count > 0);
  const element = ensureOverlay();
  element.querySelector('.aiCursor__name')!.textContent = session?.clientName ?? 'AI';
  element.querySelector('.aiCursor__activity')!.textContent = activityLabel(session?.tool) ?? '';
}

const nextFrame = () =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, 50);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });

function visible(element: Element): boolean {
  const box = element.getBoundingClientRect();
  return (
    box.width > 0 &&
    box.height > 0 &&
    box.bottom > 0 &&
    box.right > 0 &&
    box.top >= 0 &&
    box.top < window.innerHeight &&
    box.left >= 0 &&
    box.left < window.innerWidth
  );
}

async function findElement(selector: string, mustBeVisible = true): Promise<Element | null> {
  const deadline = Date.now() + FIND_MS;
  while (Date.now() < deadline) {
    const found = [...document.querySelectorAll(selector)].find((e) => !mustBeVisible || visible(e));
    if (found) return found;
    await nextFrame();
  }
  return null;
}

async function pressAt(element: Element, pick: (box: DOMRect) => Point = (b) => ({ x: b.left + b.width / 2, y: b.top + b.height / 2 })): Promise<void> {
  updateAiCursorLabel();
  setAiCursorThinking(false);
  const target = pick(element.getBoundingClientRect());
  if (!shown) showAiCursorAt({ x: target.x + 90, y: target.y + 70 });
  await moveAiCursor(target, aiCursorTravelMs(position, target), EASE, true);
  await pressAiCursor(90);
  releaseAiCursor(140);
  setAiCursorThinking(true);
}

/**
 * Glides to a point of the page at `scale` of the usual pace and, for `pressMs` above 0, presses
 * there; the editor's commands use it to show where on the timeline they act.
 */
export async function aiCursorGlide(target: Point, scale: number, pressMs: number): Promise<void> {
  updateAiCursorLabel();
  setAiCursorThinking(false);
  if (!shown) showAiCursorAt({ x: target.x + 90, y: target.y + 70 });
  await moveAiCursor(target, aiCursorTravelMs(position, target) * scale, EASE, true);
  if (pressMs > 0) await pressAiCursor(pressMs);
}

async function pressButton(selector: string): Promise<boolean> {
  if (!canShowAiCursor()) return false;
  try {
    const button = await findElement(selector);
    if (!button) return false;
    await pressAt(button);
    return true;
  } catch (error) {
    console.warn('[ai-cursor] press', error);
    return false;
  }
}

// The controls the gestures press, as the editor and the projects home mark them.
const HOME_BUTTON = '.lq-activity-spacer ~ .lq-activity-button';
const NEW_PROJECT_BUTTON = '[data-action="new-project"]';
const projectCard = (id: string) => `.lq-project-card[data-project-id="${CSS.escape(id)}"]`;

export const aiCursorPressHome = () => pressButton(HOME_BUTTON);
export const aiCursorPressNewProject = () => pressButton(NEW_PROJECT_BUTTON);

export async function aiCursorOpenCard(projectId: string): Promise<boolean> {
  if (!canShowAiCursor()) return false;
  try {
    const card = await findElement(projectCard(projectId), false);
    if (!card) return false;
    const box = card.getBoundingClientRect();
    if (!visible(card) || box.bottom > window.innerHeight - 40) {
      card.scrollIntoView({ behavior: 'smooth', block: 'center' });
      const deadline = Date.now() + SETTLE_MS;
      let last = card.getBoundingClientRect().top;
      let still = 0;
      while (Date.now() < deadline && still < 3) {
        await nextFrame();
        const top = card.getBoundingClientRect().top;
        still = Math.abs(top - last) < 0.5 ? still + 1 : 0;
        last = top;
      }
    }
    if (!visible(card)) return false;
    await pressAt(card, (b) => ({ x: b.left + Math.min(b.width / 2, 120), y: b.top + Math.min(b.height / 2, 70) }));
    return true;
  } catch (error) {
    console.warn('[ai-cursor] open card', error);
    return false;
  }
}

/** Where the cursor is, and whether it shows (tests). */
export const aiCursorState = () => ({ position, shown });
