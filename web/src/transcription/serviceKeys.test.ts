// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { readServiceKey, removeAllServiceKeys, saveServiceKey, subscribeServiceKeys, type KeyProvider } from './serviceKeys';

let core: FakeCore;
let keyring: Map<string, string>;
let settings: Record<string, unknown>;
let refuseWrites: string | undefined;

beforeEach(() => {
  keyring = new Map();
  settings = {};
  refuseWrites = undefined;
  localStorage.clear();
  core = installFakeCore()
    .handle('read_service_key', ({ provider }) => keyring.get(String(provider)) ?? null)
    .handle('save_service_key', ({ provider, key }) => {
      if (refuseWrites) throw refuseWrites;
      keyring.set(String(provider), String(key));
      return null;
    })
    .handle('delete_service_key', ({ provider }) => {
      keyring.delete(String(provider));
      return null;
    })
    .handle('store:load', () => 3)
    .handle('store:get', ({ key }) => [settings[String(key)] ?? null, String(key) in settings])
    .handle('store:delete', ({ key }) => {
      const had = String(key) in settings;
      delete settings[String(key)];
      return had;
    })
    .handle('store:save', () => null);
});
afterEach(() => core.uninstall());

describe('service keys in the desktop application', () => {
  it('trims a saved key, reads it back from the credential store and tells the listeners', async () => {
    const told: KeyProvider[] = [];
    const stop = subscribeServiceKeys((provider) => told.push(provider));
    await saveServiceKey('scribe', '  sk_live_1  ');
    expect(keyring.get('scribe')).toBe('sk_live_1');
    expect(await readServiceKey('scribe')).toBe('sk_live_1');
    expect(told).toEqual(['scribe']);
    stop();
  });

  it('moves a key left in browser storage into the credential store', async () => {
    localStorage.setItem('ve_scribe_key', ' old-key ');
    expect(await readServiceKey('scribe')).toBe('old-key');
    expect(keyring.get('scribe')).toBe('old-key');
    expect(localStorage.getItem('ve_scribe_key')).toBeNull();
  });

  it('prefers the settings store over browser storage and clears both after the move', async () => {
    settings['googleAiStudio.apiKey'] = 'from-settings';
    localStorage.setItem('ve_api_key', 'from-storage');
    expect(await readServiceKey('gemini')).toBe('from-settings');
    expect(keyring.get('gemini')).toBe('from-settings');
    expect(settings).toEqual({});
    expect(localStorage.getItem('ve_api_key')).toBeNull();
  });

  it('keeps an old key in place when the move fails, and still serves it', async () => {
    settings['openRouter.apiKey'] = 'or-key';
    refuseWrites = 'Cannot create an item in a locked collection';
    expect(await readServiceKey('mai')).toBe('or-key');
    expect(settings['openRouter.apiKey']).toBe('or-key');
    refuseWrites = undefined;
    expect(await readServiceKey('mai')).toBe('or-key');
    expect(settings).toEqual({});
  });

  it('a failed save reports the store and writes the key nowhere else, but listeners still hear of it', async () => {
    const told: KeyProvider[] = [];
    const stop = subscribeServiceKeys((provider) => {
      told.push(provider);
      throw new Error('listener broke');
    });
    refuseWrites = 'Cannot create an item in a locked collection';
    await expect(saveServiceKey('gemini', 'AIza-secret')).rejects.toThrow('Cannot create an item in a locked collection');
    expect(told).toEqual(['gemini']);
    expect(settings).toEqual({});
    expect(localStorage.length).toBe(0);
    stop();
  });

  it('saving blank text removes the key and its old copies; the reset removes all three', async () => {
    keyring.set('gemini', 'k');
    settings['googleAiStudio.apiKey'] = 'old';
    localStorage.setItem('ve_api_key', 'older');
    await saveServiceKey('gemini', '   ');
    expect(keyring.has('gemini')).toBe(false);
    expect(settings).toEqual({});
    expect(localStorage.getItem('ve_api_key')).toBeNull();
    expect(await readServiceKey('gemini')).toBeUndefined();

    keyring.set('scribe', 'a').set('mai', 'b');
    await removeAllServiceKeys();
    expect(keyring.size).toBe(0);
  });

  it('a credential store that cannot be read counts as no key', async () => {
    core.handle('read_service_key', () => {
      throw 'Cannot autolaunch D-Bus without X11 $DISPLAY';
    });
    localStorage.setItem('ve_scribe_key', 'never-read');
    expect(await readServiceKey('scribe')).toBeUndefined();
  });
});

describe('service keys in a plain browser', () => {
  it('keeps keys in memory only', async () => {
    core.uninstall();
    await saveServiceKey('mai', ' x ');
    expect(await readServiceKey('mai')).toBe('x');
    expect(localStorage.length).toBe(0);
    await saveServiceKey('mai', '');
    expect(await readServiceKey('mai')).toBeUndefined();
    core = installFakeCore();
  });
});
