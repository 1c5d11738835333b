// @vitest-environment jsdom
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n/localization';
import { emptyDocument } from '../project/model/document';
import { newProjectFile } from '../project/model/projectFile';
import { actAsync, render, type Rendered } from '../testing/render';
import { ProjectCard } from './ProjectCard';

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  vi.useRealTimers();
});

const project = newProjectFile('p1', 'Talk', emptyDocument(), 1_700_000_000_000);

// The card as the home holds it: the home tracks which card is pointed at.
function Harness({ layout, blocked }: { layout: 'thumbnails' | 'list'; blocked: boolean }) {
  const [pointed, setPointed] = useState(false);
  return (
    <ul>
      <ProjectCard
        project={project}
        layout={layout}
        selecting={false}
        selected={false}
        renaming={false}
        opening={false}
        now={project.updatedAt}
        onOpen={() => undefined}
        onToggle={() => undefined}
        onMenu={() => undefined}
        onRenameCommit={() => undefined}
        onRenameCancel={() => undefined}
        onPreload={() => undefined}
        onVisible={() => undefined}
        onDragStart={() => undefined}
        previewBlocked={blocked}
        previewing={pointed}
        onPoint={setPointed}
      />
    </ul>
  );
}

const wait = (ms: number) => actAsync(() => new Promise((resolve) => setTimeout(resolve, ms)));
const pointer = (type: 'pointerover' | 'pointerout') =>
  actAsync(() => {
    document.querySelector('.lq-project-card')!.dispatchEvent(new MouseEvent(type, { bubbles: true }));
  });

/** Mounts the card and notes whether its live preview ever appeared. */
async function mount(layout: 'thumbnails' | 'list', blocked = false) {
  const seen = { preview: false };
  const observer = new MutationObserver(() => {
    if (document.querySelector('.lq-card-preview-layer')) seen.preview = true;
  });
  observer.observe(document.body, { subtree: true, childList: true });
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <Harness layout={layout} blocked={blocked} />
    </I18nextProvider>,
  );
  return seen;
}

describe('a project card\'s live preview', () => {
  it('comes after the pointer has rested on a grid card, and goes when it leaves', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mount('thumbnails');
    await pointer('pointerover');
    await wait(250);
    expect(document.querySelector('.lq-card-preview-layer')).not.toBeNull();
    await pointer('pointerout');
    expect(document.querySelector('.lq-card-preview-layer')).toBeNull();
  });

  it.each([
    ['a pointer passing over a grid card', 'thumbnails', false, 60],
    ['a list row', 'list', false, 250],
    ['a card while a menu, a rename or a drag is under way', 'thumbnails', true, 250],
  ] as const)('does not come for %s', async (_, layout, blocked, restMs) => {
    // The rest is counted on the test's own clock: on a busy machine a real 60 ms wait can outlast
    // the card's delay before its preview.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const elapse = (ms: number) => actAsync(() => vi.advanceTimersByTimeAsync(ms));
    const seen = await mount(layout, blocked);
    await pointer('pointerover');
    await elapse(restMs);
    await pointer('pointerout');
    await elapse(200);
    expect(seen.preview).toBe(false);
  });
});
