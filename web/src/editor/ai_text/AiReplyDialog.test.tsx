// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { WorkspaceContext } from '../workspace/workspaceContext';
import { AiReplyDialog, wrapPromptForAi, type ReplyAnalysis } from './AiReplyDialog';

let i18n: i18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

/** Every reply gives a fix linked to a copy (one group), and a second fix. */
const analyse = (reply: string): ReplyAnalysis<string> => ({
  plan: reply,
  lines: [{ tone: 'ok', text: `checked ${reply.length}` }],
  items: [
    { key: 'a', groupKey: 'g', time: 0, error: null },
    { key: 'a@9', groupKey: 'g', time: 9, error: null },
    { key: 'b', time: 3, error: null },
  ],
});

async function open(onApply = vi.fn(() => 1), onClose = vi.fn()) {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <WorkspaceContext.Provider value={{ readTranscriptText: () => '<!-- marker -->\n1| hello' }}>
        <AiReplyDialog
          title="Proofread transcript"
          subtitle="sub"
          reviewTitle="Review fixes"
          reviewSubtitle="review sub"
          blockedReason={null}
          prompt="PROMPT"
          task="TASK."
          onDownloadTranscriptForAI={() => undefined}
          copyStep="copy step"
          replyStep="reply step"
          placeholder="paste"
          inputLabel="Corrected transcript"
          noun={{ one: 'fix', other: 'fixes' }}
          applyVerb="Apply"
          analyse={analyse}
          renderReview={(_analysis, accepted, onToggle) => (
            <div>
              {['a', 'a@9', 'b'].map((key) => (
                <button key={key} type="button" data-key={key} aria-pressed={accepted.has(key)} onClick={() => onToggle(key)} />
              ))}
            </div>
          )}
          onApply={onApply}
          onClose={onClose}
        />
      </WorkspaceContext.Provider>
    </I18nextProvider>,
  );
  return { onApply, onClose };
}

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const type = (text: string) =>
  actAsync(() => {
    const area = $<HTMLTextAreaElement>('.aiReply textarea');
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
const click = (element: Element) => actAsync(() => (element as HTMLElement).click());
const loadFile = (file: File) =>
  actAsync(async () => {
    const input = $<HTMLInputElement>('.aiReply input[type="file"]');
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
const lines = () => [...document.querySelectorAll('.aiReply__line')].map((l) => l.textContent);

describe('the AI reply dialog', () => {
  it('wraps the prompt around the transcript', () => {
    expect(wrapPromptForAi('Do it.', 'RULES', 'WORDS')).toBe(
      'Do it. The transcript is inside the <transcript> tags; follow the <instructions> after it.\n\n<transcript>\nWORDS\n</transcript>\n\n<instructions>\nRULES\n</instructions>',
    );
  });

  it.each([
    ['reply.pdf', 10, 'reply.pdf is not a text file.'],
    ['reply.txt', 30 * 1024 * 1024, 'reply.txt is too large to be an AI reply.'],
  ])('refuses %s of %d bytes with its sentence and keeps the reply', async (name, size, sentence) => {
    await open();
    await type('kept reply');
    const file = new File(['x'], name);
    Object.defineProperty(file, 'size', { value: size });
    await loadFile(file);
    expect(lines()).toEqual([sentence, 'checked 10']);
    expect($<HTMLTextAreaElement>('.aiReply textarea').value).toBe('kept reply');
  });

  it('loads a text file as the reply', async () => {
    await open();
    const file = new File(['from a file'], 'reply.md');
    // The test document's files cannot read themselves; the browser's can.
    Object.defineProperty(file, 'text', { value: async () => 'from a file' });
    await loadFile(file);
    expect($<HTMLTextAreaElement>('.aiReply textarea').value).toBe('from a file');
    expect($('.aiReply__fileName').textContent).toBe('reply.md');
  });

  it('ticks and unticks a group as one; editing the reply ticks everything again; nothing ticked disables apply', async () => {
    const { onApply, onClose } = await open();
    await type('fix it');
    expect($('[data-ai-review]').textContent).toBe('Review 2 fixes');
    await click($('[data-ai-review]'));
    expect($('.aiReply h2').textContent).toBe('Review fixes');
    expect($('[data-ai-apply]').textContent).toBe('Apply 2 fixes');
    await click($('[data-key="a@9"]'));
    expect([...document.querySelectorAll('[data-key][aria-pressed="true"]')].map((b) => b.getAttribute('data-key'))).toEqual(['b']);
    expect($('[data-ai-apply]').textContent).toBe('Apply 1 fix');
    await click($('[data-key="b"]'));
    expect($('[data-ai-apply]').textContent).toBe('Apply fixes');
    expect($<HTMLButtonElement>('[data-ai-apply]').disabled).toBe(true);

    await click([...document.querySelectorAll('.aiReply button')].find((b) => b.textContent === 'Back')!);
    await type('fix it again');
    await click($('[data-ai-review]'));
    expect($('[data-ai-apply]').textContent).toBe('Apply 2 fixes');
    await click($('[data-ai-apply]'));
    expect(onApply).toHaveBeenCalledWith('fix it again', new Set(['a', 'a@9', 'b']));
    expect(onClose).toHaveBeenCalled();
  });
});
