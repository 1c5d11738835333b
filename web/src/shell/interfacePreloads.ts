// The main window's page carries, in an inert template of its head, preloads of every module its
// interface asks for first (the build writes them: vite.config.ts). Put into the head, they fetch
// those modules' bytes without compiling them, so the interface's imports find them in.

export const INTERFACE_PRELOADS_ID = 'lq-interface-preloads';

/** Starts the preloads, once; a page without them is left as it is. */
export function startInterfacePreloads(doc: Document = document): void {
  const template = doc.getElementById(INTERFACE_PRELOADS_ID);
  if (!(template instanceof HTMLTemplateElement)) return;
  template.remove();
  doc.head.append(template.content);
}
