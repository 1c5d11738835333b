// @vitest-environment jsdom
// A text card's entrance and exit as the page draws them: strips named by the text's animation that
// always show their length, with a length handle only along their foot; other fades keep their names.

import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { render, type Rendered } from '../../testing/render';
import { TEXT_SOURCE_ID, type ProjectClip } from '../../project/model/clips';
import { createDurationPreview } from '../workspace/useTransitionsController';
import { TransitionBlocks, type TransitionBlockHandlers } from './TransitionBlocks';
import { textStripNames, type TextStrips, type TransitionEdges } from './transitionBlocks';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const textClip = (text: Record<string, unknown>, extra: Partial<ProjectClip> = {}): ProjectClip => ({
  id: 't1',
  sourceId: TEXT_SOURCE_ID,
  in: 3600,
  out: 3604,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  text: { content: 'Hello', ...text },
  ...extra,
});

describe('textStripNames', () => {
  const t = (key: string) => texts.t(key, { ns: 'editor' });
  it.each([
    ['a slide with its direction and a plain fade', textClip({ slideIn: 'up' }), { in: 'Slide, up', out: 'Fade' }],
    ['a pop entrance and a wipe exit', textClip({ popIn: true, wipeOut: 'left' }), { in: 'Pop', out: 'Reveal, left' }],
    ['an exit that mirrors the entrance, as it plays', textClip({ slideIn: 'left', outMatchesIn: true }, { fadeInSec: 1 }), { in: 'Slide, left', out: 'Slide, right' }],
  ])('names %s', (_name, clip, want) => {
    expect(textStripNames(clip, t)).toEqual(want);
  });
});

describe('the blocks of a text card', () => {
  const noop = () => undefined;
  const handlers: TransitionBlockHandlers = { onTransitionPointerDown: noop, onTransitionDoubleClick: noop, onTransitionContextMenu: noop, onTransitionResizeDown: noop };
  const edges: TransitionEdges = {
    in: { transition: { kind: 'in', clipId: 't1', key: 'in:t1', duration: 1 }, seconds: 1 },
    out: { transition: { kind: 'out', clipId: 't1', key: 'out:t1', duration: 0.5 }, seconds: 0.5 },
  };
  const show = async (strips: TextStrips | null) => {
    shown = await render(
      <I18nextProvider i18n={texts}>
        <TransitionBlocks edges={edges} cardSeconds={4} pxPerSec={100} selectedKey={null} preview={createDurationPreview()} handlers={handlers} disabled={false} fades={null} texts={strips} />
      </I18nextProvider>,
    );
    return [...document.querySelectorAll<HTMLElement>('.timelineTransitionBlock')].map((b) => ({
      title: b.title,
      strip: b.dataset.strip !== undefined,
      badge: b.querySelector('.timelineTransitionBadge')?.textContent ?? null,
    }));
  };

  it('draws the entrance and exit as strips named by their animation, each showing its length', async () => {
    expect(await show({ in: 'Slide, up', out: 'Fade' })).toEqual([
      { title: 'Entrance: Slide, up, 1.0s — click to edit, drag the inner edge to change its length', strip: true, badge: '1.0s' },
      { title: 'Exit: Fade, 0.5s — click to edit, drag the inner edge to change its length', strip: true, badge: '0.5s' },
    ]);
  });

  it('leaves the fades of other cards as fades, badged only when selected', async () => {
    expect(await show(null)).toEqual([
      { title: 'Fade in, 1.0s — click to select, drag the inner edge to change its length', strip: false, badge: null },
      { title: 'Fade out, 0.5s — click to select, drag the inner edge to change its length', strip: false, badge: null },
    ]);
  });
});
