// The editor frame's rules apart from its view: the left views and which one opens, the width
// limits and key steps of the side panels, the glide of a width reset, the preview card's width,
// the left panel gate and the window events the layout sends when it settles.

import { ACTIVITY_PANELS } from '../../prefs/preferences';

/** The left views in the order of the activity bar ("ai" has its own button after the others). */
export const LEFT_VIEWS = [
  'media',
  'transcript',
  'captions',
  'text',
  'elements',
  'transitions',
  'effects',
  'special',
  'ai',
] as const satisfies readonly (typeof ACTIVITY_PANELS)[number][];

export type LeftView = (typeof LEFT_VIEWS)[number];
export type Side = 'left' | 'right';

export const PANEL_SLIDE_SETTLED = 'lumenquill:panel-slide-settled';
export const LAYOUT_RESIZE_SETTLED = 'lumenquill:layout-resize-settled';

export const MIN_PANEL_PX = 240;
export const KEY_STEP_PX = 24;
export const RESET_GLIDE_MS = 350;
export const OPEN_SLIDE_MS = 160;
export const CLOSE_SLIDE_MS = 120;
export const SETTLE_EXTRA_MS = 34;
export const GATE_TIMEOUT_MS = 520;
/** At this window width and below the panels neither animate nor resize. */
export const NARROW_WINDOW = '(max-width: 960px)';
export const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

/** The view a project opens on: media for a new or empty project, else the stored one. */
export function startView(
  isNewProject: boolean,
  document: { sources: readonly unknown[]; clips: readonly unknown[] },
  stored: LeftView,
): LeftView {
  return isNewProject || (document.sources.length === 0 && document.clips.length === 0) ? 'media' : stored;
}

export interface ActivityState {
  view: LeftView;
  collapsed: boolean;
}

/** A press on a view's button: the open view folds the panel; any other press unfolds on it. */
export const activitySelect = (state: ActivityState, view: LeftView): ActivityState =>
  !state.collapsed && state.view === view ? { view, collapsed: true } : { view, collapsed: false };

/** The widest a side panel may be: half the layout, and never under the least width. */
export function maxPanelWidth(layoutWidth: number | null, panelWidth: number | null): number {
  if (layoutWidth !== null && layoutWidth > 0) return Math.max(MIN_PANEL_PX, layoutWidth / 2);
  return Math.max(MIN_PANEL_PX, panelWidth ?? MIN_PANEL_PX);
}

export const clampPanelWidth = (width: number, max: number) => Math.min(max, Math.max(MIN_PANEL_PX, width));

export type KeyResize = { width: number } | { reset: true } | null;

/** What a key pressed on a resize handle does: the arrow towards the centre widens. */
export function keyResize(key: string, side: Side, width: number, max: number): KeyResize {
  const outwards = side === 'left' ? 'ArrowRight' : 'ArrowLeft';
  const inwards = side === 'left' ? 'ArrowLeft' : 'ArrowRight';
  if (key === outwards) return { width: Math.round(clampPanelWidth(width + KEY_STEP_PX, max)) };
  if (key === inwards) return { width: Math.round(clampPanelWidth(width - KEY_STEP_PX, max)) };
  if (key === 'End') return { width: MIN_PANEL_PX };
  if (key === 'Home') return { reset: true };
  return null;
}

/** The width a pointer drag gives: mirrored for the right panel. */
export const dragWidth = (side: Side, startWidth: number, startX: number, x: number, max: number) =>
  clampPanelWidth(startWidth + (side === 'left' ? x - startX : startX - x), max);

/**
 * Progress of a width reset at time fraction t: the standard ease-in-out curve, its x solved for
 * the curve parameter by Newton steps.
 */
export function resetGlide(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  let u = t;
  for (let i = 0; i < 8; i += 1) {
    const x = 0.52 * u ** 3 - 0.78 * u ** 2 + 1.26 * u - t;
    if (Math.abs(x) < 1e-6) break;
    const slope = 1.56 * u ** 2 - 1.56 * u + 1.26;
    u -= x / slope;
  }
  return 3 * u ** 2 - 2 * u ** 3;
}

// ---- the preview column ------------------------------------------------------------------------

/** The height taken for the preview card's bars until they have been measured. */
export const PREVIEW_BAR_PX = 49;
/** A new preview card width closer than this to the written one is not written. */
export const PREVIEW_WIDTH_STEP_PX = 0.25;

export interface PreviewCardInput {
  /** The preview card's outer height, its 1-pixel borders included. */
  cardHeight: number;
  /** The card's bars above and below the picture; null while they are not measured. */
  barHeight: number | null;
  aspect: { width: number; height: number };
  /** The width of the layout's centre column: the layout's less the activity bars, handles and side panels. */
  room: number;
}

/**
 * The preview card's width that shows the canvas at the card's full height: the picture's height
 * is what the bars and borders leave, its width follows the canvas's shape; never wider than the
 * centre column. Null when nothing can be sized (the card then fills the column).
 */
export function previewCardWidth({ cardHeight, barHeight, aspect, room }: PreviewCardInput): number | null {
  if (!(cardHeight > 0 && aspect.width > 0 && aspect.height > 0 && room > 0)) return null;
  const picture = Math.max(0, cardHeight - (barHeight ?? PREVIEW_BAR_PX) - 2);
  return Math.min((picture * aspect.width) / aspect.height + 2, room);
}

/** Whether a newly computed preview width replaces the written one. */
export const previewWidthChanged = (written: number | null, next: number | null) =>
  written === null || next === null ? written !== next : Math.abs(next - written) > PREVIEW_WIDTH_STEP_PX;

/** A side panel or the timeline being dragged to a new size, or a side panel sliding open or shut. */
export function layoutMoving(): boolean {
  const marks = document.body.dataset;
  return (
    marks.leftPanelResizing !== undefined ||
    marks.rightPanelResizing !== undefined ||
    marks.timelineResizing !== undefined ||
    document.querySelector('[data-panel-animating]') !== null
  );
}

// ---- the left panel gate --------------------------------------------------------------------

type Gate = () => Promise<void>;
let gate: Gate | null = null;

/** Registers what folds the left panel away; the remover empties the slot only if it still holds it. */
export function registerLeftPanelGate(fold: Gate): () => void {
  gate = fold;
  return () => {
    if (gate === fold) gate = null;
  };
}

/** Folds the left panel and waits until it settled; at once when nothing is registered. */
export const runLeftPanelGate = (): Promise<void> => (gate ? gate() : Promise.resolve());

export function announceSettled(event: typeof PANEL_SLIDE_SETTLED | typeof LAYOUT_RESIZE_SETTLED, side?: Side): void {
  window.dispatchEvent(side ? new CustomEvent(event, { detail: { side } }) : new Event(event));
}

// ---- the panels as the rest of the editor reads and sets them --------------------------------

export interface PanelState {
  view: LeftView;
  leftCollapsed: boolean;
  inspectorCollapsed: boolean;
}

export interface PanelAccessor {
  get(): PanelState;
  /** A view is chosen as the user chooses it and unfolds the panel unless a fold is given too. */
  set(change: Partial<PanelState>): void;
}

let panels: PanelAccessor | null = null;

/** Registers the mounted layout's panels; the remover empties the slot only if it still holds them. */
export function registerPanels(accessor: PanelAccessor): () => void {
  panels = accessor;
  return () => {
    if (panels === accessor) panels = null;
  };
}

export const editorPanels = (): PanelAccessor | null => panels;

/** The panel state a change asks for, from the state as it is. */
export function wantedPanels(now: PanelState, change: Partial<PanelState>): PanelState {
  return {
    view: change.view ?? now.view,
    leftCollapsed: change.leftCollapsed ?? (change.view !== undefined ? false : now.leftCollapsed),
    inspectorCollapsed: change.inspectorCollapsed ?? now.inspectorCollapsed,
  };
}
