import { afterEach, describe, expect, it } from 'vitest';
import { fillSlotsFrom, loadPageSlot, pageSlots } from './slots';

const Card = () => null;

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

afterEach(() => {
  fillSlotsFrom(Promise.resolve());
  delete pageSlots.drawHint;
});

describe('page slots filled by modules that arrive after the first ask', () => {
  it('serves an entry asked for before its module ran, once the module has run', async () => {
    const modules = deferred();
    fillSlotsFrom(modules.promise.then(() => (pageSlots.drawHint = async () => ({ default: Card }))));
    const asked = loadPageSlot('drawHint');
    modules.resolve();
    await expect(asked).resolves.toBe(Card);
  });

  it('serves the entry of the real slot module while its chunk is still loading', async () => {
    fillSlotsFrom(import('../recorderSettings/slot'));
    const asked = loadPageSlot('recorderSettings');
    await expect(asked).resolves.toBeTypeOf('function');
    delete pageSlots.recorderSettings;
  });

  it.each([
    ['a slot module that could not load', () => Promise.reject(new Error('chunk missing')), /chunk missing/],
    ['an entry no module filled', () => Promise.resolve(), /drawHint is not part of this build/],
  ])('fails the ask for %s', async (_, modules, message) => {
    fillSlotsFrom(modules());
    await expect(loadPageSlot('drawHint')).rejects.toThrow(message);
  });
});
