// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n/localization';
import { actAsync, render, type Rendered } from '../testing/render';
import { ProjectNameButton, renameTarget } from './ProjectNameButton';

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

async function edit(onRename: (name: string) => void) {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <ProjectNameButton name="Trip" onRename={onRename} />
    </I18nextProvider>,
  );
  await actAsync(() => document.querySelector<HTMLButtonElement>('.lq-project-name')!.click());
  return document.querySelector<HTMLInputElement>('.lq-project-name-field')!;
}

// React listens to the native input event; setting the value through the prototype lets it see the change.
function type(field: HTMLInputElement, text: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

describe('renameTarget', () => {
  it.each([
    ['Trip', null],
    ['  Trip ', null],
    ['   ', null],
    ['', null],
    ['Trip 2 ', 'Trip 2 '],
  ])('%j renames to %j', (typed, expected) => {
    expect(renameTarget(typed, 'Trip')).toBe(expected);
  });
});

describe('ProjectNameButton', () => {
  it('commits on Enter with the text as typed', async () => {
    const onRename = vi.fn();
    const field = await edit(onRename);
    expect(field.value).toBe('Trip');
    expect(field.maxLength).toBe(120);
    await actAsync(() => type(field, ' Summer trip'));
    await actAsync(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(onRename).toHaveBeenCalledWith(' Summer trip');
    expect(document.querySelector('.lq-project-name-field')).toBeNull();
  });

  it('cancels on Escape', async () => {
    const onRename = vi.fn();
    const field = await edit(onRename);
    await actAsync(() => type(field, 'Other'));
    await actAsync(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onRename).not.toHaveBeenCalled();
    expect(document.querySelector('.lq-project-name')).not.toBeNull();
  });

  it('commits when the field loses the focus', async () => {
    const onRename = vi.fn();
    const field = await edit(onRename);
    await actAsync(() => type(field, 'Later'));
    await actAsync(() => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(onRename).toHaveBeenCalledWith('Later');
  });
});
