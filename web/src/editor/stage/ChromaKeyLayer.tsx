// The keyed picture of the storyline or of a track layer: the key's canvas beside its source, and
// the status text that replaces the green where the key cannot run.

import { useEffect, useRef, useState } from 'react';
import { normalizeChromaKey } from '../../project/model/clipLook';
import { ChromaKeyPainter, type ChromaKeyState, type KeySource } from './chromaKeyPainter';

export const KEY_UNAVAILABLE = 'Chroma key preview unavailable';

/** The enabled key of a clip's stored settings, or null. */
export function enabledKey(value: unknown) {
  const key = normalizeChromaKey(value);
  return key?.enabled ? key : null;
}

export interface ChromaKeyLayerProps {
  /** The clip's stored key settings. */
  settings: unknown;
  /** The picture to key, found from the canvas (its siblings). */
  source(canvas: HTMLCanvasElement): KeySource | null;
  className: string;
  style?: React.CSSProperties;
  statusStyle?: React.CSSProperties;
}

export function ChromaKeyLayer({ settings, source, className, style, statusStyle }: ChromaKeyLayerProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const painter = useRef<ChromaKeyPainter | null>(null);
  const find = useRef(source);
  find.current = source;
  const [state, setState] = useState<ChromaKeyState>('ready');
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const made = new ChromaKeyPainter(element, () => find.current(element), setState);
    painter.current = made;
    return () => {
      made.dispose();
      painter.current = null;
    };
  }, []);
  const key = enabledKey(settings);
  const text = JSON.stringify(key);
  useEffect(() => {
    painter.current?.setSettings(key);
    // Keyed by its text: an equal key in a new object paints nothing again.
  }, [text]);
  return (
    <>
      <canvas ref={canvas} className={`${className} videoChromaKeyLayer`} aria-hidden="true" style={{ ...style, visibility: 'hidden' }} />
      {key && state === 'unavailable' && (
        <div className="chromaKeyPreviewUnavailable" role="status" style={statusStyle}>
          {KEY_UNAVAILABLE}
        </div>
      )}
    </>
  );
}
