import { afterEach, describe, expect, it } from 'vitest';
import { Store, type StoreChangePayload } from './store';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// One in-memory store per file name, reporting changes as the core does.
function fakeStores(): Map<string, Map<string, unknown>> {
  const byName = new Map<string, Map<string, unknown>>();
  const byRid = new Map<number, [string, Map<string, unknown>]>();
  let nextRid = 1;
  const report = (rid: number, key: string, value: unknown, exists: boolean) => {
    const payload: StoreChangePayload = { path: `/data/${byRid.get(rid)?.[0]}`, resourceId: rid, key, value, exists };
    fake.emitEvent('store://change', payload);
  };
  const values = (args: Record<string, unknown>) => byRid.get(args.rid as number)![1];
  fake = installFakeCore()
    .handle('store:load', ({ path }) => {
      const name = path as string;
      if (!byName.has(name)) byName.set(name, new Map());
      const rid = nextRid++;
      byRid.set(rid, [name, byName.get(name)!]);
      return rid;
    })
    .handle('store:get_store', () => null)
    .handle('store:get', (args) => {
      const map = values(args);
      return [map.get(args.key as string) ?? null, map.has(args.key as string)];
    })
    .handle('store:set', (args) => {
      values(args).set(args.key as string, args.value);
      report(args.rid as number, args.key as string, args.value, true);
      return null;
    })
    .handle('store:delete', (args) => {
      const existed = values(args).delete(args.key as string);
      if (existed) report(args.rid as number, args.key as string, null, false);
      return existed;
    })
    .handle('store:entries', (args) => [...values(args).entries()])
    .handle('store:save', () => null);
  return byName;
}

describe('Store', () => {
  it('reads absent keys as undefined and a stored null as null', async () => {
    fakeStores();
    const store = await Store.load('window-settings.json');
    expect(await store.get('windowBackground')).toBeUndefined();
    await store.set('windowBackground', '#0f1115');
    await store.set('cleared', null);
    expect(await store.get('windowBackground')).toBe('#0f1115');
    expect(await store.get('cleared')).toBeNull();
    expect(await store.entries()).toEqual([
      ['windowBackground', '#0f1115'],
      ['cleared', null],
    ]);
    await store.save();
    expect(fake.callsTo('store:save')[0]?.args).toEqual({ rid: store.rid });
  });

  it('hears changes of its own key in its own store only, until unlistened', async () => {
    fakeStores();
    const settings = await Store.load('window-settings.json');
    const other = await Store.load('usage-stats.json');
    const seen: unknown[] = [];
    const unlisten = await settings.onKeyChange<string>('windowBackground', (value) => seen.push(value));

    await settings.set('windowBackground', '#112233');
    await settings.set('minimizeToTray', true);
    await other.set('windowBackground', '#ffffff');
    await settings.delete('windowBackground');
    await settle();
    await unlisten();
    await settings.set('windowBackground', '#445566');
    await settle();

    expect(seen).toEqual(['#112233', undefined]);
  });

  it('answers null from get when the store is not open', async () => {
    fakeStores();
    expect(await Store.get('never-opened.json')).toBeNull();
  });
});
