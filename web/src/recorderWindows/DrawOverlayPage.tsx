// The page of the draw overlay: a window over the recorded display on which the pointer draws while
// drawing is on. Strokes fade a while after the last activity unless the user keeps them; Esc asks the
// recorder bar to stop drawing; the recorder bar drives the mode, colour, delay, keep and clear.

import { useEffect, useRef, useState } from 'react';
import { DEFAULT_DRAW_COLOR, isDrawColor, pushDrawPoint, serveDrawStrokeRequests, type DrawPoint } from './drawingAgent';
import { DrawSurface } from './drawSurface';
import { createFadeTimer, isFadeDelay, type FadeTimer } from './fadeTimer';
import {
  notifyDrawOverlayMounted,
  onRecorderEvent,
  sendDrawHasStrokes,
  sendDrawOverlayEscape,
  sendDrawOverlayReady,
  setDrawHint,
} from './recorderPageApi';
import './drawOverlay.css';

const DEFAULT_TOGGLE = 'the Draw shortcut';
const ignore = () => {};

interface Engine {
  surface: DrawSurface;
  fade: FadeTimer;
  frame: number | null;
  color: string;
  armed: boolean;
  mounted: boolean;
}

export function DrawOverlayPage() {
  const surfaceRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const engineRef = useRef<Engine | null>(null);
  const [armed, setArmed] = useState(false);
  const [toggle, setToggle] = useState(DEFAULT_TOGGLE);
  const [keep, setKeep] = useState(false);
  const [fadeSeconds, setFadeSeconds] = useState(5);
  const [fading, setFading] = useState(false);

  useEffect(() => {
    const visible = canvasRef.current?.getContext('2d');
    const halo = document.createElement('canvas').getContext('2d');
    const core = document.createElement('canvas').getContext('2d');
    if (!visible || !halo || !core) return undefined;
    const surface = new DrawSurface(visible, halo, core);
    const engine: Engine = {
      surface,
      fade: createFadeTimer({ strokesExist: () => surface.strokeCount > 0, fadingChanged: setFading, clear: () => clear() }),
      frame: null,
      color: DEFAULT_DRAW_COLOR,
      armed: false,
      mounted: true,
    };
    engineRef.current = engine;
    const cancelFrame = () => {
      if (engine.frame !== null) cancelAnimationFrame(engine.frame);
      engine.frame = null;
    };
    const abort = () => {
      cancelFrame();
      surface.abort();
      engine.fade.strokeEnds();
    };
    function clear() {
      engine.fade.reset();
      cancelFrame();
      surface.clear();
      sendDrawHasStrokes(false).catch(ignore);
    }
    const setMode = (on: boolean) => {
      engine.armed = on;
      setArmed(on);
    };
    const size = () => {
      cancelFrame();
      surface.resize(window.innerWidth, window.innerHeight, window.devicePixelRatio);
    };
    size();
    window.addEventListener('resize', size);

    const stopServing = serveDrawStrokeRequests((points: DrawPoint[]) => {
      if (!engine.mounted || !engine.armed) throw new Error('Drawing is not active in the overlay.');
      if (surface.drawing) throw new Error('Finish the active pointer stroke before adding an agent stroke.');
      const canvas = canvasRef.current;
      if (!canvas) throw new Error('The draw overlay canvas is not ready.');
      const rect = canvas.getBoundingClientRect();
      const width = rect.width || window.innerWidth;
      const height = rect.height || window.innerHeight;
      if (!(width > 0) || !(height > 0)) throw new Error('The draw overlay has no drawable area.');
      const scaledPoints: DrawPoint[] = [];
      for (const p of points) pushDrawPoint(scaledPoints, { x: p.x * width, y: p.y * height });
      if (scaledPoints.length === 0) throw new Error('The draw stroke contains no drawable points.');
      engine.fade.strokeBegins();
      const ok = surface.commit({ points: scaledPoints, color: engine.color, drawn: 0 });
      engine.fade.strokeEnds();
      if (!ok) throw new Error('The draw overlay could not commit the stroke.');
      sendDrawHasStrokes(true).catch(ignore);
    });

    const stops: Promise<() => void>[] = [
      onRecorderEvent<{ active?: unknown; toggle?: unknown }>('draw-mode', (payload) => {
        if (typeof payload?.active !== 'boolean' || payload.active === engine.armed) return;
        abort();
        if (typeof payload.toggle === 'string' && payload.toggle !== '') setToggle(payload.toggle);
        setMode(payload.active);
      }),
      onRecorderEvent<unknown>('draw-color', (payload) => {
        if (!isDrawColor(payload)) return;
        engine.color = payload;
        engine.fade.activity();
      }),
      onRecorderEvent<unknown>('draw-delay', (payload) => {
        if (!isFadeDelay(payload)) return;
        setFadeSeconds(payload);
        engine.fade.setDelay(payload);
      }),
      onRecorderEvent<unknown>('draw-keep', (payload) => {
        if (typeof payload !== 'boolean') return;
        setKeep(payload);
        engine.fade.setKeep(payload);
      }),
      onRecorderEvent<unknown>('draw-clear', () => clear()),
    ];
    void Promise.all(stops)
      .then(async () => {
        await sendDrawHasStrokes(false).catch(ignore);
        await sendDrawOverlayReady().catch(ignore);
        if (await notifyDrawOverlayMounted().catch(() => false)) {
          abort();
          setMode(true);
        }
      })
      .catch(ignore);

    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      abort();
      sendDrawOverlayEscape().catch(ignore);
    };
    window.addEventListener('keydown', onKey);

    return () => {
      engine.mounted = false;
      window.removeEventListener('resize', size);
      window.removeEventListener('keydown', onKey);
      for (const stop of stops) void stop.then((fn) => fn()).catch(ignore);
      stopServing();
      engine.fade.dispose();
      cancelFrame();
      setDrawHint(null).catch(ignore);
      engineRef.current = null;
    };
  }, []);

  useEffect(() => {
    setDrawHint(armed ? { toggle, keep, fadeSeconds } : null).catch(ignore);
  }, [armed, toggle, keep, fadeSeconds]);

  const positions = (event: React.PointerEvent, coalescedFirst: boolean): DrawPoint[] => {
    const rect = surfaceRef.current?.getBoundingClientRect();
    const at = (e: { clientX: number; clientY: number }) => ({ x: e.clientX - (rect?.left ?? 0), y: e.clientY - (rect?.top ?? 0) });
    const coalesced = event.nativeEvent.getCoalescedEvents?.() ?? [];
    const own = at(event);
    const rest = coalesced.map(at);
    return coalescedFirst ? [...rest, own] : [own, ...rest];
  };

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    const engine = engineRef.current;
    if (!engine || !engine.armed) return;
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    engine.fade.strokeBegins();
    if (engine.frame !== null) cancelAnimationFrame(engine.frame);
    engine.frame = null;
    engine.surface.begin(positions(event, false), engine.color);
  };

  const onPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    const engine = engineRef.current;
    if (!engine || !engine.armed) return;
    if (event.pointerType === 'mouse' && event.buttons === 0) return;
    if (!engine.surface.extend(positions(event, true))) return;
    if (engine.frame !== null) return;
    engine.frame = requestAnimationFrame(() => {
      engine.frame = null;
      engine.surface.flush();
    });
  };

  const onPointerUp = () => {
    const engine = engineRef.current;
    if (!engine) return;
    if (engine.frame !== null) cancelAnimationFrame(engine.frame);
    engine.frame = null;
    if (!engine.armed) {
      engine.surface.abort();
      engine.fade.strokeEnds();
      return;
    }
    const stroke = engine.surface.take();
    if (stroke && stroke.points.length > 0 && engine.surface.commit(stroke)) {
      sendDrawHasStrokes(true).catch(ignore);
    } else {
      engine.surface.flush();
    }
    engine.fade.strokeEnds();
  };

  const onPointerCancel = () => {
    const engine = engineRef.current;
    if (!engine) return;
    if (engine.frame !== null) cancelAnimationFrame(engine.frame);
    engine.frame = null;
    engine.surface.abort();
    engine.fade.strokeEnds();
  };

  return (
    <div
      ref={surfaceRef}
      className="drawOverlay"
      data-armed={armed ? 'true' : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onLostPointerCapture={onPointerCancel}
    >
      <canvas ref={canvasRef} className="drawOverlay__canvas" data-fading={fading ? 'true' : undefined} />
    </div>
  );
}

export default DrawOverlayPage;
