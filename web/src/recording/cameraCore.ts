// The core's camera as the recorder pages reach it: the camera list, the one capture the pages
// choose, its status events, live JPEG frames on a channel, and the screen-and-camera take.

import { base64ToBytes } from '../core/base64';
import { Channel } from '../core/channel';
import { listen, type UnlistenFn } from '../core/event';
import { invoke } from '../core/invoke';
import type { StartRequest } from './recorderCore';
import type { CaptureRequest } from './recorderInputs';

/** One camera with its recommended mode; the first entry is the default. */
export interface CameraEntry extends CaptureRequest {
  fallbackName?: { kind: 'camera' };
  isDefault: boolean;
}

export const listCameras = () => invoke<CameraEntry[]>('list_cameras');

export type CameraCaptureState = 'starting' | 'live' | 'off' | 'unavailable';

export interface CameraCaptureStatus {
  session: number;
  status: CameraCaptureState;
  /** Only for "unavailable": the failure sentence. */
  message?: string;
}

let captureChain: Promise<unknown> = Promise.resolve();

/**
 * Captures the camera (or none): the id of the session now serving it, 0 for none. Calls run one
 * after another, each once the previous one settled, failed or not.
 */
export function setCameraCapture(camera: CaptureRequest | null): Promise<number> {
  const call = captureChain.then(
    () => invoke<number>('set_camera_capture', { camera }),
    () => invoke<number>('set_camera_capture', { camera }),
  );
  captureChain = call.catch(() => undefined);
  return call;
}

export const onCameraCaptureStatus = (handler: (status: CameraCaptureStatus) => void): Promise<UnlistenFn> =>
  listen<CameraCaptureStatus>('camera-capture-status', (event) => handler(event.payload));

/**
 * Receives the camera's pictures, each one complete JPEG file, until the returned function is
 * called (more than once is fine).
 */
export async function subscribeCameraFrames(onFrame: (jpeg: Uint8Array) => void): Promise<() => Promise<void>> {
  const channel = new Channel<string>((message) => {
    if (typeof message === 'string') onFrame(base64ToBytes(message));
  });
  let id: number;
  try {
    id = await invoke<number>('subscribe_camera_frames', { onFrame: channel });
  } catch (error) {
    channel.close();
    throw error;
  }
  let done = false;
  return async () => {
    if (done) return;
    done = true;
    channel.close();
    await invoke<null>('unsubscribe_camera_frames', { id }).catch(() => undefined);
  };
}

/** The screen take and the camera take of one recording, started together. */
export interface DualStartRequest {
  screen: StartRequest;
  camera: StartRequest;
}

export const startDualRecording = (request: DualStartRequest) => invoke<null>('start_dual_recording', { request });

/** "Take 3.mkv" gives "Take 3 Camera.mkv": the camera file of a screen-and-camera take. */
export function cameraFilePath(screenPath: string): string {
  const slash = Math.max(screenPath.lastIndexOf('/'), screenPath.lastIndexOf('\\'));
  const dot = screenPath.lastIndexOf('.');
  if (dot <= slash + 1) return `${screenPath} Camera`;
  return `${screenPath.slice(0, dot)} Camera${screenPath.slice(dot)}`;
}
