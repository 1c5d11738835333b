// The main page's side of closing the main window. The core holds every close request of the main
// window and sends "main-close-requested"; the guard saves, runs the after-save step, and only then
// asks the core to destroy the window with "finish_main_window_close". Close requests that arrive
// while one save runs are ignored, so repeated clicks save once. There is no time limit: the window
// closes only after the save has finished. When a step fails the window stays open with the project,
// and the next close request starts again.

import { listen } from './event';
import { invoke } from './invoke';

export const MAIN_CLOSE_REQUESTED = 'main-close-requested';

/**
 * Installs the guard; resolves to the function that removes it. `save` writes the open project,
 * `failure` tells the user the window stays open, and `afterSave` runs after a successful save (its
 * own failures should be handled inside it).
 */
export async function installMainCloseGuard(
  save: () => Promise<void>,
  failure: (error: unknown) => void,
  afterSave?: () => Promise<void>,
): Promise<() => void> {
  let inProgress = false;

  const close = async () => {
    if (inProgress) return;
    inProgress = true;
    try {
      await save();
      await afterSave?.();
      await invoke('finish_main_window_close');
    } catch (error) {
      inProgress = false;
      console.warn('[projects] could not save before closing', error);
      failure(error);
    }
  };

  try {
    const unlisten = await listen(MAIN_CLOSE_REQUESTED, () => void close());
    return () => {
      unlisten().catch((error: unknown) => console.warn('[projects] could not remove close guard', error));
    };
  } catch (error) {
    console.warn('[projects] could not install close guard', error);
    return () => {};
  }
}
