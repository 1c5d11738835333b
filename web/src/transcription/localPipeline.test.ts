// @vitest-environment jsdom
// The pipeline with the local provider against our real speech worker: a spoken recording made by
// espeak-ng is cut into the local plan's spans, each span is transcribed by a worker process, and
// the words come back in one ordered list in the recording's time.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { installNodeCore, type NodeCore } from '../media/testing/nodeCore';
import { REAL_RUN_LIMIT_MS } from '../testing/programs';
import { chunkPlanFor } from './chunkPlan';
import { chunkTranscriberFor } from './chunkTranscribers';
import { acquireLocalSession, closeIdleLocalSessions } from './localTranscription';
import { serveLocalEngine, type WorkerCore } from './testing/workerCore';
import { transcribeMedia } from './transcribeMedia';

const FIRST = 'please open the project and play the video from the start of the first scene';
const SECOND = 'then cut the silence and export the movie for the team before the meeting';

let node: NodeCore;
let workers: WorkerCore;
let wav: string;
let seconds: number;

/** Two spoken sentences with a second of silence between them, as 16 kHz mono WAV. */
function speakTwo(target: string): number {
  const parts = [FIRST, SECOND].map((text, i) => {
    const part = join(node.root, `part${i}.wav`);
    execFileSync('espeak-ng', ['-v', 'en-us+klatt2', '-s', '105', '-w', part, text]);
    return part;
  });
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-i', parts[0], '-i', parts[1], '-filter_complex',
    '[0:a]apad=pad_dur=2[a];[a][1:a]concat=n=2:v=0:a=1,adelay=300,apad=pad_dur=0.5', '-ar', '16000', '-ac', '1', target,
  ]);
  const duration = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', target], { encoding: 'utf8' });
  return Number(duration.trim());
}

beforeAll(() => {
  node = installNodeCore();
  workers = serveLocalEngine(node.core, node.root);
  execFileSync('mkdir', ['-p', join(node.cache, 'work')]);
  wav = join(node.cache, 'work', 'speech.wav');
  seconds = speakTwo(wav);
});

afterAll(async () => {
  await closeIdleLocalSessions();
  await workers.stopAll();
  node.dispose();
});

const run = async (signal: AbortSignal) => {
  const lease = await acquireLocalSession(signal);
  try {
    await lease.loaded;
    return await transcribeMedia(
      new SidecarFfmpegRunner(),
      chunkTranscriberFor('local', '', signal, lease.sessionId),
      { sourcePath: '/projects/demo/speech.wav', audioPath: wav, info: { duration: seconds, hasAudio: true, hasVideo: false } },
      { ...chunkPlanFor('local'), signal },
    );
  } finally {
    lease.release('ok');
  }
};

describe('local transcription through the real worker', () => {
  it(
    'transcribes every span of a recording into ordered words in its own time, on one warm session',
    async () => {
      expect(seconds).toBeGreaterThan(15);
      const result = await run(new AbortController().signal);
      expect(result.chunkCount).toBeGreaterThan(1);
      expect(result.transcript.sourceId).toBe('/projects/demo/speech.wav');
      const words = result.transcript.words;
      let previousEnd = 0;
      for (const word of words) {
        expect(word.start).toBeGreaterThanOrEqual(previousEnd);
        expect(word.end).toBeGreaterThan(word.start);
        previousEnd = word.end;
      }
      expect(previousEnd).toBeLessThanOrEqual(seconds);
      const heard = words.map((word) => word.text.toLowerCase());
      for (const sentence of [FIRST, SECOND]) {
        const expected = sentence.split(' ');
        expect(expected.filter((word) => heard.includes(word)).length * 2, heard.join(' ')).toBeGreaterThanOrEqual(expected.length);
      }
      // Words of the second sentence lie past the first span, shifted into the recording's time.
      expect(words.some((word) => word.start > 10 && SECOND.includes(word.text.toLowerCase()))).toBe(true);
      expect(result.transcript.segments.length).toBeGreaterThan(0);

      // A second run right after uses the warm session: no second worker, no second load.
      await run(new AbortController().signal);
      const commands = node.core.calls.map((call) => call.command);
      expect(commands.filter((command) => command === 'open_local_session')).toHaveLength(1);
      expect(commands.filter((command) => command === 'load_local_model')).toHaveLength(1);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'a cancelled run ends at once and its worker is gone',
    async () => {
      const controller = new AbortController();
      const running = run(controller.signal);
      const settled = running.catch((error: unknown) => error);
      // Cancel once the worker is busy with a span.
      const spans = () => node.core.calls.filter((call) => call.command === 'transcribe_local_chunk').length;
      const before = spans();
      await vi.waitFor(() => expect(spans()).toBeGreaterThan(before), { timeout: 60_000, interval: 20 });
      controller.abort();
      const error = (await settled) as Error;
      expect(error.name).toBe('AbortError');
      await new Promise((resolve) => setTimeout(resolve, 200));
      expect(workers.running()).toEqual([]);
    },
    REAL_RUN_LIMIT_MS,
  );
});
