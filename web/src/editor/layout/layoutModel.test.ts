import { describe, expect, it } from 'vitest';
import {
  activitySelect,
  keyResize,
  maxPanelWidth,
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
