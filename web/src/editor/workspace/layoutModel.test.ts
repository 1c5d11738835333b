import { describe, expect, it } from 'vitest';
import {
  activitySelect,
  keyResize,
  maxPanelWidth,
  previewCardWidth,
  previewWidthChanged,
  registerLeftPanelGate,
  resetGlide,
  runLeftPanelGate,
  startView,
  wantedPanels,
} from './layoutModel';

describe('the left view a project opens on', () => {
  const empty = { sources: [], clips: [] };
  const filled = { sources: [{}], clips: [] };
  it.each([
    ['a new project', true, filled, 'media'],
    ['an empty project', false, empty, 'media'],
    ['a project with media', false, filled, 'captions'],
  ] as const)('%s opens on %s', (_name, isNew, document, expected) => {
    expect(startView(isNew, document, 'captions')).toBe(expected);
  });

  it('folds on a press of the open view and unfolds on the same view again', () => {
    const folded = activitySelect({ view: 'text', collapsed: false }, 'text');
    expect(folded).toEqual({ view: 'text', collapsed: true });
    expect(activitySelect(folded, 'text')).toEqual({ view: 'text', collapsed: false });
    expect(activitySelect({ view: 'text', collapsed: false }, 'media')).toEqual({ view: 'media', collapsed: false });
  });
});

describe('side panel widths', () => {
  it('are at most half the layout and never under 240', () => {
    expect(maxPanelWidth(1000, 300)).toBe(500);
    expect(maxPanelWidth(300, 300)).toBe(240);
    expect(maxPanelWidth(null, 410)).toBe(410);
    expect(maxPanelWidth(null, null)).toBe(240);
  });

  it.each([
    ['Right widens the left panel up to the limit', 'ArrowRight', 'left', 480, { width: 500 }],
    ['Left narrows the left panel', 'ArrowLeft', 'left', 300, { width: 276 }],
    ['Left narrows no further than 240', 'ArrowLeft', 'left', 250, { width: 240 }],
    ['Left widens the right panel', 'ArrowLeft', 'right', 300, { width: 324 }],
    ['Right narrows the right panel', 'ArrowRight', 'right', 300, { width: 276 }],
    ['End sets the least width', 'End', 'left', 450, { width: 240 }],
    ['Home resets', 'Home', 'right', 450, { reset: true }],
    ['other keys do nothing', 'ArrowUp', 'left', 450, null],
  ] as const)('%s', (_name, key, side, width, expected) => {
    expect(keyResize(key, side, width, 500)).toEqual(expected);
  });

  it('glide from 0 to 1 symmetrically, slow at both ends', () => {
    expect(resetGlide(0)).toBe(0);
    expect(resetGlide(1)).toBe(1);
    expect(resetGlide(0.5)).toBeCloseTo(0.5, 6);
    expect(resetGlide(0.25) + resetGlide(0.75)).toBeCloseTo(1, 5);
    expect(resetGlide(0.1)).toBeLessThan(0.05);
    for (let t = 0.05; t < 1; t += 0.05) expect(resetGlide(t)).toBeGreaterThan(resetGlide(t - 0.05));
  });
});

describe('the left panel gate', () => {
  it('resolves at once when empty, and a stale remover keeps a newer registration', async () => {
    await expect(runLeftPanelGate()).resolves.toBeUndefined();
    const calls: string[] = [];
    const removeFirst = registerLeftPanelGate(async () => void calls.push('first'));
    const removeSecond = registerLeftPanelGate(async () => void calls.push('second'));
    removeFirst();
    await runLeftPanelGate();
    removeSecond();
    await runLeftPanelGate();
    expect(calls).toEqual(['second']);
  });
});

describe('the panels an assistant asks for', () => {
  const now = { view: 'media' as const, leftCollapsed: true, inspectorCollapsed: false };
  it.each([
    ['a view alone unfolds the left panel', { view: 'text' as const }, { view: 'text', leftCollapsed: false, inspectorCollapsed: false }],
    ['a view with a fold keeps the fold', { view: 'text' as const, leftCollapsed: true }, { view: 'text', leftCollapsed: true, inspectorCollapsed: false }],
    ['a fold alone keeps the view', { inspectorCollapsed: true }, { view: 'media', leftCollapsed: true, inspectorCollapsed: true }],
  ])('%s', (_name, change, wanted) => {
    expect(wantedPanels(now, change)).toEqual(wanted);
  });
});

describe('the preview card width', () => {
  const wide = { width: 16, height: 9 };
  it.each([
    // (651 − 49 − 2) × 16 / 9 + 2
    ['fills a 16:9 card height with the measured bars', { cardHeight: 651, barHeight: 49, aspect: wide, room: 3000 }, 1068.6667],
    ['takes 49 pixels of bars until they are measured', { cardHeight: 651, barHeight: null, aspect: wide, room: 3000 }, 1068.6667],
    ['follows taller bars', { cardHeight: 651, barHeight: 85, aspect: wide, room: 3000 }, 1004.6667],
    ['is narrow for a portrait canvas', { cardHeight: 651, barHeight: 49, aspect: { width: 1080, height: 1920 }, room: 3000 }, 339.5],
    ['is capped at the centre column', { cardHeight: 651, barHeight: 49, aspect: wide, room: 900 }, 900],
    ['keeps only its borders in a card shorter than its bars', { cardHeight: 40, barHeight: 49, aspect: wide, room: 900 }, 2],
  ])('%s', (_name, input, width) => {
    expect(previewCardWidth(input)).toBeCloseTo(width, 3);
  });

  it.each([
    ['a card not laid out yet', { cardHeight: 0, barHeight: 49, aspect: wide, room: 900 }],
    ['a canvas without a shape', { cardHeight: 651, barHeight: 49, aspect: { width: 0, height: 0 }, room: 900 }],
    ['a centre column without width', { cardHeight: 651, barHeight: 49, aspect: wide, room: 0 }],
  ])('lets the card fill its column for %s', (_name, input) => {
    expect(previewCardWidth(input)).toBeNull();
  });

  it.each([
    [1000, 1000.25, false],
    [1000, 999.7, true],
    [1000, 1000.3, true],
    [null, 1000, true],
    [1000, null, true],
    [null, null, false],
  ])('a width of %s is rewritten as %s: %s', (written, next, rewritten) => {
    expect(previewWidthChanged(written, next)).toBe(rewritten);
  });
});
