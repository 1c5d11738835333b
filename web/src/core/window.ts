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

export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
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
export const minimize = () => run('minimize');
export const unminimize = () => run('unminimize');
export const maximize = () => run('maximize');
export const unmaximize = () => run('unmaximize');
export const toggleMaximize = () => run('toggle_maximize');
/** The title bar's maximise toggle: granted to every window, unlike `toggleMaximize`. */
export const internalToggleMaximize = () => run('internal_toggle_maximize');
export const setFullscreen = (fullscreen: boolean) => run('set_fullscreen', { fullscreen });
export const setBackgroundColor = (color: Color) => run('set_background_color', { color });
/** Lets the window manager move the window with the pointer; call it from a mousedown. */
export const startDragging = () => run('start_dragging');
export const setSize = (width: number, height: number) => run('set_size', { width, height });
export const setIgnoreCursorEvents = (ignore: boolean) => run('set_ignore_cursor_events', { ignore });

export const scaleFactor = () => call<number>('scale_factor');
export const innerSize = () => call<PhysicalSize>('inner_size');
export const outerSize = () => call<PhysicalSize>('outer_size');
export const innerPosition = () => call<PhysicalPosition>('inner_position');
export const outerPosition = () => call<PhysicalPosition>('outer_position');
export const isFullscreen = () => call<boolean>('is_fullscreen');
export const isMinimized = () => call<boolean>('is_minimized');
export const isMaximized = () => call<boolean>('is_maximized');
export const isFocused = () => call<boolean>('is_focused');
export const isVisible = () => call<boolean>('is_visible');
export const isEnabled = () => call<boolean>('is_enabled');
export const isDecorated = () => call<boolean>('is_decorated');
export const isResizable = () => call<boolean>('is_resizable');
export const isAlwaysOnTop = () => call<boolean>('is_always_on_top');
export const title = () => call<string>('title');
export const theme = () => call<Theme>('theme');
export const currentMonitor = () => call<Monitor | null>('current_monitor');
export const primaryMonitor = () => call<Monitor | null>('primary_monitor');
export const availableMonitors = () => call<Monitor[]>('available_monitors');
export const cursorPosition = () => call<PhysicalPosition>('cursor_position');
/** The labels of every open window of the application. */
export const allWindowLabels = () => call<string[]>('get_all_windows');
