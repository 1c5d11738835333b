// What the application's window shows, read as pixels: a PNG's pixels (the page engine's shots and
// ffmpeg's frames), the colour at a point of the editor's preview, and how many frames the page's
// compositor makes.

import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';

import { sleep } from './desktop.mjs';

/** Width, height, the first pixel and a reader of any pixel of a PNG (8-bit RGB or RGBA, not interlaced). */
export function readPng(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.subarray(offset + 4, offset + 8).toString('latin1');
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8);
      assert.equal(body[12], 0);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i += 1) {
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const corner = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  /** The pixel at fractions of the width and height. */
  const at = (fx, fy) => {
    const i = Math.min(height - 1, Math.floor(fy * height)) * stride + Math.min(width - 1, Math.floor(fx * width)) * channels;
    return { r: rows[i], g: rows[i + 1], b: rows[i + 2] };
  };
  return { width, height, pixel: at(0, 0), at };
}

/** The on-screen colour at a point of the editor's preview picture (fractions of its size; the middle
 * by default), as { r, g, b }. The shot is clipped to that point, and a clipped shot makes the page
 * engine drop a pointer capture the page holds: a case that reads the preview in the middle of a drag
 * takes a shot of the whole window instead. */
export async function stagePixel(page, fx = 0.5, fy = 0.5) {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left + r.width * ${fx}), y: Math.round(r.top + r.height * ${fy}) };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: box.x, y: box.y, width: 2, height: 2, scale: 1 } });
  return readPng(Buffer.from(shot.data, 'base64')).pixel;
}

/** How many new frames the page's compositor makes in `ms`: the page engine's screencast sends one
 * for each frame that changed what the window shows, and nothing while it stands still. */
export async function framesMade(page, ms) {
  let frames = 0;
  const onFrame = ({ sessionId }) => {
    frames += 1;
    page.client.Page.screencastFrameAck({ sessionId }).catch(() => {});
  };
  page.client.on('Page.screencastFrame', onFrame);
  try {
    await page.client.Page.startScreencast({ format: 'jpeg', quality: 10, maxWidth: 320, maxHeight: 200 });
    await sleep(ms);
    await page.client.Page.stopScreencast();
  } finally {
    page.client.removeListener('Page.screencastFrame', onFrame);
  }
  return frames;
}
