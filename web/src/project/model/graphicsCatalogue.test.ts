// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { bundledFile, familyPath, setShapeValue, SHAPE_CONTROLS, shapeValues, storedShape } from './graphicShapes';
import {
  GRAPHIC_PRESETS,
  GRAPHIC_SEED_COUNT,
  graphicAssetUrl,
  graphicInitialTransform,
  graphicLookForStore,
  graphicOfSource,
  graphicPresetById,
  renderedGraphicFileName,
  shadowReach,
  strokeWidth,
  withGraphicStart,
} from './graphicsCatalogue';
import { fitGraphicToFrame, measureGraphic, rewriteGraphicSvg } from './graphicSvg';
import type { ProjectSource } from './sources';

const entry = (id: string) => graphicPresetById(id)!;
const paths = (svg: string) => [...svg.matchAll(/\sd="([^"]*)"/g)].map((m) => m[1]!);
const subpathStarts = (d: string) => [...d.matchAll(/M(-?[\d.]+) (-?[\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);

describe('catalogue', () => {
  it('expands the skin tones: 52 entries become 70', () => {
    expect(GRAPHIC_SEED_COUNT).toBe(52);
    expect(GRAPHIC_PRESETS).toHaveLength(70);
    expect(entry('hand-point-up:dark')).toMatchObject({ name: 'Point up · dark', fileName: 'hand-point-up-dark-v1.png', version: 1, skinTone: 'dark', width: 1199, height: 1312 });
  });

  it('serves the files under the elements folder, and nothing for an unknown id', () => {
    expect(graphicAssetUrl('callout-rectangle', '/app//')).toBe('/app/elements/callout-rectangle-v3.svg');
    expect(graphicAssetUrl('reaction-heart')).toBe('/elements/reaction-heart-v1.png');
    expect(graphicAssetUrl('nothing')).toBeUndefined();
  });

  it('names rendered pictures after their look', () => {
    expect(renderedGraphicFileName(entry('emphasis-circle'), { color: '#ff0000', thickness: 40, shape: { width: 80 } })).toBe('lumenquill-element-emphasis-circle-v3-ff0000-40-width80.png');
    expect(renderedGraphicFileName(entry('arrow-sketch'), { color: '#000000', thickness: 10, outline: { color: '#ffffff', thickness: 5 }, shadow: { color: '#000000', intensity: 100 } })).toBe(
      'lumenquill-element-arrow-sketch-v7-000000-10-offffff-5-s000000-100.png',
    );
    expect(renderedGraphicFileName(entry('reaction-heart'))).toBe('lumenquill-element-reaction-heart-v1.png');
  });

  it.each([
    ['a default-scaled graphic', 'callout-rectangle', undefined, 25],
    ['a square icon on 1920 x 1080', 'reaction-heart', undefined, 28],
    ['a backplate on 1920 x 1080', 'callout-speech', undefined, 55],
    ['a square icon on a portrait canvas', 'reaction-heart', { width: 1080, height: 1920 }, 28],
  ])('starts %s at its scale', (_name, id, canvas, scale) => {
    expect(graphicInitialTransform(entry(id), canvas, 90)).toEqual({ x: 0, y: 0, scale, rotation: 90 });
  });

  it('gives only the new clips of catalogue graphics without a transform their start transform', () => {
    const source = (id: string, graphic?: string) => ({ id, sourcePath: `/${id}.png`, proxyPath: `/${id}.png`, info: { duration: 5 }, ...(graphic ? { elementGraphic: { id: graphic, version: 1 } } : {}) }) as ProjectSource;
    const sources = [source('eg1', 'hand-point-up:dark'), source('s1')];
    const clips = [
      { id: 'c1', sourceId: 'eg1' },
      { id: 'c2', sourceId: 's1' },
      { id: 'c3', sourceId: 'eg1', transform: { x: 10, y: 0, scale: 50, rotation: 0 } },
      { id: 'c4', sourceId: 'eg1' },
    ];
    // The dark "Point left" item drops the pointing-up picture turned a three-quarter turn.
    expect(withGraphicStart(clips, ['c1', 'c2', 'c3'], sources, undefined, 270)).toEqual([
      { id: 'c1', sourceId: 'eg1', transform: { x: 0, y: 0, scale: 28, rotation: 270 } },
      clips[1],
      clips[2],
      clips[3],
    ]);
  });

  it('stores nothing for the default look, and only the shape values that differ', () => {
    const ring = entry('emphasis-circle');
    expect(graphicLookForStore(ring, { color: '#0066ff', thickness: 50 })).toBeUndefined();
    expect(graphicLookForStore(ring, { color: '#0066ff', thickness: 50, shape: { width: 100 } })).toBeUndefined();
    expect(graphicLookForStore(ring, { color: '#0066ff', thickness: 50, shape: { width: 80, height: 58 } })).toEqual({ color: '#0066ff', thickness: 50, shape: { width: 80 } });
  });

  it('reads a source of the same version as its graphic, and an older one as a plain picture', () => {
    const source = (version: number) => ({ id: 'eg1', sourcePath: '/a.png', proxyPath: '/a.png', info: { duration: 5, hasVideo: true, hasAudio: false }, elementGraphic: { id: 'callout-rectangle', version } }) as ProjectSource;
    expect(graphicOfSource(source(3))).toMatchObject({ look: { color: '#ff4245', thickness: 50 }, box: [-600, -360, 1200, 720], paddingScale: 1 });
    expect(graphicOfSource(source(2))).toBeUndefined();
  });
});

describe('shapes', () => {
  it('draws the callout rectangle at the usual values and stroke 53 from its outer edge and its hole', () => {
    const rules = entry('callout-rectangle').look!;
    expect(strokeWidth(rules, 50)).toBe(53);
    const file = bundledFile('rectangleFrame', { color: '#ff4245', stroke: 53 }, rules.box);
    expect(subpathStarts(paths(file)[0]!)).toEqual([
      [-573.5, -333.5],
      [-561.5, -321.5],
    ]);
    expect(file).toContain('stroke-linejoin="miter"');
  });

  it.each([
    [0, 0, -600, -588],
    [100, 106, -547, -535],
  ])('gives a frame at thickness %i a stroke of %i and a 12-unit band', (thickness, stroke, outer, hole) => {
    expect(strokeWidth(entry('callout-rectangle').look!, thickness)).toBe(stroke);
    const [a, b] = subpathStarts(familyPath('rectangleFrame', undefined, stroke)!);
    expect([a![0], b![0]]).toEqual([outer, hole]);
  });

  it('rounds corners from the corners control', () => {
    const d = familyPath('filledRectangle', { corners: 50 }, 0)!;
    // Half sizes 600 x 360, radius half of 360: the path starts where the top edge leaves the corner.
    expect(subpathStarts(d)[0]).toEqual([-420, -360]);
    expect(d.match(/C/g)).toHaveLength(4);
  });

  it('keeps control values within their limits and drops the usual ones', () => {
    expect(shapeValues('ring', { width: 10, height: 40 })).toEqual({ width: 100, height: 40 });
    expect(storedShape('ring', { width: 100, height: 40, corners: 5 })).toEqual({ height: 40 });
    const [width] = SHAPE_CONTROLS.ring;
    expect(setShapeValue({ width: 80 }, width!, 100)).toBeUndefined();
  });

  it('opens the ring spiral wider for a thicker stroke, up to a limit', () => {
    const spread = (stroke: number) => {
      const numbers = (familyPath('ring', undefined, stroke)!.match(/-?[\d.]+/g) ?? []).map(Number);
      return Math.max(...numbers) - Math.min(...numbers);
    };
    expect(spread(80)).toBeGreaterThan(spread(53));
  });
});

describe('looks in SVG', () => {
  it('makes room for a shadow: 211.2 units a side on a 1,287 x 806 drawing', () => {
    expect(shadowReach(240)).toBeCloseTo(211.2, 9);
    const ring = entry('emphasis-circle');
    // A drawing whose points with half the line width span exactly 1,287 x 806.
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><path d="M26.5 26.5L1260.5 26.5L1260.5 779.5Z"/></svg>';
    const look = { color: '#0066ff', thickness: 50, shadow: { color: '#000000', intensity: 100 } };
    const measure = measureGraphic(svg, { ...ring, look: { ...ring.look!, family: 'arrow' } }, look)!;
    expect(measure.box).toEqual([0, 0, 1287, 806]);
    expect(measure.paddingScale).toBe(Math.round((1 + 422.4 / 806) * 10000) / 10000);
    expect([measure.width, measure.height]).toEqual([Math.round(1287 * measure.paddingScale), Math.round(806 * measure.paddingScale)]);
  });

  it('rewrites colour, line width and view box, and draws the outline under the drawing', () => {
    const rectangle = entry('callout-rectangle');
    const file = bundledFile('rectangleFrame', { color: '#ff4245', stroke: 53 }, rectangle.look!.box);
    const svg = rewriteGraphicSvg(file, rectangle, { color: '#00ff00', thickness: 100, outline: { color: '#000000', thickness: 50 } });
    const root = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
    expect(root.getAttribute('color')).toBe('#00ff00');
    expect(root.getAttribute('stroke-width')).toBe('106');
    const group = root.querySelector('g');
    expect(group?.getAttribute('stroke-width')).toBe('166');
    expect(root.querySelectorAll('path')).toHaveLength(2);
    // The frame is drawn again for the thicker stroke: its outer edge stays on the frame's edge.
    expect(subpathStarts(paths(svg)[0]!)[0]).toEqual([-547, -307]);
    expect(rewriteGraphicSvg(file, rectangle, undefined)).toBe(file);
  });

  it('wraps a shadowed drawing in the six-layer filter', () => {
    const rectangle = entry('solid-rectangle');
    const file = bundledFile('filledRectangle', { color: '#0066ff', stroke: 0 }, rectangle.look!.box);
    const svg = rewriteGraphicSvg(file, rectangle, { color: '#0066ff', thickness: 0, shadow: { color: 'nope', intensity: 100 } });
    const root = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
    expect(root.querySelectorAll('feGaussianBlur')).toHaveLength(6);
    expect(root.querySelector('feFlood')?.getAttribute('flood-color')).toBe('#000000');
    expect(root.querySelector('g[filter]')).not.toBeNull();
  });

  it.each([
    ['the plain look keeps the frame', {}, 1, '-600 -360 1200 720'],
    ['a narrower shape still fits the frame', { shape: { width: 50 } }, 1, '-600 -360 1200 720'],
    ['a shadow grows the frame by its padding', { shadow: { color: '#000000', intensity: 100 } }, 1.5867, '-952.02 -571.21 1904.04 1142.42'],
  ])('fits a new look into the old frame: %s', (_name, extra, growth, viewBox) => {
    const rectangle = entry('solid-rectangle');
    const file = bundledFile('filledRectangle', { color: '#0066ff', stroke: 0 }, rectangle.look!.box);
    const fitted = fitGraphicToFrame(file, rectangle, { color: '#0066ff', thickness: 0, ...extra }, rectangle.look!.box);
    expect(fitted.growth).toBeCloseTo(growth, 4);
    expect(new DOMParser().parseFromString(fitted.svg, 'image/svg+xml').documentElement.getAttribute('viewBox')).toBe(viewBox);
  });
});
