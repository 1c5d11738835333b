// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { actAsync, render, type Rendered } from '../testing/render';
import { createFlagStore, createPrefsStore, createTextPrefsStore, type PrefsStore } from './createPrefsStore';
import { asRecord, numberField } from './fields';

interface Volume {
  level: number;
  muted: boolean;
}

const volumeStore = () =>
  createPrefsStore<Volume>({
    key: 've_test_volume',
    tag: 'volume',
    defaults: () => ({ level: 50, muted: false }),
    parse: (raw) => {
      const r = asRecord(raw);
      return { level: numberField(r.level, 50, 0, 100), muted: typeof r.muted === 'boolean' ? r.muted : false };
    },
  });

// Another window of the application writes the key: its storage changes and this window gets the event.
function writeFromOtherWindow(key: string, text: string | null): void {
  if (text === null) localStorage.removeItem(key);
  else localStorage.setItem(key, text);
  window.dispatchEvent(new StorageEvent('storage', { key }));
}

beforeEach(() => localStorage.clear());

describe('createPrefsStore load', () => {
  it.each([
    ['absent', null, { level: 50, muted: false }],
    ['valid', '{"level":20,"muted":true}', { level: 20, muted: true }],
    ['one field out of range keeps the rest', '{"level":900,"muted":true}', { level: 100, muted: true }],
    ['a mistyped field takes its default', '{"level":"loud","muted":true}', { level: 50, muted: true }],
    ['unparsable text', '{"level":', { level: 50, muted: false }],
    ['a value of the wrong kind', '[1,2]', { level: 50, muted: false }],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('ve_test_volume', stored);
    expect(volumeStore().load()).toEqual(expected);
  });

  it('gives a fresh default each time, so callers cannot share one object', () => {
    const store = volumeStore();
    const first = store.load();
    first.level = 1;
    expect(store.load().level).toBe(50);
  });

  it('reads defaults when storage itself cannot be reached', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(volumeStore().load()).toEqual({ level: 50, muted: false });
  });
});

describe('createPrefsStore save', () => {
  it('writes the encoded value', () => {
    volumeStore().save({ level: 30, muted: true });
    expect(localStorage.getItem('ve_test_volume')).toBe('{"level":30,"muted":true}');
  });

  it('logs a failed save with its tag and never throws', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => volumeStore().save({ level: 30, muted: true })).not.toThrow();
    expect(warn).toHaveBeenCalledWith('[prefs] could not save volume', expect.any(DOMException));
  });
});

describe('text and flag stores', () => {
  const provider = createTextPrefsStore({
    key: 've_test_provider',
    tag: 'provider',
    defaults: () => 'local',
    parse: (raw) => (['local', 'gemini'].includes(raw) ? raw : 'local'),
  });
  const flag = createFlagStore('ve_test_flag', true, 'flag');

  it.each([
    ['a known provider', provider, 'gemini', 'gemini'],
    ['a provider written as JSON', provider, '"gemini"', 'local'],
    ['flag "1"', flag, '1', true],
    ['flag "0"', flag, '0', false],
    ['flag "true"', flag, 'true', true],
    ['an empty flag', flag, '', true],
  ] as [string, { key: string; load(): unknown }, string, unknown][])('%s', (_name, store, stored, expected) => {
    localStorage.setItem(store.key, stored);
    expect(store.load()).toBe(expected);
  });

  it('stores text as it is and flags as "1" and "0"', () => {
    provider.save('gemini');
    flag.save(false);
    expect(localStorage.getItem('ve_test_provider')).toBe('gemini');
    expect(localStorage.getItem('ve_test_flag')).toBe('0');
  });
});

describe('usePrefs', () => {
  let rendered: Rendered | null = null;
  let latest: [Volume, (update: Partial<Volume>) => void];

  function Probe({ store }: { store: PrefsStore<Volume> }) {
    latest = store.usePrefs() as typeof latest;
    return <span data-level={latest[0].level} data-muted={String(latest[0].muted)} />;
  }

  afterEach(async () => {
    await rendered?.unmount();
    rendered = null;
  });

  it('starts from the stored value', async () => {
    localStorage.setItem('ve_test_volume', '{"level":70,"muted":true}');
    rendered = await render(<Probe store={volumeStore()} />);
    expect(latest[0]).toEqual({ level: 70, muted: true });
  });

  it('merges a partial update, validates it and saves it', async () => {
    rendered = await render(<Probe store={volumeStore()} />);
    await actAsync(() => latest[1]({ muted: true }));
    expect(latest[0]).toEqual({ level: 50, muted: true });
    await actAsync(() => latest[1]({ level: -40 }));
    expect(latest[0]).toEqual({ level: 0, muted: true });
    expect(localStorage.getItem('ve_test_volume')).toBe('{"level":0,"muted":true}');
  });

  it('sets a flag from a component and stores it as "1" and "0"', async () => {
    const flag = createFlagStore('ve_test_flag', false, 'test flag');
    let set: (on: boolean) => void = () => undefined;
    function Flag() {
      const [on, update] = flag.usePrefs();
      set = update;
      return <span data-on={String(on)} />;
    }
    rendered = await render(<Flag />);
    await actAsync(() => set(true));
    expect(localStorage.getItem('ve_test_flag')).toBe('1');
    await actAsync(() => set(false));
    expect(localStorage.getItem('ve_test_flag')).toBe('0');
  });

  it('does not write a default that was never changed, nor a value equal to the stored text', async () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    rendered = await render(<Probe store={volumeStore()} />);
    await actAsync(() => latest[1]({ level: 50 }));
    expect(setItem).not.toHaveBeenCalled();
    expect(localStorage.getItem('ve_test_volume')).toBeNull();
  });

  it('follows writes of other windows to its key and a cleared storage', async () => {
    rendered = await render(<Probe store={volumeStore()} />);
    await actAsync(() => writeFromOtherWindow('ve_test_volume', '{"level":12,"muted":true}'));
    expect(latest[0]).toEqual({ level: 12, muted: true });

    await actAsync(() => writeFromOtherWindow('ve_other_key', '{"level":99}'));
    expect(latest[0].level).toBe(12);

    await actAsync(() => {
      localStorage.clear();
      window.dispatchEvent(new StorageEvent('storage', { key: null }));
    });
    expect(latest[0]).toEqual({ level: 50, muted: false });
  });

  it('does not echo a value it just received from another window back into storage', async () => {
    rendered = await render(<Probe store={volumeStore()} />);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    await actAsync(() => {
      localStorage.setItem('ve_test_volume', '{"muted":true,"level":12}');
      window.dispatchEvent(new StorageEvent('storage', { key: 've_test_volume' }));
    });
    expect(setItem).toHaveBeenCalledTimes(1); // the other window's own write above
    expect(latest[0]).toEqual({ level: 12, muted: true });
  });

  it('tells the other copies in the same window of a change', async () => {
    const store = volumeStore();
    let other: Volume | undefined;
    function Other() {
      other = store.usePrefs()[0];
      return null;
    }
    rendered = await render(
      <>
        <Probe store={store} />
        <Other />
      </>,
    );
    await actAsync(() => latest[1]({ level: 33 }));
    expect(other).toEqual({ level: 33, muted: false });
    expect(latest[0]).toEqual({ level: 33, muted: false });
  });

  it('keeps working when a save fails, and the interface keeps the new value', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    rendered = await render(<Probe store={volumeStore()} />);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await actAsync(() => latest[1]({ level: 80 }));
    expect(latest[0].level).toBe(80);
    expect(rendered.container.querySelector('span')?.dataset.level).toBe('80');
    expect(warn).toHaveBeenCalledWith('[prefs] could not save volume', expect.anything());
  });
});
