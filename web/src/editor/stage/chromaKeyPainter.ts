// Shows a keyed picture in place of its source: a canvas laid out as the source is, painted by the
// WebGL key whenever the source's frame or look changes, while the source itself is hidden. Where
// the key cannot run (no WebGL, a lost context, a source not loaded) the source stays hidden and
// the state turns "unavailable", so the preview shows a status text rather than the green.

import type { ChromaKey } from '../../project/model/clipLook';
import { keyUniforms, mattePasses } from '../green_screen/chromaKeyMaths';
import { ChromaKeyRenderer } from '../green_screen/chromaKeyRenderer';

export type ChromaKeyState = 'ready' | 'unavailable';
export type KeySource = HTMLVideoElement | HTMLImageElement;

/** The attribute that hides a keyed source; the source's own visibility stays its owner's. */
export const KEYED_SOURCE = 'data-chroma-keyed';

/** The layout the canvas copies from its source, so that it lies where the source would. */
const LAYOUT = [
  'object-fit', 'object-position', 'clip-path', 'transform', 'transform-origin', 'opacity', 'filter', 'background',
  'border-radius', 'position', 'inset', 'width', 'height',
] as const;

/** The key canvas in `frame` (or `frame` itself) while it shows a keyed picture. */
export function shownKeyCanvas(frame: Element | null): HTMLCanvasElement | null {
  const canvas = frame?.matches('canvas.videoChromaKeyLayer') ? frame : frame?.querySelector('canvas.videoChromaKeyLayer');
  return canvas instanceof HTMLCanvasElement && canvas.style.visibility === 'visible' ? canvas : null;
}

/** Whether the source's owner shows it (the key's own hiding aside). */
export function isSourceShown(source: KeySource): boolean {
  return !source.hidden && source.style.visibility !== 'hidden' && source.style.display !== 'none' && source.isConnected;
}

/** The source's own picture size, or null while it has no picture. */
export function pictureSize(source: KeySource): { width: number; height: number } | null {
  if (source instanceof HTMLVideoElement) return source.readyState >= 2 && source.videoWidth > 0 ? { width: source.videoWidth, height: source.videoHeight } : null;
  return source.complete && source.naturalWidth > 0 ? { width: source.naturalWidth, height: source.naturalHeight } : null;
}

export class ChromaKeyPainter {
  private settings: ChromaKey | null = null;
  private renderer: ChromaKeyRenderer | null = null;
  private failed = false;
  private hidden: KeySource | null = null;
  private stamp = '';
  private frame = 0;
  private state: ChromaKeyState | null = null;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly source: () => KeySource | null,
    private readonly onState: (state: ChromaKeyState) => void,
  ) {
    canvas.addEventListener('webglcontextlost', this.lost);
    canvas.addEventListener('webglcontextrestored', this.restored);
  }

  setSettings(settings: ChromaKey | null) {
    const next = settings?.enabled ? settings : null;
    if (JSON.stringify(next) === JSON.stringify(this.settings)) return;
    this.settings = next;
    this.stamp = '';
    if (next && this.frame === 0) this.frame = requestAnimationFrame(this.loop);
    this.refresh(true);
  }

  /** Paints again now; `force` even when the source's frame and look are unchanged. */
  refresh(force = false) {
    if (force) this.stamp = '';
    try {
      this.paint();
    } catch (error) {
      console.warn('[preview] chroma key draw failed', error);
      this.renderer?.dispose();
      this.renderer = null;
      this.failed = true;
      this.hideCanvas('unavailable');
    }
  }

  dispose() {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.canvas.removeEventListener('webglcontextlost', this.lost);
    this.canvas.removeEventListener('webglcontextrestored', this.restored);
    this.renderer?.dispose();
    this.renderer = null;
    this.reveal();
  }

  /** Keyed video changes on its own: the frame is looked at on every animation frame while keyed. */
  private readonly loop = () => {
    this.frame = 0;
    if (!this.settings) return;
    this.refresh();
    this.frame = requestAnimationFrame(this.loop);
  };

  private readonly lost = (event: Event) => {
    event.preventDefault();
    this.renderer = null;
    this.failed = true;
    this.hideCanvas('unavailable');
  };

  private readonly restored = () => {
    this.failed = false;
    this.refresh(true);
  };

  private setState(state: ChromaKeyState) {
    if (state === this.state) return;
    this.state = state;
    this.onState(state);
  }

  private reveal() {
    this.hidden?.removeAttribute(KEYED_SOURCE);
    this.hidden = null;
  }

  private hide(source: KeySource) {
    if (this.hidden !== source) this.reveal();
    source.setAttribute(KEYED_SOURCE, '');
    this.hidden = source;
  }

  private hideCanvas(state: ChromaKeyState) {
    this.canvas.style.visibility = 'hidden';
    this.stamp = '';
    this.setState(state);
  }

  private paint() {
    const settings = this.settings;
    if (!settings) {
      this.reveal();
      this.hideCanvas('ready');
      return;
    }
    const source = this.source();
    const size = source && isSourceShown(source) ? pictureSize(source) : null;
    if (!source || !size) {
      if (source) this.hide(source);
      this.hideCanvas('unavailable');
      return;
    }
    this.hide(source);
    if (this.failed) return this.hideCanvas('unavailable');
    if (!this.renderer) {
      try {
        this.renderer = new ChromaKeyRenderer(ChromaKeyRenderer.contextOf(this.canvas));
      } catch (error) {
        console.warn(`[preview] chroma key preview unavailable: ${error instanceof Error ? error.message : String(error)}`);
        this.failed = true;
        return this.hideCanvas('unavailable');
      }
    }
    const look = getComputedStyle(source);
    const layout = LAYOUT.map((name) => look.getPropertyValue(name));
    const time = source instanceof HTMLVideoElement ? source.currentTime : 0;
    const stamp = JSON.stringify([source.currentSrc || source.getAttribute('src'), time, size, layout]);
    if (stamp === this.stamp) return;
    LAYOUT.forEach((name, i) => this.canvas.style.setProperty(name, layout[i]));
    this.renderer.draw(source, size.width, size.height, keyUniforms(settings), mattePasses(settings));
    this.canvas.style.visibility = 'visible';
    this.stamp = stamp;
    this.setState('ready');
  }
}
