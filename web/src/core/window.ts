// The calling window ("window" facility): showing, focusing, sizing and moving it, and reading its
// state. Every operation acts on the window this page is in; which ones a window may call is set by
// its label in the core's capability table. Sizes and positions are physical pixels, except
// `setSize`, which takes logical pixels.

import { facility } from './invoke';

const call = facility('window');

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

/** "#rrggbb", or red, green, blue (and alpha) bytes. */
export type Color = string | [number, number, number] | [number, number, number, number];

export type Theme = 'light' | 'dark';

const run = async (operation: string, args?: Record<string, unknown>): Promise<void> => {
  await call(operation, args);
};

export const show = () => run('show');
export const close = () => run('close');
export const setFocus = () => run('set_focus');
/** The title bar's maximise toggle: granted to every window, unlike the plain maximise toggle. */
export const internalToggleMaximize = () => run('internal_toggle_maximize');
export const setFullscreen = (fullscreen: boolean) => run('set_fullscreen', { fullscreen });
export const minimize = () => run('minimize');
export const unminimize = () => run('unminimize');
export const maximize = () => run('maximize');
export const unmaximize = () => run('unmaximize');
export const toggleMaximize = () => run('toggle_maximize');
export const setBackgroundColor = (color: Color) => run('set_background_color', { color });
/** Lets the window manager move the window with the pointer; call it from a mousedown. */
export const startDragging = () => run('start_dragging');
export const setSize = (width: number, height: number) => run('set_size', { width, height });
export const setIgnoreCursorEvents = (ignore: boolean) => run('set_ignore_cursor_events', { ignore });

export const innerSize = () => call<PhysicalSize>('inner_size');
export const isMaximized = () => call<boolean>('is_maximized');
export const isMinimized = () => call<boolean>('is_minimized');
export const isFullscreen = () => call<boolean>('is_fullscreen');
export const isVisible = () => call<boolean>('is_visible');
export const theme = () => call<Theme>('theme');
/** The labels of every open window of the application. */
export const allWindowLabels = () => call<string[]>('get_all_windows');
