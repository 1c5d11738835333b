// Runs an outside program (ffmpeg, ffprobe) to its end for tests that need the real one: fixtures
// made on the fly, and code under test that takes an injected runner.

import { spawn } from 'node:child_process';

/** How long a test that runs the real program may take: a stop for a run that hangs, never a speed
 * check. Full-HD filter runs take seconds alone and several times that on a small machine busy
 * with every other suite. */
export const REAL_RUN_LIMIT_MS = 180_000;

export interface ProgramResult {
  code: number | null;
  stderr: string;
  stdout: Buffer;
}

/** Resolves with the exit code and both outputs; rejects only when the program cannot start. */
export function runProgram(program: string, args: readonly string[]): Promise<ProgramResult> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    const out: Buffer[] = [];
    let stderr = '';
    child.stdout.on('data', (chunk: Buffer) => out.push(chunk));
    child.stderr.setEncoding('utf8').on('data', (text: string) => (stderr += text));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stderr, stdout: Buffer.concat(out) }));
  });
}

/** Resolves with the standard output as text; rejects with the standard error on a non-zero exit. */
export async function runTool(program: string, args: readonly string[]): Promise<string> {
  const result = await runProgram(program, args);
  if (result.code !== 0) throw new Error(`${program} failed: ${result.stderr}`);
  return result.stdout.toString('utf8');
}

/** The colour of one point of a video file's frame at a time, as [r, g, b]. */
export async function framePixel(path: string, at: number, x: number, y: number): Promise<number[]> {
  const run = await runProgram('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', path, '-frames:v', '1', '-vf', `format=rgb24,crop=1:1:${x}:${y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return [...run.stdout.subarray(0, 3)];
}
