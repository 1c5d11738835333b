// SVG drawing needs the browser's canvas: the picture helpers run in a real Chromium, bundled on
// their own from the sources, and the PNG they make is decoded again to check its size and colours.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

describe('SVG pictures in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({ pictures: 'src/editor/clip_ops/pictureFiles.ts', drawing: 'src/media/svgPicture.ts' }, 'pictures');
    ({ page } = opened);
  });
  after(() => opened?.close());

  /** Draws the SVG with svgToPng and reads back the PNG's size and two pixels. */
  const drawn = (svg) =>
    page.evaluate(async (text) => {
      const png = await window.pictures.svgToPng(text);
      const image = await createImageBitmap(new Blob([png], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixel = (x, y) => [...context.getImageData(x, y, 1, 1).data];
      return {
        signature: [...png.slice(1, 4)].map((c) => String.fromCharCode(c)).join(''),
        width: image.width,
        height: image.height,
        left: pixel(10, image.height / 2),
        right: pixel(image.width - 10, image.height / 2),
      };
    }, svg);

  it('draws a wide SVG at 2048 x 1024 with its own colours', async () => {
    const result = await drawn(
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50" width="10" height="5">' +
        '<rect width="50" height="50" fill="#ff0000"/><rect x="50" width="50" height="50" fill="#0000ff"/></svg>',
    );
    assert.deepEqual(result, {
      signature: 'PNG',
      width: 2048,
      height: 1024,
      left: [255, 0, 0, 255],
      right: [0, 0, 255, 255],
    });
  });

  it('rejects SVG text that cannot be read with its sentence', async () => {
    const failure = await page.evaluate(() =>
      window.pictures.rasteriseSvg('<svg', 10, 10).then(
        () => null,
        (error) => error.message,
      ),
    );
    assert.equal(failure, 'The bundled SVG could not be read.');
  });
});
