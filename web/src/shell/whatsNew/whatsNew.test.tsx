// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { actAsync, render, type Rendered } from '../../testing/render';

const KEY = 've_app_updates';
let fake: FakeCore | null = null;
let rendered: Rendered | null = null;

afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  fake?.uninstall();
  fake = null;
  localStorage.clear();
});

// One start of the main page: fresh modules, the hook mounted once the project list has loaded.
// Waits for the dialog to open, or, when it should not, until the notes would have been read.
async function startPage(expectOpen: boolean): Promise<boolean> {
  vi.resetModules();
  const { useWhatsNewAfterUpdate, loadReleases } = await import('./whatsNew');
  const { appDialogs } = await import('../appDialogs');
  function Probe() {
    useWhatsNewAfterUpdate(true);
    return null;
  }
  rendered = await render(<Probe />);
  if (expectOpen) {
    await vi.waitFor(() => expect(appDialogs.get().whatsNew).toBe(true), { timeout: 10_000 });
  } else {
    await actAsync(async () => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      await loadReleases();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
  const opened = appDialogs.get().whatsNew;
  await rendered.unmount();
  rendered = null;
  return opened;
}

describe("What's new after an update", () => {
  it('opens once after the version changed, and not on the next start of the same version', async () => {
    fake = installFakeCore({ label: 'main' });
    localStorage.setItem(KEY, JSON.stringify({ lastSeenVersion: '1.7.0' }));
    expect(await startPage(true)).toBe(true);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ lastSeenVersion: '1.9.0' });
    expect(await startPage(false)).toBe(false);
  });

  it('opens nothing on a fresh installation, but remembers the running version', async () => {
    fake = installFakeCore({ label: 'main' });
    expect(await startPage(false)).toBe(false);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ lastSeenVersion: '1.9.0' });
  });

  it('keeps a newer stored version, and opens nothing in a plain browser', async () => {
    localStorage.setItem(KEY, JSON.stringify({ lastSeenVersion: '1.7.0' }));
    expect(await startPage(false)).toBe(false);
    localStorage.setItem(KEY, JSON.stringify({ lastSeenVersion: '2.0.0' }));
    fake = installFakeCore({ label: 'main' });
    expect(await startPage(false)).toBe(false);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ lastSeenVersion: '2.0.0' });
  });
});
