// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n/localization';
import { actAsync, render, type Rendered } from '../testing/render';
import { SnackbarProvider, useSnackbar, type SnackbarApi } from './snackbar';

let api: SnackbarApi;
function Grab() {
  api = useSnackbar();
  return null;
}

let rendered: Rendered | null = null;
beforeEach(async () => {
  vi.useFakeTimers();
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <SnackbarProvider>
        <Grab />
      </SnackbarProvider>
    </I18nextProvider>,
  );
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  vi.useRealTimers();
});

const shown = () => [...document.querySelectorAll('.lq-snackbar')].map((e) => e.querySelector('.lq-snackbar-message')!.textContent);
const advance = (ms: number) => actAsync(() => vi.advanceTimersByTime(ms));
const stack = () => document.querySelector<HTMLElement>('.lq-snackbars')!;

describe('snackbars', () => {
  it('show at most three: a fourth pushes out the oldest', async () => {
    await actAsync(() => ['one', 'two', 'three', 'four'].forEach((m) => api.show(m, { tone: 'error' })));
    expect(shown()).toEqual(['two', 'three', 'four']);
  });

  it('time out by tone: info after 4 s, success after 6 s, errors never', async () => {
    await actAsync(() => {
      api.show('info');
      api.show('saved', { tone: 'success' });
      api.show('broken', { tone: 'error' });
    });
    await advance(4000 + 180);
    expect(shown()).toEqual(['saved', 'broken']);
    await advance(2000);
    expect(shown()).toEqual(['broken']);
    await advance(60_000);
    expect(shown()).toEqual(['broken']);
  });

  it('hold every timer while hovered, and restart each with its full duration on leave', async () => {
    await actAsync(() => api.show('info'));
    await advance(3000);
    await actAsync(() => stack().dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    await advance(10_000);
    expect(shown()).toEqual(['info']);
    await actAsync(() => stack().dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body })));
    await advance(3900);
    expect(shown()).toEqual(['info']);
    await advance(100 + 180);
    expect(shown()).toEqual([]);
  });

  it('play the leaving state before removal, once', async () => {
    let id = 0;
    await actAsync(() => (id = api.show('bye', { tone: 'error' })));
    await actAsync(() => {
      api.dismiss(id);
      api.dismiss(id);
    });
    expect(document.querySelector('.lq-snackbar')?.getAttribute('data-state')).toBe('closed');
    await advance(180);
    expect(shown()).toEqual([]);
  });

  it('drop quiet notices unless they are errors', async () => {
    await actAsync(() => {
      api.show('background detail', { quiet: true });
      api.show('real problem', { tone: 'error', quiet: true });
    });
    expect(shown()).toEqual(['real problem']);
  });

  it('mark errors as alerts and split a title from its details', async () => {
    await actAsync(() => api.show('Export failed\nffmpeg exited with 1', { tone: 'error' }));
    const entry = document.querySelector('.lq-snackbar')!;
    expect(entry.getAttribute('role')).toBe('alert');
    expect(entry.querySelector('strong')?.textContent).toBe('Export failed');
    expect(entry.querySelector('pre')?.textContent).toBe('ffmpeg exited with 1');
    expect(stack().getAttribute('aria-label')).toBe('Notifications');
    expect(entry.querySelector('.lq-snackbar-close')?.getAttribute('aria-label')).toBe('Dismiss notification');
  });

  it('run an action and dismiss unless told not to', async () => {
    const onClick = vi.fn();
    await actAsync(() => api.show('Undo?', { tone: 'error', action: { label: 'Undo', onClick, dismissOnClick: false } }));
    await actAsync(() => document.querySelector<HTMLButtonElement>('.lq-snackbar-action')!.click());
    await advance(500);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(shown()).toEqual(['Undo?']);
  });
});

describe('useSnackbar', () => {
  it('fails outside the provider', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(render(<Grab />)).rejects.toThrow('useSnackbar must be used inside <SnackbarProvider>');
  });
});
