import { afterEach, describe, expect, it } from 'vitest';
import { currentWindowLabel, isDesktop } from './platform';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore | undefined;
afterEach(() => fake?.uninstall());

describe('platform', () => {
  it('reports a plain browser when no bridge is present', () => {
    expect(isDesktop()).toBe(false);
    expect(currentWindowLabel()).toBeNull();
  });

  it('reports the desktop shell and the injected window label', () => {
    fake = installFakeCore({ label: 'recorder-settings' });
    expect(isDesktop()).toBe(true);
    expect(currentWindowLabel()).toBe('recorder-settings');
  });

  it('goes back to the browser path once the fake is uninstalled', () => {
    installFakeCore().uninstall();
    expect(isDesktop()).toBe(false);
  });
});
