// Hands things to the desktop ("opener"): web, mail and phone addresses, and showing a file in the
// file manager.

import { facility } from './invoke';

const opener = facility('opener');

/** Opens an "http:", "https:", "mailto:" or "tel:" address; the core refuses any other. */
export async function openUrl(url: string): Promise<void> {
  await opener('open_url', { url });
}

/** Shows the file (absolute path) selected in the file manager, or at least its folder. */
export async function revealItemInDir(path: string): Promise<void> {
  await opener('reveal_item_in_dir', { path });
}
