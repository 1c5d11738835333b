// The shared entry of "index.html" and "recorder.html". Its first steps run as soon as their few
// modules are in: the saved theme, and in the main window the early ask for the project list, the
// engine's date and collation data loaded in a worker for the home's cards, the start status in the
// user's language and the window shown in the page's colour (kept, and followed through theme
// changes). The interface (interface.tsx) follows. In the main window it is imported once the window
// has drawn the start status: as they came in, its modules were compiled ahead of that first frame
// and held it back by tens of milliseconds. Their bytes are fetched ahead, from the moment the
// window has been shown, so the import finds them in.

import '../styles/shell.css';
import '../styles/kit.css';
import '../styles/app.css';
import '@fontsource-variable/inter';
import { isDesktop } from '../core';
import { normalizeLanguagePreference, resolveLanguage } from '../prefs/languages';
import { languagePrefs } from '../prefs/preferences';
import { askProjectListEarly } from '../project/store/earlyList';
import { afterShown } from '../shell/afterShown';
import { startInterfacePreloads } from '../shell/interfacePreloads';
import { showStartStatus } from '../shell/startStatus';
import { initAppearance, subscribeAppearance } from '../theme/appearance';
import { applyWindowColor, pageBackground, revealMainWindow, saveWindowBackground } from '../theme/windowBackground';
import { warmFormatsInBackground } from '../ui/formatWarmup';
import { holdKeys } from './keyHold';
import { sharedEntryRoute } from './route';

// A window kept hidden draws no frames; past this wait the interface loads without the first paint.
const FIRST_PAINT_WAIT_MS = 150;

function startMainWindow(): void {
  if (isDesktop()) askProjectListEarly();
  const language = resolveLanguage(normalizeLanguagePreference(languagePrefs.load()));
  warmFormatsInBackground(language);
  showStartStatus(language);
  const color = pageBackground();
  // Once the window has been shown: the core serves the preloads on the thread that shows it.
  void revealMainWindow(color).then(() => startInterfacePreloads());
  void saveWindowBackground(color);
  subscribeAppearance(() => {
    const next = pageBackground();
    void applyWindowColor(next);
    void saveWindowBackground(next);
  });
}

async function startInterface(releaseKeys: () => void): Promise<void> {
  let loaded: typeof import('./interface');
  try {
    loaded = await import('./interface');
  } catch (error) {
    void revealMainWindow(null);
    throw new Error(`[main] could not load the app: ${String(error)}`);
  }
  await loaded.startInterface(releaseKeys);
}

initAppearance();
if (sharedEntryRoute() === 'main') {
  const releaseKeys = holdKeys();
  startMainWindow();
  afterShown(() => void startInterface(releaseKeys), FIRST_PAINT_WAIT_MS);
} else {
  void startInterface(() => undefined);
}
