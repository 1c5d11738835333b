// The export command of a 1080p edit of 10 cuts from two sources, beside what a user would write by
// hand: plain ffmpeg trimming the same ranges and joining them with the same encoder settings.
// The two take turns round by round; each figure is the median of the rounds.
// Run from web/: node_modules/.bin/vite-node ../bench/export_render.ts [programme seconds, 60] [rounds, 5]

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { adaptArguments, formsOfVersion } from '../web/src/media/ffmpegForms';
import { normalizeDocument } from '../web/src/project/model/document';
import { buildExportCommand } from '../web/src/editor/render/exportCommand';
import { audioArguments, videoArguments } from '../web/src/editor/render/encoderArgs';
import { MIN_ROUNDS, alternate, judge, median, roundsOf } from './rounds.mjs';

const total = Number(process.argv[2] ?? 60);
const rounds = roundsOf(process.argv[3] ?? MIN_ROUNDS);
const CUTS = 10;
const piece = total / CUTS;
const sourceSeconds = Math.ceil((total / 2) * 1.5) + 1;

const ffmpeg = (args: readonly string[]) => run(args).then((result) => result.out);
const ffmpegLog = (args: readonly string[]) => run(args).then((result) => result.err);

function run(args: readonly string[]): Promise<{ out: string; err: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn('ffmpeg', [...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk: Buffer) => (out += chunk.toString()));
    child.stderr.on('data', (chunk: Buffer) => (err = (err + chunk.toString()).slice(-4000)));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve({ out, err }) : reject(new Error(`ffmpeg exited with ${code}: ${err}`))));
  });
}

interface Timing {
  wall: number;
  cpu: number;
}

/** Wall-clock seconds, and the processor seconds ffmpeg reports with "-benchmark" (steady on a busy machine). */
async function timed(args: readonly string[]): Promise<Timing> {
  const start = performance.now();
  const log = await ffmpegLog(['-benchmark', ...args]);
  const wall = (performance.now() - start) / 1000;
  const bench = /bench: utime=([\d.]+)s stime=([\d.]+)s/.exec(log);
  return { wall, cpu: bench ? Number(bench[1]) + Number(bench[2]) : NaN };
}

async function main(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'lq-bench-export-'));
  try {
    const make = (name: string, pattern: string, tone: number) =>
      ffmpeg(['-v', 'error', '-y', '-f', 'lavfi', '-i', `${pattern}=s=1920x1080:r=30:d=${sourceSeconds}`, '-f', 'lavfi', '-i', `sine=f=${tone}:r=48000:d=${sourceSeconds}`,
        '-ac', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '30', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(dir, name)]);
    await Promise.all([make('a.mp4', 'testsrc2', 440), make('b.mp4', 'smptehdbars', 660)]);
    const info = { duration: sourceSeconds, hasVideo: true, hasAudio: true, width: 1920, height: 1080, frameRate: 30, audioSampleRate: 48000, audioChannels: 2 };
    const ranges = Array.from({ length: CUTS }, (_, i) => {
      const from = Math.floor(i / 2) * piece * 1.4;
      return { sourceId: i % 2 === 0 ? 's1' : 's2', in: from, out: from + piece };
    });
    const document = normalizeDocument({
      sources: ['a', 'b'].map((name, i) => ({ id: `s${i + 1}`, sourcePath: join(dir, `${name}.mp4`), proxyPath: join(dir, `${name}.mp4`), info })),
      clips: ranges.map((range, i) => ({ id: `c${i + 1}`, ...range, transcript: null, mask: null, trimmedGaps: [] })),
      output: { width: 1920, height: 1080, fps: 30 },
    });
    const forms = formsOfVersion(await ffmpeg(['-hide_banner', '-version']));
    const built = buildExportCommand(document, { outputPath: join(dir, 'built.mp4'), tempDir: dir, availableEncoders: ['libx264'] });
    const [command] = built.plan.commands;
    for (const file of command.files) writeFileSync(file.path, file.text);
    const options = built.settings.options;
    const chains = ranges.map((range, i) => {
      const input = range.sourceId === 's1' ? 0 : 1;
      return `[${input}:v]trim=start=${range.in}:end=${range.out},setpts=PTS-STARTPTS[v${i}];[${input}:a]atrim=start=${range.in}:end=${range.out},asetpts=PTS-STARTPTS[a${i}]`;
    });
    const joined = ranges.map((_, i) => `[v${i}][a${i}]`).join('');
    const baseline = ['-hide_banner', '-y', '-i', join(dir, 'a.mp4'), '-i', join(dir, 'b.mp4'),
      '-filter_complex', `${chains.join(';')};${joined}concat=n=${CUTS}:v=1:a=1[v][a]`, '-map', '[v]', '-map', '[a]',
      ...videoArguments(built.encoder!, options), ...audioArguments(options), join(dir, 'baseline.mp4')];
    const builtArgs = adaptArguments(command.args, forms);
    const times = await alternate(rounds, { built: () => timed(builtArgs), baseline: () => timed(baseline) });
    const of = (list: Timing[]): Timing => ({ wall: median(list.map((t) => t.wall)), cpu: median(list.map((t) => t.cpu)) });
    const builtTime = of(times.built);
    const baselineTime = of(times.baseline);
    const show = (t: Timing) => `${t.wall.toFixed(2)} s wall, ${t.cpu.toFixed(2)} s processor`;
    console.log(`export of a ${total} s 1080p edit of ${CUTS} cuts from two sources (medians of ${rounds} alternating rounds)`);
    console.log(`  plain ffmpeg (baseline): ${show(baselineTime)}`);
    console.log(`  built export command:    ${show(builtTime)}`);
    const ratio = builtTime.wall / baselineTime.wall;
    console.log(`  ratio ${ratio.toFixed(3)} wall, ${(builtTime.cpu / baselineTime.cpu).toFixed(3)} processor`);
    judge(ratio <= 1.05, 'the built export at most 1.05x the plain ffmpeg wall time');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
