import { describe, expect, it } from 'vitest';
import {
  addGradientStop,
  fillFileName,
  fillPictureSize,
  findFillSource,
  GRADIENT_PRESETS,
  gradientColorAt,
  gradientCss,
  linearGradientLine,
  normalizeFill,
  radialGradientCircle,
  removeGradientStop,
  reverseGradient,
  sameFill,
  type FillSpec,
} from './fills';
import type { ProjectSource, SourceGradient } from './sources';

const linear = (stops: [string, number][], angle = 90): SourceGradient => ({ type: 'linear', angle, centerX: 50, centerY: 50, stops: stops.map(([color, position]) => ({ color, position })) });
const sunset = GRADIENT_PRESETS.find((p) => p.name === 'Sunset')!.gradient;

describe('fill pictures', () => {
  it.each([
    [1079, 1921, 1080, 1922],
    [1920, 1080, 1920, 1080],
    [0, 0, 1920, 1080],
    [1, 500, 1920, 1080],
    [40000, 3, 16384, 4],
  ])('a canvas of %i x %i gives a fill of %i x %i', (w, h, width, height) => {
    expect(fillPictureSize(w, h)).toEqual({ width, height });
  });

  it('names a colour by its hex and a gradient by two hashes of its key', () => {
    expect(fillFileName({ kind: 'color', color: '#ff4245' }, 1920, 1080)).toBe('lumenquill-color-ff4245-1920x1080.png');
    const name = fillFileName({ kind: 'gradient', gradient: sunset }, 1080, 1920);
    // FNV-1a of "linear:135|#f72585@0,#fcbf49@100" from the bases 0x811c9dc5 and 0x9f37782a.
    expect(name).toBe('lumenquill-gradient-9a93794bc85864b4-1080x1920.png');
    // The radial centre takes no part in a linear gradient's name; its colours do.
    expect(fillFileName({ kind: 'gradient', gradient: { ...sunset, centerX: 10 } }, 1080, 1920)).toBe(name);
    expect(fillFileName({ kind: 'gradient', gradient: { ...sunset, stops: [sunset.stops[0]!, { color: '#000000', position: 100 }] } }, 1080, 1920)).not.toBe(name);
  });

  it('reuses a source only for an equal fill of the same size', () => {
    const source = (id: string, width: number, extra: Partial<ProjectSource>) => ({ id, sourcePath: `/${id}.png`, proxyPath: `/${id}.png`, info: { duration: 5, width, height: 1080, hasVideo: true, hasAudio: false, isImage: true }, ...extra }) as ProjectSource;
    const sources = [source('s1', 1920, { solidColor: '#ff4245' }), source('s2', 1080, { solidColor: '#000000' }), source('s3', 1920, { gradient: sunset })];
    expect(findFillSource(sources, { kind: 'color', color: '#ff4245' }, 1920, 1080)?.id).toBe('s1');
    expect(findFillSource(sources, { kind: 'color', color: '#000000' }, 1920, 1080)).toBeUndefined();
    expect(findFillSource(sources, { kind: 'gradient', gradient: { ...sunset, stops: [...sunset.stops] } }, 1920, 1080)?.id).toBe('s3');
  });

  it.each<[string, unknown, FillSpec | undefined]>([
    ['a short colour', { kind: 'color', color: ' #F0A ' }, { kind: 'color', color: '#ff00aa' }],
    ['a bad colour', { kind: 'color', color: 'red' }, undefined],
    ['a gradient of one stop', { kind: 'gradient', gradient: { stops: [{ color: '#fff', position: 0 }] } }, undefined],
    ['an unknown kind', { kind: 'image' }, undefined],
  ])('reads %s', (_name, value, fill) => {
    expect(normalizeFill(value)).toEqual(fill);
  });

  it('tells equal fills apart from different ones', () => {
    expect(sameFill({ kind: 'color', color: '#000000' }, { kind: 'color', color: '#000000' })).toBe(true);
    expect(sameFill({ kind: 'color', color: '#000000' }, { kind: 'gradient', gradient: linear([['#000000', 0], ['#000000', 100]]) })).toBe(false);
  });
});

describe('gradient editing', () => {
  it('adds a stop in the widest gap at its rounded middle, in the colour found there', () => {
    const added = addGradientStop(linear([['#000000', 0], ['#ff0000', 20], ['#0000ff', 100]]));
    expect(added.stops.map((s) => s.position)).toEqual([0, 20, 60, 100]);
    expect(added.stops[2]!.color).toBe('#800080');
    expect(addGradientStop(sunset).stops[1]).toEqual({ color: gradientColorAt(sunset, 50), position: 50 });
  });

  it('takes the first of equally wide gaps and stops at eight colours', () => {
    expect(addGradientStop(linear([['#000000', 0], ['#ffffff', 50], ['#000000', 100]])).stops.map((s) => s.position)).toEqual([0, 25, 50, 100]);
    const eight = linear(Array.from({ length: 8 }, (_, i) => ['#000000', i * 10] as [string, number]));
    expect(addGradientStop(eight)).toBe(eight);
  });

  it('keeps two stops and ignores an index outside the list when removing', () => {
    const two = linear([['#000000', 0], ['#ffffff', 100]]);
    expect(removeGradientStop(two, 0)).toBe(two);
    const three = linear([['#000000', 0], ['#ff0000', 40], ['#ffffff', 100]]);
    expect(removeGradientStop(three, 3)).toBe(three);
    expect(removeGradientStop(three, 1).stops.map((s) => s.color)).toEqual(['#000000', '#ffffff']);
  });

  it('reverses positions and keeps them sorted', () => {
    expect(reverseGradient(linear([['#000000', 0], ['#ff0000', 30], ['#ffffff', 100]])).stops).toEqual([
      { color: '#ffffff', position: 0 },
      { color: '#ff0000', position: 70 },
      { color: '#000000', position: 100 },
    ]);
  });

  it.each([
    [-5, '#000000'],
    [50, '#808080'],
    [120, '#ffffff'],
  ])('reads the colour at %i %%', (position, color) => {
    expect(gradientColorAt(linear([['#000000', 0], ['#ffffff', 100]]), position)).toBe(color);
  });

  it('takes the later stop where two share a position', () => {
    expect(gradientColorAt(linear([['#000000', 0], ['#ff0000', 50], ['#00ff00', 50], ['#ffffff', 100]]), 50)).toBe('#00ff00');
  });
});

describe('gradient drawing', () => {
  it.each([
    [90, { x: 0, y: 50 }, { x: 200, y: 50 }],
    [180, { x: 100, y: 0 }, { x: 100, y: 100 }],
  ])('runs a %i degree line as style sheets do', (angle, start, end) => {
    const line = linearGradientLine(200, 100, angle);
    expect(line.start.x).toBeCloseTo(start.x);
    expect(line.start.y).toBeCloseTo(start.y);
    expect(line.end.x).toBeCloseTo(end.x);
    expect(line.end.y).toBeCloseTo(end.y);
  });

  it('reaches the farthest corner from the centre', () => {
    expect(radialGradientCircle(200, 100, 25, 50)).toEqual({ center: { x: 50, y: 50 }, radius: Math.hypot(150, 50) });
  });

  it('writes the style-sheet form', () => {
    expect(gradientCss(sunset)).toBe('linear-gradient(135deg, #f72585 0%, #fcbf49 100%)');
    expect(gradientCss({ ...sunset, type: 'radial', centerX: 30, centerY: 70 })).toBe('radial-gradient(circle farthest-corner at 30% 70%, #f72585 0%, #fcbf49 100%)');
  });
});
