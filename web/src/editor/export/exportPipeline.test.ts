// @vitest-environment jsdom
// Exports of small projects really run: the real ffmpeg through the pages' runner, on real files.
// Each checks what the user is left with in the export folder, whatever way the export ended.

import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { formsOfVersion, type FfmpegForms } from '../../media/ffmpegForms';
import { SidecarFfmpegRunner, type FfmpegRunner } from '../../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { framePixel, REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { serviceSlots, type UsageEventFields } from '../../shell/slots';
import { clip, words } from '../clip_ops/__fixtures__/timelineClips';
import { makeTestMovie } from '../render/__fixtures__/testMedia';
import {
  AGENT_EXPORT_BUSY,
  AGENT_EXPORT_FOLDER_MISSING,
  AGENT_EXPORT_NO_FOLDER,
  AGENT_EXPORT_NONE_RUNNING,
  AGENT_EXPORT_TAKEN_OVER,
  agentCancelExport,
  agentExportStatus,
  startAgentExport,
  type AgentExportStart,
} from './agentExport';
import { exportSession, showProjectExports } from './exportSession';
import type { ExportProgress } from './exportSteps';
import type { PictureDrawer } from './exportPictures';
import { runExport, type ExportEnvironment, type ExportJob, type ExportResult } from './exportPipeline';
import { MediaJobScheduler } from '../../media/scheduler';

let forms: FfmpegForms;
let node: NodeCore;
let media: string;
let out: string;

// The talk is made once for the file and copied into each test's own media folder: a second of
// encoding for each of a few dozen tests is most of this file's time on a small machine.
let talk: string;

beforeAll(async () => {
  forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
  talk = join(mkdtempSync(join(tmpdir(), 'lq-export-talk-')), 'talk.mp4');
  await makeTestMovie(talk, { seconds: 6, size: '320x180', channels: 2 });
}, REAL_RUN_LIMIT_MS);

afterAll(() => {
  rmSync(join(talk, '..'), { recursive: true, force: true });
});

beforeEach(() => {
  node = installNodeCore();
  localStorage.clear();
  media = join(node.root, 'media');
  out = join(node.root, 'exports');
  mkdirSync(media);
  mkdirSync(out);
  copyFileSync(talk, join(media, 'talk.mp4'));
});

let usage: [string, UsageEventFields][];
beforeEach(() => {
  usage = [];
  serviceSlots.recordUsageEvent = (name, fields) => usage.push([name, fields]);
});

afterEach(() => {
  serviceSlots.recordUsageEvent = undefined;
  node.dispose();
});

function project(raw: Record<string, unknown>): ProjectDocument {
  const info = { duration: 6, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioSampleRate: 48000, audioChannels: 2 };
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: join(media, 'talk.mp4'), proxyPath: join(media, 'talk.mp4'), info }],
    clips: [clip('c1', 0, 6, {}, 's1')],
    ...raw,
    output: { width: 320, height: 180, fps: 30, quality: 'small', ...(raw.output as object) },
  });
}

// Each box drawn once per test folder: the export draws its caption states four at a time, and
// two draws of one box into one file would let a read see the other's ffmpeg half way through it.
const boxes = new Map<string, Promise<Uint8Array>>();

/** An opaque box on a transparent W x H picture, as PNG bytes made by ffmpeg. */
function boxPicture(W: number, H: number, [x, y, w, h]: number[], [r, g, b]: number[]): Promise<Uint8Array> {
  const path = join(node.root, `box-${W}x${H}-${x}-${y}-${w}-${h}-${r}-${g}-${b}.png`);
  let drawn = boxes.get(path);
  if (!drawn) {
    const inside = `between(X,${x},${x + w - 1})*between(Y,${y},${y + h - 1})`;
    const plane = (v: number) => `'${inside}*${v}'`;
    const draw = `color=c=black@0:s=${W}x${H},format=rgba,geq=r=${plane(r!)}:g=${plane(g!)}:b=${plane(b!)}:a=${plane(255)}`;
    drawn = runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', draw, '-frames:v', '1', path]).then(() => readFileSync(path));
    boxes.set(path, drawn);
  }
  return drawn;
}

/**
 * Pictures where the page's canvas would draw them (this test has no canvas): a text is a green box
 * in the frame's middle, a caption state a blue strip of a 40-pixel band at the frame's bottom.
 */
const pictures: PictureDrawer = {
  text: (_style, W, H) => boxPicture(W, H, [W / 2 - 20, H / 2 - 10, 40, 20], [0, 255, 0]),
  caption: (cue, _word, _style, W) => boxPicture(W, 40, cue ? [100, 10, 120, 20] : [0, 0, 0, 0], [0, 0, 255]),
  bandTop: (_style, _W, H) => H - 40,
};

function exportOf(document: ProjectDocument, extra: Partial<ExportJob> = {}, more: Partial<ExportEnvironment> = {}) {
  const controller = new AbortController();
  const reports: ExportProgress[] = [];
  const job: ExportJob = { document, folder: out, fileName: 'Talk', signal: controller.signal, onProgress: (p) => reports.push(p), ...extra };
  const env: ExportEnvironment = { runner: new SidecarFfmpegRunner(), forms, encoders: async () => ['libx264'], removalRetryMs: 10, pictures, ...more };
  return { controller, reports, run: (): Promise<ExportResult> => runExport(job, env) };
}

/** An export that must have ended well; a failed one's own message is the assertion's message. */
function expectDone(result: ExportResult, fields: Record<string, unknown> = {}): void {
  expect(result, result.status === 'failed' ? result.message : undefined).toMatchObject({ status: 'done', ...fields });
}

const leftovers = () => ({
  exports: readdirSync(out).filter((name) => name.includes('lumenquill-part')),
  scratch: existsSync(join(node.cache, 'work')) ? readdirSync(join(node.cache, 'work')) : [],
  recorded: localStorage.getItem('ve_export_part_files'),
});
const nothingLeft = { exports: [], scratch: [], recorded: null };

async function probe(path: string) {
  return JSON.parse(await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,codec_name:stream_tags=language', '-of', 'json', path])) as {
    format: { duration: string };
    streams: { codec_type: string; codec_name: string; tags?: { language?: string } }[];
  };
}

describe('an export that runs to its end', () => {
  it('reports its steps in order up to 100 %, replaces an earlier file only once the new one is whole', async () => {
    writeFileSync(`${out}/Talk.mp4`, 'the earlier export');
    const seenWhileRunning = new Set<string>();
    const { reports, run } = exportOf(project({}), {
      onProgress: (p) => {
        reports.push(p);
        if (p.stage !== 'done') seenWhileRunning.add(readFileSync(`${out}/Talk.mp4`, 'utf8'));
      },
    });
    const result = await run();
    expectDone(result, { outputPath: `${out}/Talk.mp4`, replacedExisting: true, totalDuration: 6 });
    expect([...seenWhileRunning]).toEqual(['the earlier export']);
    const fractions = reports.map((r) => r.fraction);
    expect(fractions).toEqual([...fractions].sort((a, b) => a - b));
    expect(reports.slice(0, 2).map((r) => r.exportMessage)).toEqual(['@export:waiting', '@export:preparingExport']);
    expect(reports.some((r) => r.exportMessage === '@export:rendering' && r.fraction > 0 && r.fraction < 1)).toBe(true);
    expect(reports.at(-1)).toMatchObject({ stage: 'done', fraction: 1, processedSec: 6 });
    const probed = await probe(`${out}/Talk.mp4`);
    expect(Number(probed.format.duration)).toBeCloseTo(6, 0);
    expect(probed.streams.map((s) => s.codec_name).sort()).toEqual(['aac', 'h264']);
    expect(leftovers()).toEqual(nothingLeft);
    expect((result as { bytes: number }).bytes).toBe(readFileSync(`${out}/Talk.mp4`).length);
    expect(usage.map(([name, fields]) => [name, fields.item])).toEqual([['export_start', 'sequence'], ['export_done', 'sequence']]);
  }, REAL_RUN_LIMIT_MS);

  it('waits for the media jobs under way before it starts, and lets the queue go at its end', async () => {
    const jobs = new MediaJobScheduler(4);
    let finishJob!: () => void;
    const running = jobs.runScheduled(undefined, () => new Promise<void>((resolve) => (finishJob = resolve)), { priority: 'background' });
    const { reports, run } = exportOf(project({}), {}, { jobs });
    const exporting = run();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(reports.map((r) => r.exportMessage)).toEqual(['@export:waiting']);
    expect(node.spawned).toEqual([]);
    finishJob();
    await running;
    expectDone(await exporting);
    expect(await jobs.runScheduled(undefined, async () => 'after', { priority: 'background' })).toBe('after');
  }, REAL_RUN_LIMIT_MS);

  it('evens the sound out to the streaming loudness and adds a subtitle track of the captions', async () => {
    const document = project({
      clips: [clip('c1', 0, 6, { transcript: { ...words('s1', 0, 5), languages: ['en-US'] } }, 's1')],
      captions: { enabled: true },
      output: { loudness: 'streaming', subtitleTrack: true },
    });
    const { reports, run } = exportOf(document);
    expectDone(await run());
    const codes = reports.map((r) => r.exportMessage);
    expect(codes.indexOf('@export:measuringLoudness')).toBeGreaterThan(codes.indexOf('@export:rendering'));
    expect(codes.indexOf('@export:normalizingLoudness')).toBeGreaterThan(codes.indexOf('@export:measuringLoudness'));
    const path = `${out}/Talk.mp4`;
    const probed = await probe(path);
    const subtitle = probed.streams.find((s) => s.codec_type === 'subtitle');
    expect(subtitle).toMatchObject({ codec_name: 'mov_text', tags: { language: 'eng' } });
    const meter = await runProgram('ffmpeg', ['-hide_banner', '-nostats', '-i', path, '-map', '0:a:0', '-af', 'ebur128', '-f', 'null', '-']);
    const integrated = /I:\s+(-?[\d.]+) LUFS\s*\n\s*Threshold/.exec(meter.stderr.slice(meter.stderr.lastIndexOf('Summary:')));
    expect(Number(integrated?.[1])).toBeCloseTo(-14, 0);
    const cues = await runTool('ffmpeg', ['-v', 'error', '-i', path, '-map', '0:s:0', '-f', 'webvtt', '-']);
    expect(cues).toContain('w0');
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);
});

const isColour = (rgb: number[], want: number[]) => rgb.every((v, i) => Math.abs(v - want[i]!) < 24);

describe('pictures the page draws', () => {
  it('overlays a text clip inside its window and the caption states in their band', async () => {
    const document = project({
      clips: [clip('c1', 0, 6, { transcript: words('s1', 0, 5) }, 's1')],
      captions: { enabled: true },
      liftedClips: [
        {
          id: 't1', sourceId: 'text', in: 3600, out: 3602, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 1, videoTrack: 2,
          text: { content: 'Title', fontSize: 96 },
        },
      ],
    });
    const { reports, run } = exportOf(document);
    expectDone(await run(), { totalDuration: 6 });
    expect(reports.some((r) => r.exportMessage.startsWith('@export:preparingCaptions:'))).toBe(true);
    const path = `${out}/Talk.mp4`;
    const source = join(media, 'talk.mp4');
    expect(isColour(await framePixel(path, 2, 160, 90), [0, 255, 0])).toBe(true);
    // After its window the footage shows again.
    expect(isColour(await framePixel(path, 4, 160, 90), await framePixel(source, 4, 160, 90))).toBe(true);
    // The first cue starts with the first word at 0 s; the band's strip sits 140 px down.
    expect(isColour(await framePixel(path, 0.5, 160, 160), [0, 0, 255])).toBe(true);
    expect(isColour(await framePixel(path, 0.5, 20, 160), await framePixel(source, 0.5, 20, 160))).toBe(true);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);
});

describe('a storyline rendered in slices', () => {
  it('runs its slices side by side on a machine with the processors for it, and joins them in order', async () => {
    // Twelve logical processors leave nine threads: two picture processes of four threads each.
    const processors = Object.getOwnPropertyDescriptor(Navigator.prototype, 'hardwareConcurrency')!;
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { configurable: true, get: () => 12 });
    try {
      // 120 tenths of a second from apart places of the footage: they join into no longer piece.
      const clips = Array.from({ length: 120 }, (_, i) => clip(`c${i}`, (i % 25) * 0.2, (i % 25) * 0.2 + 0.1, {}, 's1'));
      const runner = new SidecarFfmpegRunner();
      let inFlight = 0;
      let most = 0;
      const counting: FfmpegRunner = {
        run: async (args, options) => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          try {
            return await runner.run(args, options);
          } finally {
            inFlight -= 1;
          }
        },
        probe: (args, signal) => runner.probe(args, signal),
        tempPath: (name) => runner.tempPath(name),
        ensureWorkDir: () => runner.ensureWorkDir(),
        readFile: (path) => runner.readFile(path),
        writeFile: (path, data) => runner.writeFile(path, data),
        writeTextFile: (path, text) => runner.writeTextFile(path, text),
        removeFile: (path) => runner.removeFile(path),
      };
      const { reports, run } = exportOf(project({ clips }), {}, { runner: counting });
      expectDone(await run());
      expect(most).toBe(2);
      const codes = reports.map((r) => r.exportMessage);
      expect(codes.filter((c) => c?.startsWith('@export:parts:'))).toEqual(['@export:parts:0:2:libx264:2', '@export:parts:1:2:libx264:2', '@export:parts:2:2:libx264:2']);
      expect(Number((await probe(`${out}/Talk.mp4`)).format.duration)).toBeCloseTo(12, 0);
      expect(leftovers()).toEqual(nothingLeft);
    } finally {
      Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', processors);
    }
  }, REAL_RUN_LIMIT_MS);

  it('draws the tracks\' texts over the joined slices in a pass of its own and removes the slices', async () => {
    // 97 clips of a tenth of a second: more than one slice holds.
    const clips = Array.from({ length: 97 }, (_, i) => clip(`c${i}`, (i % 50) * 0.1, (i % 50) * 0.1 + 0.1, {}, 's1'));
    const text = {
      id: 't1', sourceId: 'text', in: 3600, out: 3603, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 6, videoTrack: 1,
      text: { content: 'Late title', fontSize: 96 },
    };
    const { reports, run } = exportOf(project({ clips, liftedClips: [text] }));
    expectDone(await run());
    const codes = reports.map((r) => r.exportMessage);
    expect(codes.indexOf('@export:drawingVideoTracks')).toBeGreaterThan(codes.indexOf('@export:concatenating'));
    expect(usage[0]).toEqual(['export_start', { item: 'batched', detail: 'libx264' }]);
    const path = `${out}/Talk.mp4`;
    expect(isColour(await framePixel(path, 7.5, 160, 90), [0, 255, 0])).toBe(true);
    expect(isColour(await framePixel(path, 3, 160, 90), [0, 255, 0])).toBe(isColour(await framePixel(join(media, 'talk.mp4'), 3, 160, 90), [0, 255, 0]));
    expect(Number((await probe(path)).format.duration)).toBeCloseTo(9.7, 0);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);
});

describe('sound apart from the storyline', () => {
  /** A 3 s tone without picture, in each test's media folder. */
  let voice: { id: string; sourcePath: string; proxyPath: string; info: Record<string, unknown> };
  beforeEach(async () => {
    const path = join(media, 'voice.m4a');
    voice = { id: 'v1', sourcePath: path, proxyPath: path, info: { duration: 3, hasVideo: false, hasAudio: true, audioCodec: 'aac', audioChannels: 1, audioSampleRate: 44100 } };
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=f=1000:d=3', '-ac', '1', '-c:a', 'aac', path]);
  }, REAL_RUN_LIMIT_MS);

  /** The mean level in dB of the export's sound between two seconds. */
  async function level(path: string, from: number, to: number): Promise<number> {
    const run = await runProgram('ffmpeg', ['-hide_banner', '-nostats', '-i', path, '-map', '0:a:0', '-af', `atrim=start=${from}:end=${to},volumedetect`, '-f', 'null', '-']);
    return Number(/mean_volume: (-?[\d.]+) dB/.exec(run.stderr)?.[1] ?? '-inf');
  }

  it('mixes sound clips on two audio tracks into the one sound stream at their places', async () => {
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo', '-f', 'lavfi', '-i', 'color=c=black:s=320x180:r=30', '-t', '6', '-c:v', 'libx264', '-c:a', 'aac', join(media, 'quiet.mp4')]);
    const quiet = { id: 'q1', sourcePath: join(media, 'quiet.mp4'), proxyPath: join(media, 'quiet.mp4'), info: { duration: 6, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' } };
    const sound = (id: string, start: number, track: number) => ({ ...clip(id, 0, 1, {}, 'v1'), connectStartSec: start, videoTrack: 1, videoEnabled: false, audioTrack: track });
    const document = project({ sources: [quiet, voice], clips: [clip('c1', 0, 6, {}, 'q1')], liftedClips: [sound('a1', 2.5, 1), sound('a2', 4.5, 2)] });
    const { reports, run } = exportOf(document);
    expectDone(await run(), { totalDuration: 6 });
    expect(reports.map((r) => r.exportMessage)).toContain('@export:mixingAudio');
    const path = `${out}/Talk.mp4`;
    expect((await probe(path)).streams.map((s) => s.codec_type).sort()).toEqual(['audio', 'video']);
    // Silence before each clip's place, its tone inside it: the first one starts 2.5 s in.
    expect(await level(path, 1.4, 2.4)).toBeLessThan(-60);
    expect(await level(path, 2.6, 3.4)).toBeGreaterThan(-30);
    expect(await level(path, 3.6, 4.4)).toBeLessThan(-60);
    expect(await level(path, 4.6, 5.4)).toBeGreaterThan(-30);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);

  it("turns a group's storyline sound and its separated members' sound down by the group's volume", async () => {
    const quarter = { linkGroupId: 'g1', groupLook: { volume: 25 } };
    const sound = (id: string, start: number, extra = {}) => ({ ...clip(id, 0, 0.8, extra, 'v1'), connectStartSec: start, videoTrack: 1, videoEnabled: false, audioTrack: 1 });
    const document = project({
      sources: [project({}).sources[0], voice],
      clips: [clip('c1', 0, 2, quarter, 's1'), clip('c2', 2, 4, {}, 's1')],
      liftedClips: [sound('a1', 4.1, { linkGroupId: 'g2', groupLook: { volume: 25 } }), sound('a2', 5.1)],
    });
    const { run } = exportOf(document);
    expectDone(await run());
    const path = `${out}/Talk.mp4`;
    // A quarter of the level is 12 dB down.
    expect((await level(path, 2.2, 3.8)) - (await level(path, 0.2, 1.8))).toBeCloseTo(12, 0);
    expect((await level(path, 5.2, 5.8)) - (await level(path, 4.2, 4.8))).toBeCloseTo(12, 0);
  }, REAL_RUN_LIMIT_MS);
});

describe('an export that does not finish', () => {
  const existing = 'the earlier export';

  it('cancelled while rendering: ffmpeg is gone, no partial file, the earlier file untouched', async () => {
    writeFileSync(`${out}/Talk.mp4`, existing);
    // A picture large and slow enough to be stopped halfway.
    const document = project({ output: { width: 1920, height: 1080, quality: 'high' } });
    const { controller, reports, run } = exportOf(document, {
      onProgress: (p) => {
        reports.push(p);
        if (p.exportMessage === '@export:rendering' && p.fraction > 0) controller.abort();
      },
    });
    const result = await run();
    expect(result).toEqual({ status: 'cancelled' });
    expect(usage.map(([name]) => name)).toEqual(['export_start', 'export_cancelled']);
    expect(node.spawned.filter((pid) => node.alive(pid))).toEqual([]);
    expect(readFileSync(`${out}/Talk.mp4`, 'utf8')).toBe(existing);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);

  it('a killed ffmpeg fails with a sentence and leaves nothing at the target', async () => {
    const document = project({ output: { width: 1920, height: 1080, quality: 'high' } });
    const { reports, run } = exportOf(document, {
      onProgress: (p) => {
        reports.push(p);
        if (p.exportMessage === '@export:rendering' && p.fraction > 0) process.kill(-node.spawned.at(-1)!, 'SIGKILL');
      },
    });
    const result = await run();
    expect(result.status).toBe('failed');
    expect((result as { message: string }).message).toBe(
      'ffmpeg was stopped by signal 9 before it finished (another program or the system ended it). Try again.',
    );
    expect(usage.slice(1)).toEqual([['export_failed', { item: 'sequence' }], ['operation_failure', { item: 'export:sequence' }]]);
    expect(existsSync(`${out}/Talk.mp4`)).toBe(false);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);

  it('a full disk fails with the sentence that says so and leaves nothing in the folder', async (context) => {
    // A folder on a small memory disk of its own; only root may mount one.
    const full = join(node.root, 'full');
    mkdirSync(full);
    if ((await runProgram('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', full])).code !== 0) context.skip();
    try {
      const result = await exportOf(project({ output: { width: 1920, height: 1080, quality: 'high' } }), { folder: full }).run();
      expect(result.status).toBe('failed');
      expect(result).toEqual({ status: 'failed', message: 'There is not enough free space to finish the export. Free up some space or choose another folder, then export again.' });
      expect(readdirSync(full)).toEqual([]);
      expect(leftovers()).toEqual(nothingLeft);
    } finally {
      await runProgram('umount', [full]);
    }
  }, REAL_RUN_LIMIT_MS);

  it('a target that cannot be replaced keeps the finished part file and names it', async () => {
    // A folder takes the target's place while the export renders, after the checks found it free.
    const { reports, run } = exportOf(project({}), {
      onProgress: (p) => {
        reports.push(p);
        if (p.exportMessage === '@export:rendering') mkdirSync(`${out}/Talk.mp4/inside`, { recursive: true });
      },
    });
    const result = await run();
    expect(result.status).toBe('failed');
    const [part] = readdirSync(out).filter((name) => name.includes('.lumenquill-part.'));
    expect(part).toMatch(/^Talk\.[0-9a-f-]{36}\.lumenquill-part\.mp4$/);
    expect((result as { message: string }).message).toContain(`The new file was saved as ${out}/${part}.`);
    expect(localStorage.getItem('ve_export_part_files')).toBeNull();
  }, REAL_RUN_LIMIT_MS);

  it.each([
    ['the source itself', () => ({ folder: media, fileName: 'talk' }), () => 'Choose an export path different from the source media.'],
    [
      'the enhanced speech a clip plays',
      (): Partial<ExportJob> => ({ document: project({ clips: [clip('c1', 0, 6, { audioEnhancement: { version: 1, path: `${out}/Talk.mp4` } }, 's1')] }) }),
      (): string => 'Choose an export path different from the source media.',
    ],
    ['no folder', () => ({ folder: '' }), () => 'Choose a folder to save the export to.'],
    ['no name', () => ({ fileName: '  ' }), () => 'Give the export a file name.'],
    ['a folder that does not exist', () => ({ folder: `${out}/gone` }), () => `The folder ${out}/gone does not exist. Choose another folder, then export again.`],
    ['a folder under a file', () => ({ folder: `${out}/plain.txt/sub` }), () => `The folder ${out}/plain.txt/sub does not exist. Choose another folder, then export again.`],
    ['a file where the folder should be', () => ({ folder: `${out}/plain.txt` }), () => `${out}/plain.txt is a file, not a folder. Choose a folder to save the export to, then export again.`],
    ['a target that is a folder', () => ({ fileName: 'Taken' }), () => `${out}/Taken.mp4 is a folder. Give the export another file name, then export again.`],
  ])('refuses %s before anything runs', async (_, job, message) => {
    writeFileSync(`${out}/plain.txt`, 'in the way');
    mkdirSync(`${out}/Taken.mp4`, { recursive: true });
    const result = await exportOf(project({}), job()).run();
    expect(result).toEqual({ status: 'failed', message: message() });
    expect(node.spawned).toEqual([]);
    expect(leftovers()).toEqual(nothingLeft);
  });

  it('refuses a read-only folder before anything runs, with the reason', async (context) => {
    // A read-only memory disk; only root may mount one (and root writes past a folder's mode bits).
    const locked = join(node.root, 'locked');
    mkdirSync(locked);
    if ((await runProgram('mount', ['-t', 'tmpfs', '-o', 'ro,size=64k', 'tmpfs', locked])).code !== 0) context.skip();
    try {
      const result = await exportOf(project({}), { folder: locked }).run();
      expect(result).toMatchObject({ status: 'failed', message: expect.stringMatching(/^The export cannot be saved in .*locked \(it is on a read-only disk\)\. Choose a folder you can save to, then export again\.$/) });
      expect(node.spawned).toEqual([]);
      expect(readdirSync(locked)).toEqual([]);
    } finally {
      await runProgram('umount', [locked]);
    }
  });
});

describe('a source that changed or went away after the project read it', () => {
  const talkPath = () => join(media, 'talk.mp4');
  /** Three clips over the whole talk, with the size the project read of its file. */
  const threeClips = () => {
    const document = project({ clips: [clip('c1', 0, 2, {}, 's1'), clip('c2', 2, 4, {}, 's1'), clip('c3', 4, 6, {}, 's1')] });
    document.sources[0]!.info.sizeBytes = statSync(talkPath()).size;
    return document;
  };
  /** Puts `movie` in the talk's place as a copy does: written beside it, then renamed over it. */
  const replaceTalk = async (movie: Parameters<typeof makeTestMovie>[1]) => {
    const next = join(media, 'next.mp4');
    await makeTestMovie(next, movie);
    expect(statSync(next).size).not.toBe(statSync(talkPath()).size);
    renameSync(next, talkPath());
  };

  it('refuses a file replaced by a shorter one, naming it and both lengths, before anything renders', async () => {
    const document = threeClips();
    await replaceTalk({ seconds: 2, size: '320x180', channels: 2 });
    const result = await exportOf(document).run();
    expect(result).toEqual({
      status: 'failed',
      message: `${talkPath()} has changed since the project read it: it now lasts 2.0s, not 6.0s, so the clips cut from it would come out wrong or missing. Put the original file back there, then export again.`,
    });
    // Only the probe of the changed file ran.
    expect(node.spawned).toHaveLength(1);
    expect(existsSync(`${out}/Talk.mp4`)).toBe(false);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);

  it('refuses a file that is no longer at its path with the words the editor uses for it, before anything runs', async () => {
    const document = threeClips();
    renameSync(talkPath(), join(node.root, 'moved.mp4'));
    const result = await exportOf(document).run();
    expect(result).toEqual({
      status: 'failed',
      message: `The video this project was built from is no longer at ${talkPath()}. Your transcript and cuts are safe — locate the file in the Media panel to preview or render.`,
    });
    expect(node.spawned).toEqual([]);
    expect(leftovers()).toEqual(nothingLeft);
  });

  it('names a missing file other than the one the project was built from by its own name', async () => {
    const document = threeClips();
    const second = join(media, 'second.mp4');
    await makeTestMovie(second, { seconds: 2, size: '320x180', channels: 2 });
    document.sources.push({ ...document.sources[0]!, id: 's2', sourcePath: second, proxyPath: second });
    document.clips.push(clip('c4', 0, 2, {}, 's2'));
    renameSync(second, join(node.root, 'second-moved.mp4'));
    const result = await exportOf(document).run();
    expect(result).toEqual({
      status: 'failed',
      message: `second.mp4, which clips on the timeline use, is no longer at ${second}. Your transcript and cuts are safe — locate the file in the Media panel, then export again.`,
    });
    expect(node.spawned).toEqual([]);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);

  it('exports a file written again at the same length', async () => {
    const document = threeClips();
    await replaceTalk({ seconds: 6, size: '320x180', channels: 2, pattern: 'testsrc' });
    const result = await exportOf(document).run();
    expectDone(result);
    expect(Number((await probe(`${out}/Talk.mp4`)).format.duration)).toBeCloseTo(6, 1);
  }, REAL_RUN_LIMIT_MS);
});

describe('HDR footage', () => {
  it.each([
    ['tagged when it was imported', { colorTransfer: 'smpte2084', colorPrimaries: 'bt2020', colorSpace: 'bt2020nc' }],
    ['whose colour was never read, from its file', {}],
  ])('is tone-mapped into a BT.709 file: footage %s', async (_name, tags) => {
    // Mid grey coded in PQ: drawn as BT.709 without tone mapping it would stay at 128.
    const pq = join(media, 'pq.mp4');
    await runTool('ffmpeg', [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x808080:s=320x180:r=30:d=1', '-f', 'lavfi', '-i', 'sine=d=1', '-shortest',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-color_trc', 'smpte2084', '-color_primaries', 'bt2020', '-colorspace', 'bt2020nc', '-c:a', 'aac', pq,
    ]);
    const base = project({});
    const document = {
      ...base,
      sources: [{ ...base.sources[0]!, sourcePath: pq, proxyPath: pq, info: { ...base.sources[0]!.info, duration: 1, ...tags } }],
      clips: [clip('c1', 0, 1, {}, 's1')],
    };
    expectDone(await exportOf(document).run());
    const [r, g, b] = await framePixel(`${out}/Talk.mp4`, 0.5, 160, 90);
    expect(Math.min(r!, g!, b!)).toBeGreaterThan(145);
    const tagsOut = JSON.parse(await runTool('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=color_transfer,color_primaries,color_space', '-of', 'json', `${out}/Talk.mp4`]));
    expect(tagsOut.streams[0]).toEqual({ color_space: 'bt709', color_transfer: 'bt709', color_primaries: 'bt709' });
  }, REAL_RUN_LIMIT_MS);
});

describe('a maximum file size', () => {
  it('refuses a size that cannot hold the picture before anything runs, naming the least size that can', async () => {
    const result = await exportOf(project({ output: { exportPreset: 'size', exportTargetMb: 0.05 } })).run();
    expect(result).toEqual({ status: 'failed', message: '0.05 MB is too small for this much video. Try at least 1 MB.' });
    expect(node.spawned).toEqual([]);
    expect(leftovers()).toEqual(nothingLeft);
  });

  it('an export that comes out over its size is made again with less room and lands under it; the earlier file waits for the one that fits', async () => {
    // Noise is what a bitrate target misses most: the encoder overshoots a 2 s clip of it by a tenth to a half, more the more threads it runs.
    const noise = join(media, 'noise.mp4');
    await runTool('ffmpeg', [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', "nullsrc=s=320x180:r=30:d=2,geq=lum='random(1)*255':cb=128:cr=128", '-f', 'lavfi', '-i', 'sine=d=2',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-qp', '10', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', noise,
    ]);
    writeFileSync(`${out}/Talk.mp4`, 'the earlier export');
    const base = project({});
    const document = {
      ...base,
      sources: [{ ...base.sources[0]!, sourcePath: noise, proxyPath: noise, info: { ...base.sources[0]!.info, duration: 2 } }],
      clips: [clip('c1', 0, 2, {}, 's1')],
      output: { ...base.output, exportPreset: 'size', exportTargetMb: 0.2 },
    };
    const seen: string[] = [];
    const { reports, run } = exportOf(document, {
      onProgress: (p) => {
        reports.push(p);
        if (p.stage !== 'done') seen.push(readFileSync(`${out}/Talk.mp4`, 'utf8'));
      },
    });
    const result = await run();
    expectDone(result);
    expect((result as { bytes: number }).bytes).toBeLessThanOrEqual(200_000);
    const attempts = reports.filter((r) => r.exportMessage === '@export:preparingExport').length;
    expect(attempts).toBeGreaterThan(1);
    expect(new Set(seen)).toEqual(new Set(['the earlier export']));
    expect(usage.filter(([name]) => name === 'export_start')).toHaveLength(1);
    expect(leftovers()).toEqual(nothingLeft);
  }, REAL_RUN_LIMIT_MS);
});

describe("an assistant's export commands", () => {
  let applied: ProjectDocument['output'][] = [];
  let leaveProject = () => {};
  beforeEach(() => {
    applied = [];
    leaveProject = showProjectExports('talk');
  });
  afterEach(() => leaveProject());
  const start = (document: ProjectDocument, extra: Partial<AgentExportStart> = {}) =>
    startAgentExport({ document, overwrite: false, paused: false, editorBusy: false, projectName: 'Talk', applyOutput: (output) => applied.push(output), ...extra });

  it.each([
    ['no folder', () => ({}), {}, AGENT_EXPORT_NO_FOLDER],
    ['a folder that is not there', () => ({ saveFolder: `${out}/gone` }), {}, AGENT_EXPORT_FOLDER_MISSING],
    ['a file for a folder', () => (writeFileSync(`${out}/notes.txt`, 'x'), { saveFolder: `${out}/notes.txt` }), {}, AGENT_EXPORT_FOLDER_MISSING],
    ['the user took over', () => ({ saveFolder: out }), { paused: true }, AGENT_EXPORT_TAKEN_OVER],
    ['the editor busy', () => ({ saveFolder: out }), { editorBusy: true }, AGENT_EXPORT_BUSY],
  ])('refuses with %s', async (_, output, extra, message) => {
    expect(await start(project({ output: output() }), extra)).toEqual({ ok: false, message });
    expect(agentExportStatus().data).toEqual({ status: 'idle' });
    expect(applied).toEqual([]);
  });

  it('refuses to replace a file unless told to, then exports, follows and finishes', async () => {
    writeFileSync(`${out}/Talk.mp4`, 'older');
    const document = project({ output: { saveFolder: out } });
    expect(await start(document)).toEqual({ ok: false, message: `${out}/Talk.mp4 already exists. Pass overwrite: true to replace it, or choose another fileName.` });
    expect(applied).toEqual([]);
    const at = Date.now();
    expect(await start(document, { overwrite: true })).toEqual({
      ok: true,
      message: `Export started: ${out}/Talk.mp4. Follow it with export_status.`,
      data: { outputPath: `${out}/Talk.mp4` },
    });
    // The merged settings become the project's own once the export is under way.
    expect(applied).toEqual([document.output]);
    expect(agentExportStatus(at).data).toEqual({ status: 'starting', outputPath: `${out}/Talk.mp4` });
    const statuses = new Set<string>();
    // Asked as if past the start's grace: a short export can end before its first progress comes,
    // so read at the real time it could go from "starting" straight to "done".
    for (;;) {
      const data = agentExportStatus(Date.now() + 60_000).data!;
      statuses.add(data.status as string);
      if (data.status !== 'starting' && data.status !== 'rendering') break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expect(agentExportStatus().data).toMatchObject({ status: 'done', outputPath: `${out}/Talk.mp4`, durationSec: 6, replacedExisting: true });
    expect(statuses.has('rendering')).toBe(true);
    expect(readFileSync(`${out}/Talk.mp4`).length).toBeGreaterThan(1000);
    expect(agentCancelExport()).toEqual({ ok: false, message: AGENT_EXPORT_NONE_RUNNING });

    // The export is Talk's: another project opened after it has none, and its dialog is closed.
    leaveProject();
    expect(exportSession.get().dialogOpen).toBe(false);
    leaveProject = showProjectExports('other');
    expect(agentExportStatus().data).toEqual({ status: 'idle' });
    leaveProject();
    leaveProject = showProjectExports('talk');
    expect(agentExportStatus().data).toMatchObject({ status: 'done', outputPath: `${out}/Talk.mp4` });
  }, REAL_RUN_LIMIT_MS);
});
