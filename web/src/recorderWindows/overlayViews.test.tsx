// @vitest-environment jsdom
import type { i18n } from 'i18next';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import native from '../../../src/localization/native_strings/en.json';
import { englishTexts } from '../testing/i18n';
import { actAsync, render, type Rendered } from '../testing/render';
import { DisplayIndicatorView } from './DisplayIndicatorView';
import { DrawHintPill } from './DrawHintPill';
import { RecordingCountdownView } from './RecordingCountdownView';

let texts: i18n;
let view: Rendered | undefined;
beforeAll(async () => {
  texts = await englishTexts('native', native);
});
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  delete window.__recordingCountdown;
  delete window.__displayIndicatorVisible;
  delete window.__drawHint;
});

const show = async (tree: ReactElement) => {
  view = await render(<I18nextProvider i18n={texts}>{tree}</I18nextProvider>);
  return view.container;
};
const set = (name: '__recordingCountdown' | '__displayIndicatorVisible' | '__drawHint', value: unknown, event: string) =>
  actAsync(() => {
    (window as unknown as Record<string, unknown>)[name] = value;
    window.dispatchEvent(new Event(event));
  });
const frames = () => actAsync(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));

describe('the countdown page', () => {
  it('shows each number the core sets, with its own element, and nothing for null', async () => {
    window.__recordingCountdown = 3;
    const root = await show(<RecordingCountdownView />);
    expect(root.querySelector('.recordingCountdown')?.textContent).toBe('Recording in3');
    const first = root.querySelector('.recordingCountdown__n');
    await set('__recordingCountdown', 2, 'recording-countdown');
    const second = root.querySelector('.recordingCountdown__n');
    expect(second?.textContent).toBe('2');
    expect(second).not.toBe(first);
    await set('__recordingCountdown', null, 'recording-countdown');
    expect(root.textContent).toBe('');
  });
});

describe('the display indicator page', () => {
  it('turns on after two frames even when told before its first render, and off at once', async () => {
    window.__displayIndicatorVisible = true;
    const root = await show(<DisplayIndicatorView />);
    const label = () => root.querySelector('.displayIndicator__label');
    expect(label()?.textContent).toBe('This screen will be recorded');
    expect(label()?.getAttribute('data-active')).toBeNull();
    await frames();
    expect(label()?.getAttribute('data-active')).toBe('true');
    await set('__displayIndicatorVisible', false, 'display-indicator-visibility');
    expect(label()?.getAttribute('data-active')).toBeNull();
  });

  it('stays off when told visible and invisible within the two frames', async () => {
    const root = await show(<DisplayIndicatorView />);
    await set('__displayIndicatorVisible', true, 'display-indicator-visibility');
    await set('__displayIndicatorVisible', false, 'display-indicator-visibility');
    await frames();
    expect(root.querySelector('.displayIndicator__label')?.getAttribute('data-active')).toBeNull();
  });
});

describe('the draw hint page', () => {
  it.each([
    [{ toggle: 'Ctrl+D', keep: true, fadeSeconds: 5 }, 'Drawings stay until cleared'],
    [{ toggle: 'Ctrl+D', keep: false, fadeSeconds: 1 }, 'Drawings fade after 1 second without drawing'],
    [{ toggle: 'Ctrl+D', keep: false, fadeSeconds: 5 }, 'Drawings fade after 5 seconds without drawing'],
  ])('says how to stop and %j', async (hint, second) => {
    const root = await show(<DrawHintPill />);
    expect(root.textContent).toBe('');
    await set('__drawHint', hint, 'draw-hint');
    expect(root.querySelector('.drawHint')?.firstChild?.textContent).toBe('Drawing — Esc or Ctrl+D to stop');
    expect(root.querySelector('.drawHint__expiry')?.textContent).toBe(second);
    await set('__drawHint', null, 'draw-hint');
    expect(root.textContent).toBe('');
  });
});
