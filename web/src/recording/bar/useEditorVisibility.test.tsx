// @vitest-environment jsdom
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { actAsync, render, type Rendered } from '../../testing/render';
import { editorHidden, useEditorVisibility, type EditorVisibility } from './useEditorVisibility';

let core: FakeCore | undefined;
let shown: Rendered | undefined;
afterEach(async () => {
  await shown?.unmount();
  shown = undefined;
  core?.uninstall();
});

interface BarProps {
  start: boolean;
  video: boolean;
  setup: boolean;
}
let current: EditorVisibility;
function Bar({ start, video, setup }: BarProps) {
  const [on, setOn] = useState(start);
  current = useEditorVisibility({ on, video, setup, setOn });
  return null;
}

/** The hook with its switch held as the bar holds its setting; `asked` lists what the core was asked. */
async function setUp(on: boolean, refuse = () => false) {
  core = installFakeCore({ label: 'recorder' });
  const asked: boolean[] = [];
  core.handle('set_recorder_main_hidden', (args) => {
    const hidden = (args as { hidden: boolean }).hidden;
    if (refuse()) throw new Error('The main window is gone.');
    asked.push(hidden);
    return null;
  });
  shown = await render(<Bar start={on} video setup />);
  const rerender = (video: boolean, setup: boolean) => shown!.rerender(<Bar start={on} video={video} setup={setup} />);
  return { asked, rerender };
}

describe('the rule that hides the editor while the recorder bar is open', () => {
  it.each([
    [true, true, false, true],
    [false, true, false, false],
    [true, false, false, false],
    [true, true, true, false],
  ])('switch %s, video %s, shown by a take %s: hidden %s', (on, video, shown, hidden) => {
    expect(editorHidden(on, video, shown)).toBe(hidden);
  });

  it('hides the editor as soon as the switch turns on, and shows it when it turns off', async () => {
    const { asked } = await setUp(false);
    await actAsync(() => current.set(true));
    expect(asked).toEqual([true]);
    expect(current.state).toEqual({ hidden: true, pending: false, error: null });
    await actAsync(() => current.set(false));
    expect(asked).toEqual([true, false]);
  });

  it('applies a switch already on when the bar opens, and not for a sound take', async () => {
    const { asked, rerender } = await setUp(true);
    await vi.waitFor(() => expect(asked).toEqual([true]));
    await rerender(false, true);
    await vi.waitFor(() => expect(asked).toEqual([true, false]));
    // The take itself asks nothing more: the editor already is as the rule says.
    await actAsync(() => current.beforeTake());
    expect(asked).toEqual([true, false]);
  });

  it('leaves the editor on screen after a take brought it forward, and hides it again for the next take', async () => {
    const { asked, rerender } = await setUp(true);
    await vi.waitFor(() => expect(asked).toEqual([true]));
    await rerender(true, false);
    await actAsync(() => current.shownByTake());
    await rerender(true, true);
    expect(asked).toEqual([true]);
    // A countdown begins: the take hides the editor again.
    await rerender(true, false);
    await vi.waitFor(() => expect(asked).toEqual([true, true]));
  });

  it('puts the switch back and shows the failure when the window cannot follow', async () => {
    let refusing = true;
    const { asked } = await setUp(false, () => refusing);
    let failure: unknown;
    await actAsync(() => current.set(true).catch((error: unknown) => (failure = error)));
    expect(String(failure)).toContain('The main window is gone.');
    expect(current.state).toEqual({ hidden: false, pending: false, error: 'The main window is gone.' });
    expect(asked).toEqual([]);
    refusing = false;
    await actAsync(() => current.set(true));
    expect(asked).toEqual([true]);
    expect(current.state.error).toBeNull();
  });
});
