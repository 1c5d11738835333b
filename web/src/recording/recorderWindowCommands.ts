// The recorder bar window and its companions as the pages drive them: opening, preloading, closing
// and fitting the bar, hiding the editor during a take, the settings card window, the countdown
// window and the frame that marks the display to be recorded.

import { invoke } from '../core/invoke';

export const openRecorderWindowCommand = () => invoke<null>('open_recorder_window');
export const preloadRecorderWindow = () => invoke<null>('preload_recorder_window');
export const closeRecorderToolbar = () => invoke<null>('close_recorder_toolbar');
export const fitRecorderBar = (width: number, height: number) => invoke<null>('fit_recorder_bar', { width, height });
export const setRecorderMainHidden = (hidden: boolean) => invoke<null>('set_recorder_main_hidden', { hidden });

export const preloadRecorderSettings = () => invoke<null>('preload_recorder_settings');
export const showRecorderSettings = () => invoke<null>('show_recorder_settings');
export const showRecorderBar = () => invoke<null>('show_recorder_bar');

/** Shows n on the countdown window, or hides it with null. */
export const showRecordingCountdown = (n: number | null) => invoke<null>('show_recording_countdown', { n });
/** Marks the display (by its hmonitor text) that will be recorded, or takes the mark away with null. */
export const identifyRecordingDisplay = (hmonitor: string | null) => invoke<null>('identify_recording_display', { hmonitor });

/** Opens the recorder bar; a failure also closes a hidden, preloaded bar so that the next try starts afresh. */
export async function openRecorderWindow(): Promise<void> {
  try {
    await openRecorderWindowCommand();
  } catch (error) {
    await closeRecorderToolbar().catch(() => undefined);
    throw error;
  }
}
