// The interface font: the first render waits for it at most 300 ms, and a font that fails to load
// counts as done, so the page falls back to the system fonts at once.

export const INTERFACE_FONT = '400 16px "Inter Variable"';
export const FONT_WAIT_MS = 300;

export function interfaceFontReady(fonts: FontFaceSet | undefined = globalThis.document?.fonts): Promise<void> {
  const loaded = fonts ? fonts.load(INTERFACE_FONT).then(() => undefined, () => undefined) : Promise.resolve();
  return Promise.race([loaded, new Promise<void>((resolve) => setTimeout(resolve, FONT_WAIT_MS))]);
}
