// The sound columns are written as pixels and laid on their canvas at once: checked in a real
// Chromium by reading the canvas back, pixel by pixel, down each column; a card's image of them
// shows the same pixels.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

describe('sound columns in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({ paint: 'src/editor/timeline/waveformPaint.ts' }, 'waves');
    ({ page } = opened);
  });
  after(() => opened?.close());

  /** Paints the columns on a 10 x 20 px canvas (or over a filled one) and reads back the alpha, or the pixel, of each row of `x`. */
  const painted = (columns, xs, { under = null } = {}) =>
    page.evaluate(
      ({ columns, xs, under }) => {
        const canvas = document.createElement('canvas');
        const context = canvas.getContext('2d', { willReadFrequently: true });
        if (under) {
          const band = new window.waves.ColumnBand(context, 10, 20);
          band.write(columns, 0, 20, 1, '#607ba1');
          canvas.width = 10;
          canvas.height = 20;
          context.fillStyle = under;
          context.fillRect(0, 0, 10, 20);
          const picture = document.createElement('canvas');
          picture.width = 10;
          picture.height = 20;
          picture.getContext('2d').putImageData(band.image, 0, 0);
          context.drawImage(picture, 0, 0);
        } else window.waves.paintColumns(canvas, columns, 10, 20, 1, '#607ba1');
        return xs.map((x) => Array.from({ length: 20 }, (_, y) => [...context.getImageData(x, y, 1, 1).data]));
      },
      { columns, xs, under },
    );

  const alphas = (column) => column.map((pixel) => pixel[3]);

  it('stands each peak at 55 % of the colour on the bottom, its loudness in full, the top 3 px free', async () => {
    const [loud, between] = await painted([{ x: 0, width: 1, peak: 1, rms: 0.5 }], [0, 1]);
    // 17 usable px: the peak from row 3, the loudness (8.5 px, rounded) from row 11.
    assert.deepEqual(alphas(loud), [0, 0, 0, ...Array(8).fill(140), ...Array(9).fill(255)]);
    assert.deepEqual(loud[19].slice(0, 3), [0x60, 0x7b, 0xa1]);
    assert.deepEqual(alphas(between), Array(20).fill(0));
  });

  it('draws a faint line inside a peak that has no loudness shape, across the column’s whole width', async () => {
    const columns = await painted([{ x: 2, width: 2, peak: 0.5, rms: null }], [2, 3, 4]);
    const expected = [...Array(11).fill(0), ...Array(4).fill(140), 161, ...Array(4).fill(140)];
    assert.deepEqual(alphas(columns[0]), expected);
    assert.deepEqual(alphas(columns[1]), expected);
    assert.deepEqual(alphas(columns[2]), Array(20).fill(0));
    // White over the colour: lighter than the colour around it.
    assert.ok(columns[0][15][0] > columns[0][14][0]);
  });

  it('lays its band over what the canvas holds, blending as bars drawn there would', async () => {
    const [column] = await painted([{ x: 0, width: 1, peak: 1, rms: 0.5 }], [0], { under: '#000000' });
    // Above the peak the card shows through; 55 % of the colour over black in the peak; the colour in full below.
    assert.deepEqual(column[1], [0, 0, 0, 255]);
    assert.deepEqual(column[5].slice(0, 3).map((v) => Math.round(v / 4)), [0x60, 0x7b, 0xa1].map((v) => Math.round((v * 0.55) / 4)));
    assert.deepEqual(column[15], [0x60, 0x7b, 0xa1, 255]);
  });

  it('gives an image the pixels the canvas holds, and draws the next columns over none of the last', async () => {
    const same = await page.evaluate(async () => {
      const pixels = (source) => {
        const canvas = document.createElement('canvas');
        canvas.width = 10;
        canvas.height = 20;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(source, 0, 0);
        return [...context.getImageData(0, 0, 10, 20).data];
      };
      const shown = async (columns) => {
        const image = new Image();
        window.waves.paintColumnsImage(image, columns, 10, 20, 1, '#607ba1');
        await image.decode();
        return pixels(image);
      };
      const loud = [{ x: 0, width: 3, peak: 1, rms: 0.5 }, { x: 5, width: 2, peak: 0.5, rms: null }];
      const canvas = document.createElement('canvas');
      window.waves.paintColumns(canvas, loud, 10, 20, 1, '#607ba1');
      const expected = pixels(canvas);
      const first = await shown(loud);
      const quiet = await shown([{ x: 8, width: 1, peak: 0.2, rms: 0.1 }]);
      return {
        differs: first.filter((v, i) => Math.abs(v - expected[i]) > 1).length,
        painted: first.filter((v, i) => i % 4 === 3 && v > 0).length,
        leftOver: quiet.filter((v, i) => i % 4 === 3 && v > 0 && (i / 4) % 10 < 8).length,
      };
    });
    assert.ok(same.painted > 40, `only ${same.painted} pixels painted`);
    assert.equal(same.differs, 0);
    assert.equal(same.leftOver, 0);
  });
});
