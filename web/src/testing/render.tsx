// Renders React trees into the test document and runs updates inside act(), for component tests.

import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  rerender(tree: ReactNode): Promise<void>;
  unmount(): Promise<void>;
}

/** Renders into a fresh element with the id "root", as the pages do. */
export async function render(tree: ReactNode): Promise<Rendered> {
  const container = document.createElement('div');
  container.id = 'root';
  document.body.append(container);
  let root: Root | null = null;
  await act(async () => {
    root = createRoot(container);
    root.render(tree);
  });
  return {
    container,
    rerender: (next) => act(async () => root!.render(next)),
    unmount: async () => {
      await act(async () => root!.unmount());
      container.remove();
    },
  };
}

/** Runs `change` inside act() and lets effects settle. */
export const actAsync = (change: () => unknown): Promise<void> =>
  act(async () => {
    await change();
  });
