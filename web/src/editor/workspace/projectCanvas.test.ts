import { describe, expect, it } from 'vitest';
import { defaultExportSettings, type ExportSettings } from '../../project/model/output';
import { applyCanvasChange, canvasPopupPlacement, type CanvasChange } from './projectCanvas';

const output = (change: Partial<ExportSettings> = {}): ExportSettings => ({ ...defaultExportSettings(), ...change });

describe('a change from the project canvas popup', () => {
  it.each<[string, ExportSettings, CanvasChange, ExportSettings]>([
    ['a rate stores it and ends footage matching', output({ matchFootageFps: true }), { fps: 30 }, output({ fps: 30 })],
    ['turning matching on while it is off is refused', output({ fps: 25 }), { matchFootageFps: true }, output({ fps: 25 })],
    ['a canvas is merged', output(), { width: 1080, height: 1350 }, output({ width: 1080, height: 1350 })],
    ['a rate asked with matching kept on is merged', output({ matchFootageFps: true, fps: 24 }), { fps: 60, matchFootageFps: true }, output({ matchFootageFps: true, fps: 60 })],
  ])('%s', (_name, before, change, after) => {
    expect(applyCanvasChange(before, change)).toEqual(after);
  });

  it('gives the same settings back when nothing changes', () => {
    const same = output({ fps: 30 });
    expect(applyCanvasChange(same, { fps: 30, width: 1920 })).toBe(same);
  });
});

describe('the project canvas popup placement', () => {
  const viewport = { viewportWidth: 1280, viewportHeight: 800 };
  it.each([
    ['below the button, right edges aligned, when it fits', { top: 40, bottom: 70, right: 900 }, 400, { left: 500, top: 76 }],
    ['above the button when it would run past the bottom margin', { top: 600, bottom: 630, right: 900 }, 400, { left: 500, top: 194 }],
    ['inside the left margin for a button near the left edge', { top: 40, bottom: 70, right: 200 }, 400, { left: 8, top: 76 }],
    ['inside the top margin when it fits neither below nor above', { top: 300, bottom: 330, right: 900 }, 700, { left: 500, top: 8 }],
  ])('sits %s', (_, button, height, want) => {
    expect(canvasPopupPlacement({ button, width: 400, height, ...viewport })).toEqual(want);
  });
});
