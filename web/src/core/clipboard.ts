// The system clipboard as the pages reach it: the shell lets its own pages write there, so a
// refusal (another origin, no clipboard) comes back as a rejected promise for the caller to show.

/** Puts `text` on the clipboard. */
export async function writeClipboardText(text: string): Promise<void> {
  if (typeof navigator === 'undefined' || !navigator.clipboard) throw new Error('The clipboard is not available here.');
  await navigator.clipboard.writeText(text);
}
