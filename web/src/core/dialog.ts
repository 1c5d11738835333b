// The core's file dialogs ("dialog"), window-modal over the calling window. Each resolves with the
// chosen path(s), or null when the user cancels.

import { facility } from './invoke';

const dialog = facility('dialog');

export interface DialogFilter {
  name: string;
  /** Without the dot: ["mp4", "mov"]; "*" for every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return dialog<string | string[] | null>('open', { ...options });
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return dialog<string | null>('save', { ...options });
}
