// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { addCustomColor, CUSTOM_COLORS_CHANGED, CUSTOM_COLORS_KEY, readCustomColors, removeCustomColor } from './customColors';
import { categoryItems, graphicItemById, GRAPHIC_ITEMS, searchItems, tilesPerRow } from '../workspace/elements/graphicItems';
import { freeSourceId, placeGraphicClip, rescaledForBox } from '../workspace/elements/useElementCommands';
import { GRAPHIC_CATEGORIES } from '../../project/model/graphicsCatalogue';

const categoryName = (id: string) => GRAPHIC_CATEGORIES.find((c) => c.id === id)!.name;

afterEach(() => localStorage.clear());

describe('saved colours', () => {
  it('keeps the newest 24: a 25th pushes out the oldest, saving one again moves it last', () => {
    for (let i = 0; i < 25; i += 1) addCustomColor(`#0000${i.toString(16).padStart(2, '0')}`);
    const list = readCustomColors();
    expect(list).toHaveLength(24);
    expect(list[0]).toBe('#000001');
    addCustomColor('#000005');
    expect(readCustomColors().slice(-2)).toEqual(['#000018', '#000005']);
    removeCustomColor('#000005');
    expect(readCustomColors()).not.toContain('#000005');
  });

  it.each([
    ['text that is not JSON', '{'],
    ['an object', '{"a":1}'],
  ])('reads %s as no colours', (_name, stored) => {
    localStorage.setItem(CUSTOM_COLORS_KEY, stored);
    expect(readCustomColors()).toEqual([]);
  });

  it('drops entries that are not colours and repeats', () => {
    localStorage.setItem(CUSTOM_COLORS_KEY, JSON.stringify(['#FFF', 'red', '#ffffff', 3, '#123456']));
    expect(readCustomColors()).toEqual(['#ffffff', '#123456']);
  });

  it('announces a change even when storage refuses it', () => {
    const heard = vi.fn();
    window.addEventListener(CUSTOM_COLORS_CHANGED, heard);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    addCustomColor('#abcdef');
    window.removeEventListener(CUSTOM_COLORS_CHANGED, heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe('graphic items', () => {
  it.each([
    [300, 4],
    [100, 2],
    [500, 6],
    [0, 2],
  ])('a %i px row holds %i background tiles', (width, count) => {
    expect(tilesPerRow(width)).toBe(count);
  });

  it('finds both thumbs in the chosen tone only, and every callout by its category', () => {
    expect(searchItems('thumb', 'dark', categoryName).map((i) => i.id)).toEqual(['hand-thumbs-up:dark', 'hand-thumbs-down:dark']);
    expect(searchItems('callouts', 'dark', categoryName).map((i) => i.id)).toEqual(categoryItems('callouts', 'dark').map((i) => i.id));
    expect(searchItems('  ', 'dark', categoryName)).toEqual([]);
  });

  it('turns the dark Point up picture for Point left', () => {
    expect(graphicItemById('hand-point-left:dark')).toMatchObject({ name: 'Point left · dark', assetId: 'hand-point-up:dark', rotation: 270, fileName: 'hand-point-up-dark-v1.png', variantGroup: 'hand-point-left' });
    expect(graphicItemById('hand-thumbs-down:medium-light')).toMatchObject({ assetId: 'hand-thumbs-up:medium-light', rotation: 180 });
    expect(GRAPHIC_ITEMS).toHaveLength(46 + 4 * 8);
  });
});

describe('placing made sources', () => {
  it('takes the first free id from a starting number', () => {
    expect(freeSourceId('s', new Set(['s1', 's3']), 2)).toBe('s2');
    expect(freeSourceId('eg', new Set(['eg1', 'eg2']))).toBe('eg3');
  });

  it('starts an empty storyline with a graphic, else puts it on a free track at the time', () => {
    const transform = { x: 0, y: 0, scale: 25, rotation: 0 };
    const first = placeGraphicClip({ clips: [], liftedClips: [] }, 'eg1', transform, 3);
    expect(first.onStoryline).toBe(true);
    expect(first.edit.clips).toMatchObject([{ id: first.newId, sourceId: 'eg1', in: 0, out: 5, transform }]);
    const clips = first.edit.clips;
    const above = placeGraphicClip({ clips, liftedClips: [] }, 'eg1', transform, Number.NaN);
    expect(above.onStoryline).toBe(false);
    expect(above.edit.lifted).toMatchObject([{ sourceId: 'eg1', connectStartSec: 0, videoTrack: 1, audioEnabled: false }]);
    expect(above.newId).not.toBe(first.newId);
  });
});

describe('a graphic in another look', () => {
  it('keeps the drawing its size on screen when the picture grows around it', () => {
    const plain = { box: [-600, -360, 1200, 720], paddingScale: 1 };
    const shadowed = { box: [-600, -360, 1200, 720], paddingScale: 1.5866 };
    expect(rescaledForBox(25, plain, shadowed)).toBe(39.665);
    expect(rescaledForBox(rescaledForBox(25, plain, shadowed), shadowed, plain)).toBeCloseTo(25, 2);
    expect(rescaledForBox(900, plain, { box: [0, 0, 2400, 720], paddingScale: 1 })).toBe(1000);
  });
});
