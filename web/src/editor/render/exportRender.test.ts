// The export commands of small projects really run: each fixture renders with the installed ffmpeg
// to an MP4 whose length, streams and colour tags ffprobe reads back, and whose frames show what the
// fixture says at its points.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { adaptArguments, formsOfVersion, type FfmpegForms } from '../../media/ffmpegForms';
import { framePixel, REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { buildExportCommand } from './exportCommand';
import { exportProjects, MEDIA } from './__fixtures__/exportProjects';
import { makeTestMovie } from './__fixtures__/testMedia';

let dir: string;
let forms: FfmpegForms;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lq-export-'));
  forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
  const { wide, square, still, phone } = MEDIA;
  const half = phone.width / 2;
  await Promise.all([
    makeTestMovie(join(dir, wide.file), { seconds: wide.duration, size: `${wide.width}x${wide.height}`, sampleRate: wide.sampleRate, channels: wide.channels }),
    makeTestMovie(join(dir, square.file), { seconds: square.duration, size: `${square.width}x${square.height}`, rate: 25, pattern: 'testsrc', tone: 660, sampleRate: square.sampleRate, channels: square.channels }),
    runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=orange:s=${still.width}x${still.height}`, '-frames:v', '1', join(dir, still.file)]),
    // The rotation goes in on a copy: an encoding ffmpeg 5.1 drops it.
    runTool('ffmpeg', [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=white:s=${half}x${phone.height}:d=${phone.duration},pad=${phone.width}:${phone.height}:0:0:color=gray`,
      '-f', 'lavfi', '-i', `sine=r=48000:d=${phone.duration}`, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', join(dir, 'stored.mp4'),
    ]).then(() => runTool('ffmpeg', ['-v', 'error', '-y', '-i', join(dir, 'stored.mp4'), '-c', 'copy', '-metadata:s:v', `rotate=${phone.rotation}`, join(dir, phone.file)])),
  ]);
}, REAL_RUN_LIMIT_MS);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

interface Probed {
  format: { duration: string };
  streams: { codec_type: string; color_primaries?: string; color_transfer?: string; color_space?: string }[];
}

const near = (rgb: number[], want: readonly number[]) => rgb.length === 3 && rgb.every((v, i) => Math.abs(v - want[i]) < 24);

describe('export of the fixture projects', () => {
  it.each(Object.keys(exportProjects('/media')))('%s renders with its length, streams and BT.709 tags', async (name) => {
    const { document, duration, pixels = [] } = exportProjects(dir)[name];
    const output = join(dir, `${name.replace(/ /g, '-')}.mp4`);
    const built = buildExportCommand(document, { outputPath: output, tempDir: dir, availableEncoders: ['libx264'] });
    expect(built.plan.strategy).toBe('filter');
    const [command] = built.plan.commands;
    for (const file of command.files) writeFileSync(file.path, file.text);
    const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
    expect(run.code, run.stderr.split('\n').slice(-15).join('\n')).toBe(0);
    expect(built.duration).toBeCloseTo(duration, 6);
    const probed = JSON.parse(
      await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,color_primaries,color_transfer,color_space', '-of', 'json', output]),
    ) as Probed;
    expect(Number(probed.format.duration)).toBeGreaterThan(duration - 0.05);
    expect(Number(probed.format.duration)).toBeLessThan(duration + 0.1);
    expect(probed.streams.map((s) => s.codec_type).sort()).toEqual(['audio', 'video']);
    const picture = probed.streams.find((s) => s.codec_type === 'video')!;
    expect([picture.color_primaries, picture.color_transfer, picture.color_space]).toEqual(['bt709', 'bt709', 'bt709']);
    for (const check of pixels) {
      const rgb = await framePixel(output, check.at, check.x, check.y);
      expect(near(rgb, check.rgb), `${check.what}: ${rgb.join(' ')}`).toBe(true);
    }
  }, REAL_RUN_LIMIT_MS);
});
