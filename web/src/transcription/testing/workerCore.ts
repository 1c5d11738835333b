// The core's local engine commands for page tests, answered by our real speech worker: each session
// is a real worker process (started with a models folder that links the system's recogniser model)
// spoken to over its JSON-lines pipes; closing a session kills it. Only the bridge is simulated.

import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, symlinkSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import type { FakeCore } from '../../core/testing';

/** The worker of this build tree (LQ_SPEECH_WORKER overrides it). */
export const workerPath =
  process.env.LQ_SPEECH_WORKER ??
  resolve(dirname(fileURLToPath(import.meta.url)), '../../../../build/src/resources/offline-speech-host/offline-speech-host');

const SYSTEM_MODEL = '/usr/share/pocketsphinx/model/en-us';

interface Session {
  child: ChildProcess;
  answers: Map<string, (answer: Record<string, unknown>) => void>;
  closed: Promise<void>;
}

/** A models folder whose recogniser files are links to the system's model. */
function modelsFolder(root: string): string {
  const models = join(root, 'models');
  const folder = join(models, 'pocketsphinx');
  mkdirSync(folder, { recursive: true });
  for (const [from, names] of [
    [join(SYSTEM_MODEL, 'en-us'), readdirSync(join(SYSTEM_MODEL, 'en-us'))],
    [SYSTEM_MODEL, ['en-us.lm.bin', 'cmudict-en-us.dict']],
  ] as const) {
    for (const name of names) symlinkSync(join(from, name), join(folder, name));
  }
  return models;
}

export interface WorkerCore {
  /** Process ids of the workers still running. */
  running(): number[];
  stopAll(): Promise<void>;
}

/** Serves open, load, transcribe and close of the local engine on `core` with real workers. */
export function serveLocalEngine(core: FakeCore, root: string): WorkerCore {
  if (!existsSync(workerPath)) throw new Error(`the speech worker is not built: ${workerPath}`);
  const models = modelsFolder(root);
  const sessions = new Map<string, Session>();

  const start = (sessionId: string) =>
    new Promise<void>((resolveReady, reject) => {
      const child = spawn(workerPath, ['--models', models], { stdio: ['pipe', 'pipe', 'ignore'] });
      const answers = new Map<string, (answer: Record<string, unknown>) => void>();
      const closed = new Promise<void>((done) => child.once('close', () => done()));
      let ready = false;
      child.once('error', reject);
      createInterface({ input: child.stdout! }).on('line', (line) => {
        const answer = JSON.parse(line) as Record<string, unknown>;
        if (!ready && answer.type === 'ready') {
          ready = true;
          sessions.set(sessionId, { child, answers, closed });
          resolveReady();
        } else if (answer.type === 'progress') {
          core.bus.emit('local-engine-progress', { sessionId, stage: answer.stage, fraction: answer.fraction ?? null, detail: null });
        } else {
          answers.get(String(answer.id))?.(answer);
        }
      });
      void closed.then(() => {
        for (const answer of answers.values()) answer({ type: 'closed' });
        if (!ready) reject(new Error('the speech worker ended before its ready line'));
      });
    });

  const request = async (sessionId: string, message: Record<string, unknown>) => {
    const session = sessions.get(sessionId);
    if (!session) throw 'worker protocol failed: unknown worker session';
    const id = randomUUID();
    const answer = await new Promise<Record<string, unknown>>((done) => {
      session.answers.set(id, done);
      session.child.stdin!.write(`${JSON.stringify({ ...message, id })}\n`);
    });
    session.answers.delete(id);
    if (answer.type === 'closed') throw 'worker protocol failed: worker stdout closed';
    if (answer.type === 'error') throw `worker returned an error: ${String(answer.message)}`;
    return answer;
  };

  const close = async (sessionId: string) => {
    const session = sessions.get(sessionId);
    sessions.delete(sessionId);
    if (!session) return;
    session.child.kill('SIGKILL');
    await session.closed;
  };

  core
    .handle('open_local_session', async ({ sessionId }) => {
      await start(String(sessionId));
      return sessionId;
    })
    .handle('load_local_model', async ({ sessionId }) => {
      const answer = await request(String(sessionId), { method: 'load' });
      return { sessionId, device: answer.device };
    })
    .handle('transcribe_local_chunk', async ({ chunk }) => {
      const { sessionId, audioPath, start, end } = chunk as Record<string, number | string>;
      const answer = await request(String(sessionId), {
        method: 'transcribe',
        audioPath,
        start,
        end,
        duration: Number(end) - Number(start),
      });
      return answer.words;
    })
    .handle('close_local_session', async ({ sessionId }) => {
      await close(String(sessionId));
      return null;
    });

  return {
    running: () => [...sessions.values()].map((session) => session.child.pid ?? 0),
    stopAll: async () => {
      await Promise.all([...sessions.keys()].map(close));
    },
  };
}
