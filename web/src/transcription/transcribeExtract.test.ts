// Extract mode with the real ffmpeg: each padded span is cut into its own scratch file in the
// runner's work folder, the transcriber gets that file's bytes, and no scratch file outlives its chunk.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { installNodeCore, type NodeCore } from '../media/testing/nodeCore';
import { REAL_RUN_LIMIT_MS } from '../testing/programs';
import { TranscribeError, transcribeMedia, type ChunkTranscriber } from './transcribeMedia';

let node: NodeCore;
let tone: string;
const work = () => join(node.cache, 'work');
const scratchLeft = () => (existsSync(work()) ? readdirSync(work()) : []);

beforeAll(() => {
  node = installNodeCore();
  tone = join(node.root, 'tone.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=300:duration=25', '-ar', '44100', '-ac', '2', tone]);
});
afterAll(() => node.dispose());

const options = { chunkCodec: 'wav' as const, chunkSource: 'extract' as const, contextPadding: 1, chunking: { target: 10, max: 15, searchWindow: 0 } };

describe('cutting chunks with ffmpeg', () => {
  it(
    'hands each padded span over as 16 kHz mono audio and sweeps the scratch files',
    async () => {
      const seen: Array<{ path: string; seconds: number; header: string }> = [];
      const transcriber: ChunkTranscriber = async (bytes, call) => {
        const seconds = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', call.audioPath], { encoding: 'utf8' }));
        const info = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=sample_rate,channels', '-of', 'csv=p=0', call.audioPath], { encoding: 'utf8' }).trim();
        seen.push({ path: call.audioPath, seconds, header: `${Buffer.from(bytes.subarray(0, 4)).toString('latin1')} ${info}` });
        return [{ text: `w${call.index}`, start: 1.5, end: 2 }];
      };
      const result = await transcribeMedia(new SidecarFfmpegRunner(), transcriber, { sourcePath: '/p/My Talk.mp4', audioPath: tone, info: { duration: 25 } }, { ...options, runId: 'r1' });
      // [0,10] and [10,25] heard as [0,11] and [9,25].
      expect(seen.map((chunk) => Math.round(chunk.seconds))).toEqual([11, 16]);
      expect(seen.every((chunk) => chunk.header === 'RIFF 16000,1')).toBe(true);
      expect(seen.map((chunk) => chunk.path.split('/').pop())).toEqual(['My Talk.r1.chunk0.wav', 'My Talk.r1.chunk1.wav']);
      expect(result.transcript.words.map((word) => word.start)).toEqual([1.5, 10.5]);
      expect(scratchLeft()).toEqual([]);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'names the part that could not be cut, with ffmpeg\'s own words, and leaves nothing behind',
    async () => {
      const error = (await transcribeMedia(
        new SidecarFfmpegRunner(),
        async () => [],
        { sourcePath: '/p/gone.mp4', audioPath: join(node.root, 'missing.wav'), info: { duration: 25 } },
        options,
      ).catch((e: unknown) => e)) as TranscribeError;
      expect(error).toBeInstanceOf(TranscribeError);
      expect(error.message).toMatch(/^Could not extract part 1 of the audio\. ffmpeg exited with code 1\./);
      expect(error.chunkIndex).toBe(0);
      expect(scratchLeft()).toEqual([]);
    },
    REAL_RUN_LIMIT_MS,
  );
});
