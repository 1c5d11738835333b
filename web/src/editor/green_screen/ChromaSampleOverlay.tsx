// Draw to select and View matte: over the preview's video area, the clip's frame under the playhead
// frozen and drawn by the preview's own key, so that what the user strokes away is what the preview
// and the export take away. Strokes over the background add its shades to the key; the matte mode
// shows the picture's transparency (white solid, black removed): the key's, times the alpha of a
// cut-out when the frame is read from one. Without a key it only views a cut-out's matte.

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { ChromaKey } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { keyUniforms, mattePasses, type KeyUniforms } from './chromaKeyMaths';
import { ChromaKeyRenderer, type KeyOutput } from './chromaKeyRenderer';
import { BASIC_KEY, type SampledFrame } from './chromaEstimate';
import { sampleClipFrames } from './sampleFrames';
import { addStrokeSamples, pointOnPicture, StrokeRecorder } from './strokeSamples';
import './chromaSampleOverlay.css';

export interface ChromaSampleOverlayProps {
  /** The preview's video area, which the overlay covers. */
  host: HTMLElement;
  clip: ProjectClip;
  url: string;
  isImage: boolean;
  /** The clip's source time under the playhead. */
  sourceTime: number;
  /** The key to draw with; null for a picture keyed by nothing (a cut-out's own matte), which takes no strokes. */
  settings: ChromaKey | null;
  replaceSamples: boolean;
  viewMatte: boolean;
  onViewMatte(on: boolean): void;
  onSample(settings: ChromaKey): void;
  onClose(): void;
}

/** The preview's video area while it is on screen: the overlay lies over it. */
export function previewVideoArea(): HTMLElement | null {
  const area = document.querySelector<HTMLElement>('.videoPreviewWrap .videoCanvasFrame');
  const box = area?.getBoundingClientRect();
  return area && box && box.width > 0 && box.height > 0 ? area : null;
}

/** A key that keeps every pixel: the chroma model with no colour to remove. */
const KEEP_ALL: KeyUniforms = { ...keyUniforms(BASIC_KEY), spill: 0, chroma: true, samples: [] };

type Load = { state: 'loading' } | { state: 'ready'; frame: SampledFrame; picture: ImageData } | { state: 'failed'; error: string };

/** The key as drawn on a frame read smaller than its source: the edge sizes are in source pixels. */
function scaledKey(settings: ChromaKey, frame: SampledFrame): ChromaKey {
  const scale = frame.width / frame.sourceWidth;
  if (scale >= 1) return settings;
  return { ...settings, feather: (settings.feather ?? 0) * scale, edgeShift: (settings.edgeShift ?? 0) * scale };
}

const isUndoKey = (event: KeyboardEvent) => (event.ctrlKey || event.metaKey) && (event.key === 'z' || event.key === 'Z' || event.key === 'y' || event.key === 'Y');

export function ChromaSampleOverlay(props: ChromaSampleOverlayProps) {
  const { t } = useTranslation('editor');
  const { host, clip, url, isImage, sourceTime, settings, replaceSamples, viewMatte } = props;
  const root = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<ChromaKeyRenderer | null>(null);
  const stroke = useRef<StrokeRecorder | null>(null);
  const pending = useRef(0);
  const latest = useRef(props);
  latest.current = props;
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [original, setOriginal] = useState(false);
  const [drawing, setDrawing] = useState(false);
  const [drawError, setDrawError] = useState<string | null>(null);
  const output: KeyOutput = original ? 'original' : viewMatte ? 'matte' : 'key';

  useEffect(() => {
    const controller = new AbortController();
    setLoad({ state: 'loading' });
    sampleClipFrames(clip, url, { signal: controller.signal, isImage, sourceTime, maxSide: 4096, maxFrames: 1 }).then(
      ([frame]) => {
        if (!frame) return setLoad({ state: 'failed', error: t('chromaSampleOverlay.errors.noFrame') });
        setLoad({ state: 'ready', frame, picture: new ImageData(new Uint8ClampedArray(frame.data), frame.width, frame.height) });
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        const message = error instanceof Error ? error.message : String(error);
        setLoad({ state: 'failed', error: /unavailable/i.test(message) ? t('chromaSampleOverlay.errors.samplingUnavailable') : t('chromaSampleOverlay.errors.readFailed', { error: message }) });
      },
    );
    return () => controller.abort();
    // One frame for the place the overlay opened at; the clip's own edits do not move it.
  }, [clip.id, url, isImage, sourceTime]);

  const paint = (key: ChromaKey | null) => {
    const element = canvas.current;
    if (!element || load.state !== 'ready') return;
    try {
      renderer.current ??= new ChromaKeyRenderer(ChromaKeyRenderer.contextOf(element));
      const shown = key && scaledKey(key, load.frame);
      renderer.current.draw(load.picture, load.frame.width, load.frame.height, shown ? keyUniforms(shown) : KEEP_ALL, shown ? mattePasses(shown) : [], output);
      setDrawError(null);
    } catch (error) {
      renderer.current?.dispose();
      renderer.current = null;
      const message = error instanceof Error ? error.message : String(error);
      setDrawError(/WebGL is unavailable/.test(message) ? t('chromaSampleOverlay.errors.keyUnavailable') : t('chromaSampleOverlay.errors.drawFailed'));
    }
  };

  // A change of the settings ends a stroke and draws the frame anew.
  useEffect(() => {
    stroke.current = null;
    setDrawing(false);
    paint(settings);
  }, [load, JSON.stringify(settings), output]);

  useEffect(() => () => {
    cancelAnimationFrame(pending.current);
    renderer.current?.dispose();
    renderer.current = null;
  }, []);

  useEffect(() => {
    root.current?.focus({ preventScroll: true });
    // The editor's keys stay out while the overlay is open, but for undo and redo.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        latest.current.onClose();
      } else if (stroke.current && event.key !== 'Control' && event.key !== 'Meta') endStroke(false);
    };
    const element = root.current;
    const keep = (event: KeyboardEvent) => {
      if (!isUndoKey(event)) event.stopPropagation();
    };
    element?.addEventListener('keydown', onKey);
    element?.addEventListener('keydown', keep);
    return () => {
      element?.removeEventListener('keydown', onKey);
      element?.removeEventListener('keydown', keep);
    };
  }, []);

  const pointOf = (event: React.PointerEvent) => {
    const element = canvas.current;
    if (!element || load.state !== 'ready') return null;
    return pointOnPicture(event.clientX, event.clientY, element.getBoundingClientRect(), load.frame);
  };

  const redrawSoon = () => {
    if (pending.current) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = 0;
      const current = stroke.current;
      const key = latest.current.settings;
      if (current && key) paint(addStrokeSamples(key, current.pixels, latest.current.replaceSamples));
    });
  };

  function endStroke(sample: boolean) {
    const current = stroke.current;
    const key = latest.current.settings;
    stroke.current = null;
    setDrawing(false);
    if (sample && key && current && current.pixels.length > 0) latest.current.onSample(addStrokeSamples(key, current.pixels, latest.current.replaceSamples));
    else paint(key);
  }

  const onPointerDown = (event: React.PointerEvent<HTMLCanvasElement>) => {
    if (event.button !== 0 || load.state !== 'ready' || !settings) return;
    const point = pointOf(event);
    if (!point) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const recorder = new StrokeRecorder(load.frame);
    recorder.add(point);
    stroke.current = recorder;
    setDrawing(true);
    redrawSoon();
  };

  const onPointerMove = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const point = stroke.current && pointOf(event);
    if (!point) return;
    stroke.current!.add(point);
    redrawSoon();
  };

  const status =
    load.state === 'loading'
      ? t('chromaSampleOverlay.status.loading')
      : drawing
        ? t('chromaSampleOverlay.status.drawing')
        : original
          ? t('chromaSampleOverlay.status.original')
          : viewMatte
            ? t('chromaSampleOverlay.status.matte')
            : t('chromaSampleOverlay.status.keyed');
  const error = load.state === 'failed' ? load.error : drawError;

  return createPortal(
    <div
      ref={root}
      className="chromaSampleOverlay"
      role="dialog"
      aria-modal="false"
      aria-label={t('chromaSampleOverlay.title')}
      tabIndex={-1}
      data-overlay-mode={output}
      onPointerDown={(event) => event.stopPropagation()}
      onWheel={(event) => event.stopPropagation()}
    >
      <div className="chromaSampleOverlay__toolbar">
        <span className="chromaSampleOverlay__status" role="status">
          {status}
        </span>
        <button type="button" aria-pressed={viewMatte && !original} onClick={() => {
          setOriginal(false);
          props.onViewMatte(!viewMatte || original);
        }}>
          {t('chromaSampleOverlay.matte')}
        </button>
        <button type="button" aria-pressed={original} onClick={() => setOriginal(!original)}>
          {t('chromaSampleOverlay.original')}
        </button>
        <button type="button" onClick={props.onClose}>
          {t('chromaSampleOverlay.done')}
        </button>
      </div>
      {error && (
        <p className="chromaSampleOverlay__error" role="alert">
          {error}
        </p>
      )}
      <canvas
        ref={canvas}
        className="chromaSampleOverlay__picture"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => stroke.current && endStroke(true)}
        onPointerCancel={() => stroke.current && endStroke(false)}
        onLostPointerCapture={() => stroke.current && endStroke(false)}
      />
    </div>,
    host,
  );
}
