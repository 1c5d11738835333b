// Links and mails open in the system's browser or mail program: through the shell's opener in the
// desktop app, in a new tab without opener or referrer in a plain browser.

import { isDesktop } from '../core';
import { openUrl } from '../core/opener';

export async function openExternal(url: string): Promise<void> {
  if (isDesktop()) {
    await openUrl(url);
    return;
  }
  const opened = window.open(url, '_blank', 'noopener,noreferrer');
  if (opened === null && !url.startsWith('mailto:')) throw new Error('the browser blocked the new tab');
}
