// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n/localization';
import { actAsync, render, type Rendered } from '../testing/render';
import { ErrorBoundary, errorDetails } from './ErrorBoundary';

describe('errorDetails', () => {
  it.each([
    [
      Object.assign(new TypeError('x is undefined'), {
        stack: 'TypeError: x is undefined\n    at Editor (editor.tsx:10:3)\n    at render',
      }),
      'TypeError: x is undefined\nat Editor (editor.tsx:10:3)',
    ],
    [{ name: '', message: '' }, 'Error: Unknown error'],
    ['plain text thrown', 'Error: Unknown error'],
    [null, 'Error: Unknown error'],
  ])('%j', (error, expected) => {
    expect(errorDetails(error)).toBe(expected);
  });
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

describe('ErrorBoundary', () => {
  it('replaces a failing editor with the error card, and Try again renders it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Editor() {
      if (fail) throw new Error('broken timeline');
      return <p id="editor">editor</p>;
    }
    rendered = await render(
      <I18nextProvider i18n={i18n}>
        <ErrorBoundary>
          <Editor />
        </ErrorBoundary>
      </I18nextProvider>,
    );
    const card = document.querySelector('.lq-error-card')!;
    expect(card.querySelector('h2')?.textContent).toBe('Something went wrong');
    expect(card.querySelector('pre')?.textContent).toMatch(/^Error: broken timeline/);
    expect([...card.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Try again',
      'Reload app',
      'Copy details',
      'Email support',
    ]);
    expect(console.error).toHaveBeenCalledWith('[ErrorBoundary]', expect.any(Error), expect.any(String));
    fail = false;
    await actAsync(() => card.querySelector('button')!.click());
    expect(document.querySelector('#editor')).not.toBeNull();
  });
});
