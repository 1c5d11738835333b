// The canvas new projects of the projects screen start from ("ve_canvas_defaults", written by the
// settings): width and height kept at a short side of 1080, a frame rate of 1 to 480 (else 30), and
// the frame rate taken from the footage.

import { readStored } from '../../prefs/storage';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { emptyDocument, type ProjectDocument } from '../model/document';
import { normalizeExportSettings } from '../model/output';
import { isFiniteNumber, isPlainObject } from '../model/values';

export interface CanvasDefaults {
  width: number;
  height: number;
  fps: number;
}

/** The stored defaults as the file's export settings would read them. */
export function readCanvasDefaults(text: string | null): CanvasDefaults {
  let raw: unknown = null;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  const value = isPlainObject(raw) ? raw : {};
  const fps = isFiniteNumber(value.fps) && value.fps >= 1 && value.fps <= 480 ? value.fps : 30;
  const { width, height } = normalizeExportSettings({ width: value.width, height: value.height });
  return { width, height, fps };
}

export function canvasDefaultsDocument(): ProjectDocument {
  const defaults = readCanvasDefaults(readStored(STORAGE_KEYS.canvasDefaults));
  const document = emptyDocument();
  document.output = { ...normalizeExportSettings(defaults), fps: defaults.fps, matchFootageFps: true };
  return document;
}
