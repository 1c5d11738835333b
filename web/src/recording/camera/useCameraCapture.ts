// A page's hold on the core's camera capture for a preview: started for the chosen camera while
// enabled, restarted when the camera, its size or rate changes, stopped when disabled or unmounted,
// and reporting the session's status. Answers that arrive for an abandoned request are ignored; a
// camera blocked by the system is retried whenever the window gains the focus.

import { useCallback, useEffect, useRef, useState } from 'react';
import { CAMERA_BLOCKED } from '../quickRecording';
import { onCameraCaptureStatus, setCameraCapture, type CameraCaptureState, type CameraCaptureStatus } from '../cameraCore';
import type { CaptureRequest } from '../recorderInputs';

export interface CameraCapture {
  status: CameraCaptureState;
  message?: string;
  retry(): void;
  release(): Promise<void>;
}

interface Known {
  key: string;
  session: number | null;
  status: CameraCaptureState;
  message?: string;
}

const requestOf = (camera: CaptureRequest): CaptureRequest => ({
  id: camera.id,
  name: camera.name,
  width: camera.width,
  height: camera.height,
  fps: camera.fps,
});

export function useCameraCapture(camera: CaptureRequest | undefined, enabled: boolean): CameraCapture {
  const key = enabled && camera ? `${camera.id}|${camera.width}x${camera.height}@${camera.fps}` : null;
  const [known, setKnown] = useState<Known | null>(null);
  const [attempt, setAttempt] = useState(0);
  const heard = useRef(new Map<number, CameraCaptureStatus>());
  const current = useRef<{ key: string | null; session: number | null }>({ key: null, session: null });
  const cameraRef = useRef(camera);
  cameraRef.current = camera;

  useEffect(() => {
    let live = true;
    let stop: (() => Promise<void>) | undefined;
    onCameraCaptureStatus((status) => {
      heard.current.set(status.session, status);
      const now = current.current;
      if (now.key !== null && now.session === status.session) {
        setKnown({ key: now.key, session: status.session, status: status.status, message: status.message });
      }
    }).then(
      (unlisten) => (live ? (stop = unlisten) : void unlisten()),
      (error: unknown) => console.warn('[recorder] could not listen for the camera status', error),
    );
    return () => {
      live = false;
      void stop?.();
    };
  }, []);

  useEffect(() => {
    current.current = { key, session: null };
    if (key === null) {
      setKnown(null);
      void setCameraCapture(null).catch(() => undefined);
      return;
    }
    const request = requestOf(cameraRef.current!);
    setKnown({ key, session: null, status: 'starting' });
    setCameraCapture(request).then(
      (session) => {
        if (current.current.key !== key) return;
        current.current = { key, session };
        for (const older of [...heard.current.keys()]) if (older < session) heard.current.delete(older);
        const arrived = heard.current.get(session);
        setKnown(arrived ? { key, session, status: arrived.status, message: arrived.message } : { key, session, status: 'starting' });
      },
      (error: unknown) => {
        if (current.current.key !== key) return;
        setKnown({ key, session: null, status: 'unavailable', message: error instanceof Error ? error.message : String(error) });
      },
    );
  }, [key, attempt]);

  useEffect(
    () => () => {
      current.current = { key: null, session: null };
      void setCameraCapture(null).catch(() => undefined);
    },
    [],
  );

  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  const blocked = known?.key === key && known?.status === 'unavailable' && known.message === CAMERA_BLOCKED;
  useEffect(() => {
    if (!blocked) return;
    window.addEventListener('focus', retry);
    return () => window.removeEventListener('focus', retry);
  }, [blocked, retry]);

  const release = useCallback(async () => {
    current.current = { key: null, session: null };
    setKnown(null);
    try {
      await setCameraCapture(null);
    } catch (error) {
      console.warn('[recorder] could not release the camera', error);
    }
  }, []);

  if (key === null) return { status: 'off', retry, release };
  if (!known || known.key !== key) return { status: 'starting', retry, release };
  return { status: known.status, message: known.message, retry, release };
}
