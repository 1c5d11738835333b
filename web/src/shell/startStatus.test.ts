// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import de from '../locales/de/projects.json';
import en from '../locales/en/projects.json';
import ja from '../locales/ja/projects.json';
import { showStartStatus } from './startStatus';

function page(): HTMLElement {
  const body = document.createElement('body');
  body.innerHTML = '<div id="root"><div class="lq-app lq-app-loading" role="status"></div></div>';
  return body;
}

describe('the start status', () => {
  it.each([
    ['de', de.loading.opening],
    ['ja', ja.loading.opening],
    ['en', en.loading.opening],
    // A code with no dictionary of its own falls back to English.
    ['xx', en.loading.opening],
  ])('says the dictionary\'s "loading.opening" of %s', (language, text) => {
    const root = page();
    showStartStatus(language, root);
    expect(root.querySelector('[role="status"]')?.textContent).toBe(text);
  });

  it('leaves a page without the line as it is', () => {
    const root = document.createElement('body');
    root.innerHTML = '<div id="root"><div class="lq-app">frame</div></div>';
    showStartStatus('de', root);
    expect(root.textContent).toBe('frame');
  });
});
