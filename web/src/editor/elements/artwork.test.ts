// @vitest-environment jsdom
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { GRAPHIC_PRESETS, isVectorGraphic } from '../../project/model/graphicsCatalogue';
import { elementArtwork } from './artwork';

const files = elementArtwork();

/** Width, height and the decoded scanlines of a PNG; throws on a broken file. */
function readPng(bytes: Uint8Array) {
  const data = Buffer.from(bytes);
  expect([...data.subarray(0, 8)]).toEqual([137, 80, 78, 71, 13, 10, 26, 10]);
  let offset = 8;
  let width = 0;
  let height = 0;
  const idat: Buffer[] = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('ascii', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      expect([...body.subarray(8, 10)]).toEqual([8, 6]);
    }
    if (type === 'IDAT') idat.push(body);
    offset += 12 + length;
  }
  return { width, height, pixels: inflateSync(Buffer.concat(idat)) };
}

describe('element artwork', () => {
  it.each(GRAPHIC_PRESETS.map((entry) => [entry.id, entry] as const))('%s has artwork of its size that loads', (_id, entry) => {
    const bytes = files.get(entry.fileName);
    expect(bytes, entry.fileName).toBeDefined();
    if (isVectorGraphic(entry)) {
      const root = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'image/svg+xml').documentElement;
      expect(root.nodeName).toBe('svg');
      expect([Number(root.getAttribute('width')), Number(root.getAttribute('height'))]).toEqual([entry.width, entry.height]);
      expect(root.querySelectorAll('path').length).toBeGreaterThan(0);
    } else {
      const png = readPng(bytes!);
      expect([png.width, png.height]).toEqual([entry.width, entry.height]);
      expect(png.pixels.length).toBe(entry.height * (entry.width * 4 + 1));
      // Transparent around the glyph, painted in the middle.
      expect(png.pixels[4]).toBe(0);
      const middle = Math.floor(entry.height / 2) * (entry.width * 4 + 1) + 1 + Math.floor(entry.width / 2) * 4;
      expect(png.pixels[middle + 3]).toBeGreaterThan(0);
    }
  });

  it('holds the seven drawings and sixty-three pictures the catalogue names', () => {
    const names = [...files.keys()];
    expect(names.filter((n) => n.endsWith('.svg'))).toHaveLength(7);
    expect(names.filter((n) => n.endsWith('.png'))).toHaveLength(63);
  });
});
