// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { ensureNamespaces } from '../../i18n/localization';
import { actAsync, render, type Rendered } from '../../testing/render';
import { DesktopSwitch } from './DesktopSwitch';

let fake: FakeCore | null = null;
let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  fake?.uninstall();
  fake = null;
});

const REASON = 'This desktop has no tray.';

async function show(stored: boolean, available: () => Promise<boolean>) {
  await ensureNamespaces(['common']);
  fake = installFakeCore({ label: 'main' });
  rendered = await render(
    <DesktopSwitch
      label="Minimize"
      hint="Hides it."
      load={async () => stored}
      save={async () => {}}
      readFailure="read failed"
      saveFailure="save failed"
      availability={{ available, reason: REASON }}
    />,
  );
  await actAsync(() => Promise.resolve());
  const input = rendered.container.querySelector<HTMLInputElement>('input[role="switch"]')!;
  const hint = rendered.container.querySelector('.lq-hint')!.textContent;
  return { input, hint };
}

describe('DesktopSwitch', () => {
  it.each([
    // stored, available, disabled, hint
    [false, true, false, 'Hides it.'],
    [false, false, true, REASON],
    // Still on although the desktop lost what it needs: it can always be turned off.
    [true, false, false, REASON],
  ])('stored %s with available %s: disabled %s, hint "%s"', async (stored, available, disabled, hint) => {
    const shown = await show(stored, async () => available);
    expect(shown.input.disabled).toBe(disabled);
    expect(shown.input.checked).toBe(stored);
    expect(shown.hint).toBe(hint);
  });

  it('counts a failed availability question as available', async () => {
    const shown = await show(false, () => Promise.reject(new Error('Command tray_available not found')));
    expect(shown.input.disabled).toBe(false);
    expect(shown.hint).toBe('Hides it.');
  });
});
