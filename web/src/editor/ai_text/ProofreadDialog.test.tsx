// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { WorkspaceContext } from '../workspace/workspaceContext';
import { proofSource, spokenWords } from './__fixtures__/proofSource';
import { checkPastedProofread } from '../workspace/proofread';
import { ProofreadDialog } from './ProofreadDialog';

let i18n: i18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

const TEXTS = ['we', 'use', 'open', 'a', 'i', 'for', 'this', 'demo', 'in', 'the', 'studio.'];

async function open(cuts: string[] = []) {
  const source = proofSource(spokenWords(TEXTS), { cuts });
  const workspace = {
    checkProofread: (text: string) => checkPastedProofread(source, text),
    applyProofread: () => 0,
    readTranscriptRevision: () => source.revision,
    readProofreadTranscriptText: () => TEXTS.join(' '),
    readTranscriptText: () => '',
    proofreadBlockedReason: null,
    speechDocument: null,
  };
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <WorkspaceContext.Provider value={workspace}>
        <ProofreadDialog onClose={() => undefined} onDownload={() => undefined} />
      </WorkspaceContext.Provider>
    </I18nextProvider>,
  );
  return source;
}

const answer = (text: string) =>
  actAsync(() => {
    const area = document.querySelector<HTMLTextAreaElement>('.aiReply textarea')!;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
const lines = () => [...document.querySelectorAll('.aiReply__line')].map((l) => [l.getAttribute('data-tone'), l.textContent]);

describe('the proofread dialog', () => {
  it('says where an excerpt matched and how many fixes it found', async () => {
    await open();
    await answer('use OpenAI for this demo');
    expect(lines()).toEqual([
      ['ok', 'Matched excerpt at 0:03–0:15. Words outside this range will stay unchanged.'],
      ['ok', '1 fix found'],
    ]);
  });

  it('counts the fixes that cannot apply', async () => {
    await open(['c1:3']);
    await answer('We use OpenAI for this demo in the studio.');
    expect(lines()).toEqual([
      ['ok', 'Matched the full transcript.'],
      ['warning', "2 fixes found · 1 can't be applied"],
    ]);
  });

  it.each([
    ['above the fence', (marker: string) => `${marker}\n\`\`\`\nwe use OpenAI\n\`\`\``],
    ['inside the fence', (marker: string) => `\`\`\`text\n${marker}\nwe use OpenAI\n\`\`\``],
  ])('refuses a reply whose marker %s names another revision', async (_where, reply) => {
    await open();
    await answer(reply('<!-- lumenquill-transcript-revision: 0000000000000000 -->'));
    expect(lines()).toEqual([['error', 'This reply was made for an older transcript. Copy the current transcript and ask the AI again.']]);
  });
});
