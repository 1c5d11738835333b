// @vitest-environment jsdom
import type { i18n as I18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editorTexts from '../../locales/en/editor.json';
import { actAsync, render, type Rendered } from '../../testing/render';
import { englishTexts } from '../../testing/i18n';
import { followPosition, readsBack, revealGroupEnd } from './liveReveal';
import { LiveTranscript } from './LiveTranscript';

/** Boxes of words 20 px high at the given line tops. */
const lines = (...tops: number[]) => tops.map((top) => ({ top, bottom: top + 20 }));

describe('the groups of the live preview', () => {
  it.each([
    ['a group stops before the word that starts a fourth line', lines(0, 0, 0, 21, 21, 42, 63, 63), 0, 1000, 6],
    ['a word less than 2 px lower stays on its line', lines(0, 1, 2, 3, 4), 0, 1000, 5],
    ['a group stays within 40 % of the visible height', lines(0, 0, 21, 42, 63), 0, 100, 2],
    ['a group starts where the shown words end', lines(0, 21, 42, 63, 84, 105), 2, 1000, 5],
    ['one word taller than the limit still goes', lines(0, 21), 0, 10, 1],
    ['nothing waits', lines(0, 21), 2, 1000, 2],
    ['a preview without height limits by lines alone', lines(0, 21, 42, 63), 0, 0, 3],
  ])('%s', (_, boxes, from, height, end) => {
    expect(revealGroupEnd(boxes, from, height)).toBe(end);
  });

  it('follows with the last word 48 px above the bottom, never above the top', () => {
    expect(followPosition(500, 300)).toBe(248);
    expect(followPosition(100, 300)).toBe(0);
  });

  it.each([
    ['ArrowUp', false, true],
    ['PageUp', false, true],
    ['Home', false, true],
    [' ', true, true],
    [' ', false, false],
    ['ArrowDown', false, false],
  ])('%s (shift %s) reads back: %s', (key, shift, back) => {
    expect(readsBack(key, shift)).toBe(back);
  });
});

describe('the live preview', () => {
  let i18n: I18n;
  let rendered: Rendered | null = null;
  beforeAll(async () => {
    i18n = await englishTexts('editor', editorTexts);
  });
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
    // Every word on a line of its own, so that a group holds three words.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const words = [...document.querySelectorAll('.liveTranscript__word')];
      const top = Math.max(0, words.indexOf(this)) * 21;
      return { top, bottom: top + 20, left: 0, right: 50, width: 50, height: 20, x: 0, y: top, toJSON: () => ({}) };
    });
  });
  afterEach(async () => {
    await rendered?.unmount();
    rendered = null;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const words = (n: number) => Array.from({ length: n }, (_, i) => ({ text: `w${i}`, sourceStart: i, sourceEnd: i + 0.5 }));
  const shown = () => document.querySelectorAll('.liveTranscript__word:not(.liveTranscript__word--pending)').length;
  const tree = (n: number, onScrollState = vi.fn()) => (
    <I18nextProvider i18n={i18n}>
      <LiveTranscript words={words(n)} onScrollState={onScrollState} />
    </I18nextProvider>
  );
  const advance = (ms: number) => actAsync(() => vi.advanceTimersByTime(ms));

  it('reveals three lines at a time every 750 ms, and everything 1,080 ms after words first waited', async () => {
    rendered = await render(tree(8));
    expect(shown()).toBe(0);
    await advance(1);
    expect(shown()).toBe(3);
    expect(document.querySelectorAll('.liveTranscript__word--fade').length).toBe(3);
    await advance(700);
    expect(shown()).toBe(3);
    await advance(60);
    expect(shown()).toBe(6);
    await advance(330);
    expect(shown()).toBe(8);
    // The flush shows the rest without a fade.
    expect(document.querySelectorAll('.liveTranscript__word--fade').length).toBe(0);
  });

  it('stops following on a wheel up, and "Jump to latest" shows everything and follows again', async () => {
    const onScrollState = vi.fn();
    rendered = await render(tree(8, onScrollState));
    await advance(1);
    const view = document.querySelector<HTMLElement>('.liveTranscript__doc')!;
    expect(document.querySelector('.liveTranscript__jump')).toBeNull();
    await actAsync(() => view.dispatchEvent(new WheelEvent('wheel', { deltaY: -40, bubbles: true })));
    const jump = document.querySelector<HTMLButtonElement>('.liveTranscript__jump')!;
    expect(jump.textContent).toBe('Jump to latest');
    expect(onScrollState).toHaveBeenLastCalledWith({ top: 0, following: false });
    await actAsync(() => jump.click());
    expect(shown()).toBe(8);
    expect(document.querySelector('.liveTranscript__jump')).toBeNull();
    expect(document.activeElement).toBe(view);
    expect(onScrollState).toHaveBeenLastCalledWith({ top: 0, following: true });
  });

  it('a key that reads back stops following too', async () => {
    rendered = await render(tree(4));
    const view = document.querySelector<HTMLElement>('.liveTranscript__doc')!;
    await actAsync(() => view.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageUp', bubbles: true })));
    expect(view.dataset.following).toBe('false');
  });
});
