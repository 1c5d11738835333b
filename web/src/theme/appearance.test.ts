// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A system colour scheme the test can switch, as matchMedia reports it.
function systemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  const other = { matches: false, addEventListener() {}, removeEventListener() {} };
  vi.stubGlobal('matchMedia', (query: string) => (query === '(prefers-color-scheme: dark)' ? media : other));
  return {
    set(next: boolean) {
      dark = next;
      for (const fn of listeners) fn();
    },
  };
}

const theme = () => document.documentElement.getAttribute('data-theme');
let stop: (() => void) | null = null;

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});
afterEach(() => {
  stop?.();
  stop = null;
  vi.unstubAllGlobals();
});

describe('appearance', () => {
  it.each([
    [null, true, 'dark', 'dark'],
    ['light', true, 'light', 'light'],
    ['system', false, 'system', 'light'],
    ['system', true, 'system', 'dark'],
    ['Light', false, 'dark', 'dark'],
  ])('stored %j with a dark system %s gives %s resolved to %s', async (stored, dark, preference, resolved) => {
    if (stored !== null) localStorage.setItem('ve_appearance', stored);
    systemScheme(dark);
    const a = await import('./appearance');
    stop = a.initAppearance();
    expect(a.getAppearance()).toBe(preference);
    expect(a.getResolvedTheme()).toBe(resolved);
    expect(theme()).toBe(resolved);
  });

  it('follows the system while the preference is "system", and only then', async () => {
    const scheme = systemScheme(true);
    const a = await import('./appearance');
    stop = a.initAppearance();
    const heard: string[] = [];
    a.subscribeAppearance((pref, resolved) => heard.push(`${pref}/${resolved}`));
    scheme.set(false);
    expect(theme()).toBe('dark');

    a.setAppearance('system');
    expect(localStorage.getItem('ve_appearance')).toBe('system');
    expect(theme()).toBe('light');
    scheme.set(true);
    expect(theme()).toBe('dark');
    expect(heard).toEqual(['system/light', 'system/dark']);
  });

  it('takes a theme chosen in another window, and the default after storage was cleared', async () => {
    systemScheme(false);
    const a = await import('./appearance');
    stop = a.initAppearance();
    localStorage.setItem('ve_appearance', 'light');
    window.dispatchEvent(new StorageEvent('storage', { key: 've_appearance' }));
    expect(theme()).toBe('light');
    localStorage.clear();
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(theme()).toBe('dark');
  });
});
