// The preview's colour key on a real WebGL context (Chromium's software one): the painter keys a
// picture into its canvas with the coverage, spill and matte passes of the key's numbers, and hides
// the picture it replaces.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

describe('the colour key in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({ painter: 'src/editor/stage/chromaKeyPainter.ts', maths: 'src/editor/green_screen/chromaKeyMaths.ts' }, 'key', '<style>[data-chroma-keyed]{visibility:hidden!important}</style>');
    ({ page } = opened);
  });
  after(() => opened?.close());

  /** Keys a one-row picture of `row` (RGB bytes) with `settings`; the canvas's RGBA bytes, the state, whether the picture is hidden. */
  const keyRow = (row, settings) =>
    page.evaluate(
      async ({ row, settings }) => {
        const { ChromaKeyPainter } = window.key;
        const drawn = document.createElement('canvas');
        drawn.width = row.length;
        drawn.height = 1;
        const pixels = new ImageData(new Uint8ClampedArray(row.flatMap(([r, g, b]) => [r, g, b, 255])), row.length, 1);
        drawn.getContext('2d').putImageData(pixels, 0, 0);
        const image = new Image();
        image.src = drawn.toDataURL('image/png');
        await image.decode();
        document.body.append(image);
        const canvas = document.createElement('canvas');
        document.body.append(canvas);
        const states = [];
        const painter = new ChromaKeyPainter(canvas, () => image, (state) => states.push(state));
        painter.setSettings({ enabled: true, target: 'green', color: '#00ff00', range: 12, softness: 8, spill: 0, ...settings });
        const gl = canvas.getContext('webgl');
        const out = new Uint8Array(row.length * 4);
        gl.readPixels(0, 0, row.length, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
        const result = { bytes: [...out], states, hidden: getComputedStyle(image).visibility, shown: canvas.style.visibility };
        painter.dispose();
        result.afterDispose = getComputedStyle(image).visibility;
        image.remove();
        canvas.remove();
        return result;
      },
      { row, settings },
    );

  /** What the key's numbers say of the same row: alpha and despilled colour bytes. */
  const expected = (row, settings) =>
    page.evaluate(
      ({ row, settings }) => {
        const { keyUniforms, keyCoverage, despill } = window.key;
        const u = keyUniforms({ enabled: true, target: 'green', color: '#00ff00', range: 12, softness: 8, spill: 0, ...settings });
        return row.map((bytes) => {
          const rgb = bytes.map((b) => b / 255);
          return [...despill(rgb, u).map((c) => Math.round(c * 255)), Math.round(255 * keyCoverage(rgb, u))];
        });
      },
      { row, settings },
    );

  const pixelsOf = (bytes) => Array.from({ length: bytes.length / 4 }, (_, i) => bytes.slice(4 * i, 4 * i + 4));
  const close = (a, b, tolerance = 1) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

  it('keys the green out, keeps the rest and half-keeps a colour half-way across the softness', async () => {
    // 0.16 from the key: green lowered by 0.16·√3.
    const half = Math.round(255 * (1 - 0.16 * Math.sqrt(3)));
    const row = [[0, 255, 0], [255, 0, 0], [0, half, 0], [0, 0, 255], [200, 200, 200]];
    const result = await keyRow(row, {});
    const want = await expected(row, {});
    const got = pixelsOf(result.bytes);
    assert.deepEqual(got.map((p) => p[3] > 0), [false, true, true, true, true], JSON.stringify(got));
    got.forEach((pixel, i) => assert.ok(close([pixel[3]], [want[i][3]], 2), JSON.stringify({ i, pixel, want: want[i] })));
    assert.ok(close(got[1], [255, 0, 0, 255]) && close(got[3], [0, 0, 255, 255]), JSON.stringify(got));
    assert.deepEqual(result.states, ['ready']);
    assert.equal(result.hidden, 'hidden');
    assert.equal(result.shown, 'visible');
    assert.equal(result.afterDispose, 'visible');
  });

  it('pulls the green of a kept picture down by its spill', async () => {
    const row = [[50, 230, 100], [255, 255, 255]];
    const result = pixelsOf((await keyRow(row, { spill: 50 })).bytes);
    const want = await expected(row, { spill: 50 });
    result.forEach((pixel, i) => assert.ok(close(pixel, want[i], 2), JSON.stringify({ i, pixel, want: want[i] })));
    assert.ok(result[0][1] < 200, JSON.stringify(result));
  });

  it('feathers and shifts the matte edge through the mask passes', async () => {
    const row = [...Array(5).fill([0, 255, 0]), ...Array(6).fill([255, 0, 0])];
    // A feather of 1 averages three neighbours.
    const feathered = pixelsOf((await keyRow(row, { feather: 1 })).bytes).map((p) => p[3]);
    assert.deepEqual(feathered, [0, 0, 0, 0, 85, 170, 255, 255, 255, 255, 255]);
    // An edge shift of -1 erodes the kept part by a pixel.
    const eroded = pixelsOf((await keyRow(row, { edgeShift: -1 })).bytes).map((p) => p[3]);
    assert.deepEqual(eroded, [0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255]);
    const grown = pixelsOf((await keyRow(row, { edgeShift: 1 })).bytes).map((p) => p[3]);
    assert.deepEqual(grown, [0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255]);
  });
});
