// @vitest-environment jsdom
// The timeline's toolbar: its buttons in order with their names and titles, which of them a
// disabled toolbar (an empty timeline) still offers, and the action each runs.

import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { TimelineToolbar, type ToolbarProps } from './TimelineToolbar';
import '../../testing/pointerEvent';

let texts: i18n;
let shown: Rendered | null = null;
let ran: string[] = [];
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
beforeEach(() => {
  localStorage.clear();
  ran = [];
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const props = (flags: boolean, disabled: boolean): ToolbarProps => ({
  disabled,
  magnetOn: true,
  onMagnetPress: () => ran.push('magnet'),
  onUndo: () => ran.push('undo'),
  canUndo: flags,
  onRedo: () => ran.push('redo'),
  canRedo: flags,
  zoomInTo: flags ? 125 : null,
  zoomOutTo: flags ? 80 : null,
  onZoomRequest: (to) => ran.push(`zoom ${to}`),
  canCloseGaps: flags,
  onCloseGaps: () => ran.push('close gaps'),
  canSplit: flags,
  onSplit: () => ran.push('split'),
  canDelete: flags,
  onDelete: () => ran.push('delete'),
  onDeleteHoverChange: (on) => ran.push(`threat ${on}`),
  canPrevious: flags,
  onPrevious: () => ran.push('previous'),
  canNext: flags,
  onNext: () => ran.push('next'),
  onToggleCaptionLane: () => ran.push('captions'),
  recordAudio: { enabled: flags, title: flags ? 'Record audio at the playhead' : 'Audio recording is unavailable' },
  onRecordAudio: () => ran.push('record'),
  canAddText: flags,
  onAddText: () => ran.push('text'),
});

async function mount(p: ToolbarProps) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <TimelineToolbar {...p} />
    </I18nextProvider>,
  );
  return [...document.querySelectorAll<HTMLButtonElement>('.timelineToolbar button:not(.timelineMagnetTipClose)')];
}

describe('the timeline toolbar', () => {
  it('lists its buttons in order, titled for whether each can act, with separators between the groups', async () => {
    const enabled = (await mount(props(true, false))).map((b) => [b.getAttribute('aria-label'), b.title, b.disabled]);
    expect(enabled).toEqual([
      ['Magnetic timeline', 'Magnetic timeline on — click to turn off', false],
      ['Close gaps', 'Delete all gaps and empty tracks', false],
      ['Undo', 'Undo', false],
      ['Redo', 'Redo', false],
      ['Split clip at playhead', 'Split clip at the playhead', false],
      ['Delete', 'Delete selected clips', false],
      ['Record audio', 'Record audio at the playhead', false],
      ['Text', 'Add text at the playhead', false],
      ['Previous clip', 'Previous clip', false],
      ['Next clip', 'Next clip', false],
      ['Zoom out', 'Zoom out (Ctrl+-)', false],
      ['Zoom in', 'Zoom in (Ctrl+=)', false],
      ['Fit', 'Fit (Ctrl+0)', false],
    ]);
    const left = document.querySelector('.timelineToolGroup')!;
    expect([...left.children].map((node) => (node.getAttribute('role') === 'separator' ? '|' : (node.getAttribute('aria-label') ?? node.querySelector('button')?.getAttribute('aria-label'))))).toEqual([
      'Magnetic timeline',
      'Close gaps',
      '|',
      'Undo',
      'Redo',
      '|',
      'Split clip at playhead',
      'Delete',
      'Record audio',
      'Text',
      'Previous clip',
      'Next clip',
    ]);
    expect(document.querySelector('[data-voiceover-toggle]')?.getAttribute('aria-label')).toBe('Record audio');
    // Only these four carry words beside their icons (a narrow card hides them).
    expect([...document.querySelectorAll('.timelineToolLabel')].map((l) => [l.closest('button')!.getAttribute('aria-label'), l.textContent])).toEqual([
      ['Split clip at playhead', 'Split'],
      ['Delete', 'Delete'],
      ['Record audio', 'Voiceover'],
      ['Text', 'Text'],
    ]);
  });

  it.each([
    { name: 'a toolbar whose flags are off', flags: false, disabled: false, on: ['Magnetic timeline', 'Fit'] },
    { name: 'a disabled toolbar', flags: true, disabled: true, on: ['Magnetic timeline', 'Undo', 'Redo', 'Record audio', 'Text'] },
  ])('on $name only the magnet and the buttons with their own flag act', async ({ flags, disabled, on }) => {
    const buttons = await mount(props(flags, disabled));
    expect(buttons.filter((b) => !b.disabled).map((b) => b.getAttribute('aria-label'))).toEqual(on);
    if (!flags) {
      const titles = new Map(buttons.map((b) => [b.getAttribute('aria-label'), b.title]));
      expect([titles.get('Close gaps'), titles.get('Split clip at playhead'), titles.get('Delete'), titles.get('Text')]).toEqual([
        'No gaps or empty tracks to delete',
        'Move the playhead to split it',
        'Select a clip to delete it',
        'Adding text is unavailable',
      ]);
    }
  });

  it.each([
    { width: 819, wide: false },
    { width: 820, wide: true },
  ])('on a $width px card shows the words beside the icons: $wide', async ({ width, wide }) => {
    const box = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { width: this.classList.contains('timelineToolbar') ? width : 0 } as DOMRect;
    });
    await mount(props(true, false));
    expect(document.querySelector('.timelineToolbar')!.hasAttribute('data-wide')).toBe(wide);
    box.mockRestore();
  });

  it('runs the action of the button pressed', async () => {
    const buttons = await mount(props(true, false));
    for (const name of ['Text', 'Zoom in', 'Fit', 'Split clip at playhead']) {
      await actAsync(() => buttons.find((b) => b.getAttribute('aria-label') === name)!.click());
    }
    expect(ran).toEqual(['text', 'zoom 125', 'zoom null', 'split']);
  });

  it('shows the delete threat while Delete is pointed at or focused, and ends it when Delete is disabled', async () => {
    const buttons = await mount(props(true, false));
    const del = buttons.find((b) => b.getAttribute('aria-label') === 'Delete')!;
    await actAsync(() => {
      del.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
      del.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: document.body }));
      del.focus();
      del.blur();
    });
    expect(ran).toEqual(['threat true', 'threat false', 'threat true', 'threat false']);
    ran = [];
    await shown!.rerender(
      <I18nextProvider i18n={texts}>
        <TimelineToolbar {...props(true, false)} canDelete={false} />
      </I18nextProvider>,
    );
    expect(ran).toEqual(['threat false']);
  });
});
