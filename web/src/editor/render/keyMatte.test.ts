// Colour keys: the refinement steps as text, and the key graphs run by ffmpeg on a green picture
// with a red box, whose alpha must be gone around the box and kept on it.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { adaptArguments, formsOfVersion } from '../../media/ffmpegForms';
import { normalizeChromaKey, type ChromaKey } from '../../project/model/clipLook';
import { normalizeDocument } from '../../project/model/document';
import { framePixel, REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { GREEN_PRESET } from '../green_screen/chromaEstimate';
import { buildExportCommand } from './exportCommand';
import { blurWeights, chromaSpaceColour, colorKeyFilter, keyMatteGraph, refineMatte } from './keyMatte';

const key = (value: Record<string, unknown>): ChromaKey => normalizeChromaKey({ enabled: true, ...value })!;

describe('key filters and refinement', () => {
  it('keys a colour with its despill, and nothing when off', () => {
    expect(colorKeyFilter(key({ range: 20, softness: 10, spill: 30 }))).toBe(
      'format=rgba,colorkey=color=0x00ff00:similarity=0.2:blend=0.1,despill=type=green:mix=0.5:green=-0.3:blue=0',
    );
    expect(colorKeyFilter(key({ target: 'custom', color: '#ff00ff', range: 0, spill: 50, model: 'chroma', softness: 50 }))).toBe(
      'format=rgba,colorkey=color=0xff00ff:similarity=0.00001:blend=0.01',
    );
    expect(colorKeyFilter(key({ enabled: false }))).toBe('');
  });

  it('feathers 1.5 with five weights 5, 10, 10, 10, 5 in each direction', () => {
    expect(blurWeights(1.5)).toEqual([5, 10, 10, 10, 5]);
    const { chains } = refineMatte('[m]', key({ feather: 1.5 }), 'k');
    expect(chains).toEqual([
      "[m]pad=iw+4:ih+0:2:0,fillborders=left=2:right=2:top=0:bottom=0:mode=smear,convolution=0m='5 10 10 10 5':0rdiv=0.025:0mode=row,crop=iw-4:ih-0:2:0[ckrefk_0]",
      "[ckrefk_0]pad=iw+0:ih+4:0:2,fillborders=left=0:right=0:top=2:bottom=2:mode=smear,convolution=0m='5 10 10 10 5':0rdiv=0.025:0mode=column,crop=iw-0:ih-4:0:2[ckrefk_1]",
    ]);
  });

  it('shifts an edge by -1.5 as one erosion and half of a second, in each direction', () => {
    const { chains, label } = refineMatte('[m]', key({ edgeShift: -1.5, cleanBackground: 20 }), 'k');
    expect(chains[0]).toBe("[m]lut=y='clip((val/255-0.098)/0.902,0,1)*255'[ckrefk_0]");
    expect(chains.filter((c) => c.includes('erosion=coordinates=24'))).toHaveLength(2);
    expect(chains.filter((c) => c.includes('erosion=coordinates=66'))).toHaveLength(2);
    expect(chains.filter((c) => c.includes("blend=all_expr='A*0.5+B*0.5'"))).toHaveLength(2);
    expect(label).toBe('[ckrefk_10]');
  });

  it('puts key colours in the chroma-difference space', () => {
    expect(chromaSpaceColour('#00ff00')).toBe('1d0c12');
    expect(chromaSpaceColour('#000000')).toBe('808000');
  });
});

async function alphaAfter(graph: { chains: string[]; head: string }): Promise<number[]> {
  const chains = [...graph.chains, `${graph.head}alphaextract,format=gray[out]`].join(';');
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', 'color=c=0x10e020:s=64x36:d=0.1,drawbox=x=16:y=8:w=32:h=20:color=red:t=fill,format=rgba',
    '-filter_complex', `[0:v]null[in];${chains}`, '-map', '[out]', '-frames:v', '1', '-f', 'rawvideo', '-',
  ]);
  expect(run.code, run.stderr).toBe(0);
  const pixel = (x: number, y: number) => run.stdout[y * 64 + x];
  return [pixel(2, 2), pixel(60, 30), pixel(32, 18)];
}

describe('key graphs run in ffmpeg', () => {
  it.each([
    ['the classic key', key({ range: 30, softness: 5, spill: 40 })],
    ['the classic key refined', key({ range: 30, softness: 5, feather: 1.5, edgeShift: -1.5, restoreSubject: 10 })],
    ['the chroma model with samples', key({ model: 'chroma', range: 8, softness: 5, samples: ['#10e020', '#20d030'], spill: 20 })],
  ])('%s keys the green out and keeps the box', async (_name, value) => {
    const [corner, otherCorner, box] = await alphaAfter(keyMatteGraph('[in]', value, 'k'));
    expect(corner).toBeLessThan(20);
    expect(otherCorner).toBeLessThan(20);
    expect(box).toBeGreaterThan(235);
  }, REAL_RUN_LIMIT_MS);
});

describe('a keyed still picture in an export', () => {
  it('keys the green field of a still away to the black below and keeps its box', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'lq-keyed-still-'));
    try {
      const still = join(dir, 'still.png');
      await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x20b048:s=320x180,drawbox=x=100:y=40:w=120:h=100:color=0xe02020:t=fill', '-frames:v', '1', still]);
      const document = normalizeDocument({
        sources: [{ id: 's1', sourcePath: still, proxyPath: still, info: { duration: 5, hasVideo: true, hasAudio: false, width: 320, height: 180, isImage: true } }],
        clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], chromaKey: { ...GREEN_PRESET, samples: ['#20b048'] } }],
        output: { width: 320, height: 180, fps: 30, quality: 'small' },
      });
      const output = join(dir, 'out.mp4');
      const [command] = buildExportCommand(document, { outputPath: output, tempDir: dir, availableEncoders: ['libx264'] }).plan.commands;
      for (const file of command.files) writeFileSync(file.path, file.text);
      const forms = formsOfVersion(await runTool('ffmpeg', ['-hide_banner', '-version']));
      const run = await runProgram('ffmpeg', adaptArguments(command.args, forms));
      expect(run.code, run.stderr.split('\n').slice(-15).join('\n')).toBe(0);
      // The field is gone to black; the box stays red (the export's own colour conversion aside).
      for (const [x, y] of [[30, 150], [300, 20]] as const) {
        const rgb = await framePixel(output, 1, x, y);
        expect(rgb.every((v) => v < 16), `${x},${y}: ${rgb.join(' ')}`).toBe(true);
      }
      const [r, g, b] = await framePixel(output, 1, 160, 90);
      expect(r > 200 && g < 70 && b < 70, `the box: ${r} ${g} ${b}`).toBe(true);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, REAL_RUN_LIMIT_MS);
});
