// Typed access to the bridge that the desktop shell installs in every page before any page script
// runs. Everything in core/ reaches the shell through `ipc()`; a page outside the shell (a plain
// browser) has no bridge and gets a `BridgeUnavailableError` with a sentence that says so.

export interface LqIpc {
  /** The window's label as the core knows it; informational, the core never takes it from the page. */
  readonly label: string;
  /** The desktop platform ("linux"); pages ask this instead of reading the user agent. */
  readonly platform: string;
  /** URL prefix for showing local files: localFileBase + encodeURIComponent(absolutePath). */
  readonly localFileBase: string;
  /** URL prefix for reading a whole local file: fileReadBase + the absolute path, each component
   * percent-encoded. Missing outside the shell; the bridge read stands in. */
  readonly fileReadBase?: string;
  /** Bytes (UTF-8) of the longest path the system opens, as the core asks the system. */
  readonly pathLimit?: number;
  /** Resolves with the JSON result; rejects with the core's error text (a plain string). */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a function the core can call by id (event listeners, channels). */
  registerCallback(fn: (payload: unknown) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  var __LQ_IPC__: LqIpc | undefined;
}

export class BridgeUnavailableError extends Error {
  constructor() {
    super(
      'The desktop bridge window.__LQ_IPC__ is missing: this page is not running inside the Lumenquill desktop shell.',
    );
    this.name = 'BridgeUnavailableError';
  }
}

/** The bridge when the page runs inside the desktop shell, else undefined. */
export function findIpc(): LqIpc | undefined {
  const bridge = globalThis.__LQ_IPC__;
  return bridge !== null && typeof bridge === 'object' ? bridge : undefined;
}

/** The bridge; throws `BridgeUnavailableError` outside the desktop shell. */
export function ipc(): LqIpc {
  const bridge = findIpc();
  if (!bridge) throw new BridgeUnavailableError();
  return bridge;
}
