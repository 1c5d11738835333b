// The status line the main window shows from its first paint, until its frame is in. The line is
// part of the page ("index.html"); its text, the projects "loading.opening" of every language, is
// taken from the dictionaries as the pages are built, so that the first frame shows it in the
// user's language without waiting for the page's texts. The frame's own loading status
// (AppLoading) then takes its place.

import { startStatusTexts } from 'virtual:lq-start-status';

/** Puts the start status's text in `language` (English when it has none) into the page's line. */
export function showStartStatus(language: string, root: ParentNode = document): void {
  const line = root.querySelector('#root > .lq-app-loading');
  if (line) line.textContent = startStatusTexts[language] ?? startStatusTexts.en ?? '';
}
