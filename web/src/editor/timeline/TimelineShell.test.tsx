// @vitest-environment jsdom
// The timeline card without clips to draw: which state it is in and what each state tells.

import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { render, type Rendered } from '../../testing/render';
import { shellState, TimelineShell, type ShellState } from './TimelineShell';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

async function show(state: ShellState, error: string | null = null) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <TimelineShell state={state} error={error} />
    </I18nextProvider>,
  );
  return shown.container;
}

describe('the timeline without clips to draw', () => {
  it.each([
    { name: 'an empty project', adding: false, clips: 0, kind: 'none' },
    { name: 'media being added to an empty project', adding: true, clips: 0, kind: 'loading' },
    { name: 'media being added next to clips with nothing to draw', adding: true, clips: 2, kind: 'loading' },
    { name: 'clips with nothing to draw', adding: false, clips: 2, kind: 'empty' },
  ])('is in the $kind state for $name', ({ adding, clips, kind }) => {
    expect(shellState(adding, clips, 5).kind).toBe(kind);
  });

  it.each([
    { state: { kind: 'none' } as ShellState, text: 'Click “Add media” in the left panelThen drag your media onto the timeline.' },
    { state: { kind: 'loading' } as ShellState, text: 'Generating waveform...' },
    { state: { kind: 'empty', audioSeconds: 125 } as ShellState, text: 'No waveform data · 2m 05s of audio' },
    { state: { kind: 'empty', audioSeconds: 0 } as ShellState, text: 'No waveform data' },
  ])('tells "$text"', async ({ state, text }) => {
    const shell = await show(state);
    expect(shell.textContent).toBe(text);
  });

  it('shows its progress politely and, once nothing is drawn, a failed analysis as an alert', async () => {
    const loading = await show({ kind: 'loading' }, 'decode failed');
    expect(loading.querySelector('[role="status"]')?.getAttribute('aria-live')).toBe('polite');
    expect(loading.querySelector('progress')?.hasAttribute('value')).toBe(false);
    expect(loading.querySelector('[role="alert"]')).toBeNull();
    await shown!.unmount();
    const empty = await show({ kind: 'empty', audioSeconds: 0 }, 'decode failed');
    expect(empty.querySelector('[role="alert"]')?.textContent).toBe('Waveform failed: decode failed');
  });
});
