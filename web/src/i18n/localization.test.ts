// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import type { Dictionary } from './dictionaries';
import { createLocalization, localEngineDetailText, type DictionaryLoader } from './localization';
import type { Namespace } from './namespaces';

interface PendingLoad {
  language: string;
  namespace: Namespace;
  resolve(dict: Dictionary): void;
  reject(error: Error): void;
}

/** A loader whose every load waits until the test answers it. */
function controlledLoader() {
  const pending: PendingLoad[] = [];
  const loader: DictionaryLoader = (language, namespace) =>
    new Promise<Dictionary>((resolve, reject) => pending.push({ language, namespace, resolve, reject }));
  const settle = async (language: string, dict: (ns: Namespace) => Dictionary = () => ({})) => {
    for (const load of pending.filter((p) => p.language === language)) {
      pending.splice(pending.indexOf(load), 1);
      load.resolve(dict(load.namespace));
    }
    await flush();
  };
  const fail = async (language: string) => {
    for (const load of pending.filter((p) => p.language === language)) {
      pending.splice(pending.indexOf(load), 1);
      load.reject(new Error(`no ${language}`));
    }
    await flush();
  };
  return { loader, pending, settle, fail };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

const greeting =
  (text: string) =>
  (ns: Namespace): Dictionary =>
    ns === 'common' ? { close: text } : {};

let fake: FakeCore;
let stops: (() => void)[] = [];

beforeEach(() => {
  localStorage.clear();
  fake = installFakeCore().handle('sync_native_language', () => null);
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['en-US']);
});

afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  fake.uninstall();
});

function start(loader: DictionaryLoader, namespaces: Namespace[] = ['common']) {
  const l10n = createLocalization({ loadDictionary: loader });
  stops.push(l10n.initializeLocalization(namespaces));
  return l10n;
}

describe('language requests', () => {
  it('applies only the newest: German then French quickly shows and stores only French', async () => {
    const { loader, settle } = controlledLoader();
    const l10n = start(loader);
    await l10n.whenLocalizationReady();
    const heard: string[] = [];
    l10n.subscribeLanguagePreference((p) => heard.push(p));

    const german = l10n.setLanguagePreference('de');
    const french = l10n.setLanguagePreference('fr');
    await settle('fr', greeting('Fermer'));
    await french;
    await settle('de', greeting('Schließen'));
    await german;
    await l10n.whenLocalizationReady();

    expect(l10n.i18n.language).toBe('fr');
    expect(l10n.i18n.t('close')).toBe('Fermer');
    expect(l10n.getLanguagePreference()).toBe('fr');
    expect(localStorage.getItem('ve_language')).toBe('fr');
    expect(heard).toEqual(['fr']);
    expect(document.documentElement.lang).toBe('fr');
    expect(fake.callsTo('sync_native_language').map((c) => c.args)).toContainEqual({ preference: 'fr' });
    expect(fake.callsTo('sync_native_language').map((c) => c.args)).not.toContainEqual({ preference: 'de' });
  });

  it('an older request that finishes first is still dropped', async () => {
    const { loader, settle } = controlledLoader();
    const l10n = start(loader);
    await l10n.whenLocalizationReady();
    const german = l10n.setLanguagePreference('de');
    const french = l10n.setLanguagePreference('fr');
    await settle('de', greeting('Schließen'));
    await german;
    expect(l10n.i18n.language).toBe('en');
    await settle('fr', greeting('Fermer'));
    await french;
    expect(l10n.i18n.language).toBe('fr');
    expect(localStorage.getItem('ve_language')).toBe('fr');
  });

  it('a failed load rejects, keeps the previous language and stores nothing', async () => {
    const { loader, settle, fail } = controlledLoader();
    const l10n = start(loader);
    await l10n.whenLocalizationReady();
    const italian = l10n.setLanguagePreference('it');
    await settle('it', greeting('Chiudi'));
    await italian;

    const japanese = l10n.setLanguagePreference('ja');
    const outcome = japanese.catch((error: Error) => error.message);
    await fail('ja');
    expect(await outcome).toBe('no ja');
    await l10n.whenLocalizationReady();
    expect(l10n.i18n.language).toBe('it');
    expect(l10n.getPendingPreference()).toBe('it');
    expect(localStorage.getItem('ve_language')).toBe('it');
  });

  it('a failed dictionary is loaded again by the next request', async () => {
    const { loader, settle, fail, pending } = controlledLoader();
    const l10n = start(loader);
    await l10n.whenLocalizationReady();
    const first = l10n.setLanguagePreference('es').catch(() => undefined);
    await fail('es');
    await first;
    const second = l10n.setLanguagePreference('es');
    expect(pending.some((p) => p.language === 'es')).toBe(true);
    await settle('es', greeting('Cerrar'));
    await second;
    expect(l10n.i18n.t('close')).toBe('Cerrar');
  });

  it('shares one load of a dictionary between requests for the same language', async () => {
    const loader = vi.fn<DictionaryLoader>(async () => ({}));
    const l10n = start(loader);
    await Promise.all([l10n.setLanguagePreference('ko'), l10n.setLanguagePreference('ko')]);
    await l10n.setLanguagePreference('ko');
    expect(loader.mock.calls.filter(([language]) => language === 'ko')).toEqual([['ko', 'common']]);
  });

  it('shows the English text where a language lacks one, and the English set loads beside it', async () => {
    const loader = vi.fn<DictionaryLoader>(async (language, ns): Promise<Dictionary> =>
      language === 'ko' && ns === 'common' ? { search: '검색', close: '' } : {},
    );
    const l10n = start(loader);
    await l10n.setLanguagePreference('ko');
    expect(l10n.i18n.t('search')).toBe('검색');
    expect(l10n.i18n.t('close')).toBe('Close');
    expect(l10n.i18n.t('settingSaveError')).toBe('Could not save this setting. Try again.');
  });

  it('resolves "system" from the browser languages and follows their change', async () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['sv-SE', 'de-CH']);
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.whenLocalizationReady();
    expect(l10n.i18n.language).toBe('de');
    expect(l10n.getLanguagePreference()).toBe('system');

    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['zh-TW']);
    window.dispatchEvent(new Event('languagechange'));
    await l10n.whenLocalizationReady();
    expect(l10n.i18n.language).toBe('zh-Hant');
    expect(localStorage.getItem('ve_language')).toBeNull();
  });

  it('follows a language chosen in another window', async () => {
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.whenLocalizationReady();
    localStorage.setItem('ve_language', 'ja');
    window.dispatchEvent(new StorageEvent('storage', { key: 've_language' }));
    await l10n.whenLocalizationReady();
    expect(l10n.i18n.language).toBe('ja');
    expect(l10n.getLanguagePreference()).toBe('ja');
  });

  it('reads an unknown stored language as "system"', async () => {
    localStorage.setItem('ve_language', 'xx');
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.whenLocalizationReady();
    expect(l10n.getLanguagePreference()).toBe('system');
    expect(l10n.i18n.language).toBe('en');
  });

  it('logs a failed language sync and goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.handle('sync_native_language', () => {
      throw 'the store is locked';
    });
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.setLanguagePreference('de');
    await flush();
    expect(l10n.i18n.language).toBe('de');
    expect(warn).toHaveBeenCalledWith('[localization] could not sync native language:', expect.anything());
  });
});

describe('ensureNamespaces', () => {
  it('waits for a language change in progress, then loads the namespace in the new language', async () => {
    const { loader, settle, pending } = controlledLoader();
    const l10n = start(loader);
    await l10n.whenLocalizationReady();
    const german = l10n.setLanguagePreference('de');
    const settings = l10n.ensureNamespaces(['settings']);
    await flush();
    expect(pending.some((p) => p.namespace === 'settings')).toBe(false);
    await settle('de', greeting('Schließen'));
    await german;
    await flush();
    expect(pending.map((p) => `${p.language}/${p.namespace}`)).toEqual(['de/settings']);
    await settle('de', (ns): Dictionary => (ns === 'settings' ? { title: 'Einstellungen' } : {}));
    await settings;
    expect(l10n.i18n.t('title', { ns: 'settings' })).toBe('Einstellungen');
  });
});

describe('texts', () => {
  it('interpolate values as text and choose plurals by count', async () => {
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.whenLocalizationReady();
    const t = l10n.i18n.t;
    expect(t('time.days', { count: 1 })).toBe('1 day ago');
    expect(t('time.days', { count: 3 })).toBe('3 days ago');
    expect(t('sortOptionWithDirection', { option: '<b>Name</b>', direction: 'A–Z' })).toBe('<b>Name</b>, A–Z');
  });

  it('bind the window title to the native text and follow the language', async () => {
    const loader = vi.fn<DictionaryLoader>(async (language, ns): Promise<Dictionary> =>
      language === 'de' && ns === 'native' ? { window: { drawHint: 'Zeichnen' } } : {},
    );
    const l10n = start(loader, ['native']);
    await l10n.whenLocalizationReady();
    const stop = l10n.bindDocumentTitle('drawHint');
    expect(document.title).toBe('Drawing');
    await l10n.setLanguagePreference('de');
    expect(document.title).toBe('Zeichnen');
    stop();
  });

  it('give the local engine its native detail texts for known codes only', async () => {
    const l10n = start(vi.fn<DictionaryLoader>(async () => ({})));
    await l10n.whenLocalizationReady();
    expect(l10n.localEngineDetailText({ detailCode: 'modelRepairNeeded', detail: 'x' })).toBe(
      'Local files need repair. Download the model again.',
    );
    expect(l10n.localEngineDetailText({ detailCode: 'somethingElse', detail: 'disk full' })).toBe('disk full');
  });
});

describe('local engine details', () => {
  it('translates the known detail codes and passes any other detail through', async () => {
    const { loader } = controlledLoader();
    const l10n = start(loader, ['native']);
    await l10n.whenLocalizationReady();
    expect(l10n.localEngineDetailText({ detailCode: 'modelRepairNeeded', detail: 'raw' })).toBe(
      'Local files need repair. Download the model again.',
    );
    expect(l10n.localEngineDetailText({ detailCode: 'other', detail: 'The worker stopped.' })).toBe(
      'The worker stopped.',
    );
    expect(l10n.localEngineDetailText({})).toBeNull();
    // The page's own localisation answers the same.
    expect(localEngineDetailText({ detailCode: 'workerOutdated' })).toMatch(/^Free transcription needs an update/);
  });
});
