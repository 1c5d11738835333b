// Child processes of the core ("process"): the pages start the sidecar programs ffmpeg and ffprobe
// with free arguments and hear their output line by line.
//
//   const command = Command.sidecar('binaries/ffprobe', ['-version']);
//   command.on('stdout', (line) => ...);
//   command.on('close', ({ code, signal }) => ...);
//   const child = await command.spawn();   // child.kill() ends it and whatever it started

import { Channel } from './channel';
import { facility } from './invoke';

const process = facility('process');

export type Sidecar = 'binaries/ffmpeg' | 'binaries/ffprobe';

export interface TerminatedPayload {
  /** The exit code; null when a signal ended the process. */
  code: number | null;
  signal: number | null;
}

export type ProcessMessage =
  | { event: 'stdout'; payload: string }
  | { event: 'stderr'; payload: string }
  | { event: 'terminated'; payload: TerminatedPayload }
  | { event: 'error'; payload: string };

interface CommandEvents {
  stdout: string;
  stderr: string;
  close: TerminatedPayload;
  error: string;
}

export interface SpawnOptions {
  /** The working folder of the process (absolute). */
  cwd?: string;
}

export class Child {
  constructor(readonly pid: number) {}

  async kill(): Promise<void> {
    await process('kill', { pid: this.pid });
  }
}

export class Command {
  readonly #listeners: { [K in keyof CommandEvents]: Set<(value: CommandEvents[K]) => void> } = {
    stdout: new Set(),
    stderr: new Set(),
    close: new Set(),
    error: new Set(),
  };

  private constructor(
    readonly program: Sidecar,
    readonly args: readonly string[],
    readonly options: SpawnOptions,
  ) {}

  static sidecar(program: Sidecar, args: readonly string[] = [], options: SpawnOptions = {}): Command {
    return new Command(program, [...args], { ...options });
  }

  /** Adds a listener; returns the function that removes it. */
  on<K extends keyof CommandEvents>(event: K, listener: (value: CommandEvents[K]) => void): () => void {
    this.#listeners[event].add(listener);
    return () => this.#listeners[event].delete(listener);
  }

  /** Starts the process. Lines arrive in order; "close" comes last, once. */
  async spawn(): Promise<Child> {
    const channel = new Channel<ProcessMessage>((message) => {
      switch (message.event) {
        case 'stdout':
        case 'stderr':
        case 'error':
          this.#emit(message.event, message.payload);
          break;
        case 'terminated':
          channel.close();
          this.#emit('close', message.payload);
          break;
      }
    });
    const args: Record<string, unknown> = { program: this.program, args: this.args, onEvent: channel };
    if (this.options.cwd !== undefined) args.cwd = this.options.cwd;
    try {
      return new Child(await process<number>('spawn', args));
    } catch (error) {
      channel.close();
      throw error;
    }
  }

  #emit<K extends keyof CommandEvents>(event: K, value: CommandEvents[K]): void {
    for (const listener of [...this.#listeners[event]]) listener(value);
  }
}

/** Opens a file (absolute path) or a web or mail address with the desktop's program for it. */
export async function open(path: string): Promise<void> {
  await process('open', { path });
}
