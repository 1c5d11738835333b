// The first steps of the shared entry, in a module of their own so that they run as soon as their
// few modules are in, not once the interface's modules have all come and run: the saved theme,
// and in the main window the early ask for the project list and the window shown in the page's
// colour (kept, and followed through theme changes), and the engine's date and collation data
// loaded in a worker for the home's cards. The page lists it before the entry, so it runs first.

import { isDesktop } from '../core';
import { normalizeLanguagePreference, resolveLanguage } from '../prefs/languages';
import { languagePrefs } from '../prefs/preferences';
import { askProjectListEarly } from '../project/store/earlyList';
import { initAppearance, subscribeAppearance } from '../theme/appearance';
import { applyWindowColor, pageBackground, revealMainWindow, saveWindowBackground } from '../theme/windowBackground';
import { warmFormatsInBackground } from '../ui/formatWarmup';
import { sharedEntryRoute } from './route';

initAppearance();
if (sharedEntryRoute() === 'main') {
  if (isDesktop()) askProjectListEarly();
  warmFormatsInBackground(resolveLanguage(normalizeLanguagePreference(languagePrefs.load())));
  const color = pageBackground();
  void revealMainWindow(color);
  void saveWindowBackground(color);
  subscribeAppearance(() => {
    const next = pageBackground();
    void applyWindowColor(next);
    void saveWindowBackground(next);
  });
}
