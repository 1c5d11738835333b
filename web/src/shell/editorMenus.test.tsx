// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { actAsync, render, type Rendered } from '../testing/render';
import {
  publishEditCommands,
  publishTimelineEditMenu,
  useEditorMenus,
  type EditCommands,
  type TimelineEditMenu,
} from './editorMenus';

function MenuState() {
  const { edit, timeline } = useEditorMenus();
  const editText = edit ? `undo:${edit.canUndo}` : 'no edit';
  const timelineText = timeline ? `cut:${timeline.canCut}` : 'no timeline';
  return <p>{`${editText} ${timelineText}`}</p>;
}

let rendered: Rendered | null = null;
afterEach(async () => {
  publishEditCommands(null);
  publishTimelineEditMenu(null);
  await rendered?.unmount();
  rendered = null;
});

describe('what the editor publishes for the menus', () => {
  it('reaches the menus while the editor publishes it and goes when it clears', async () => {
    rendered = await render(<MenuState />);
    expect(rendered.container.textContent).toBe('no edit no timeline');
    const edit = { canUndo: true, canRedo: false, undoAgentStep: null } as EditCommands;
    await actAsync(() => publishEditCommands(edit));
    expect(rendered.container.textContent).toBe('undo:true no timeline');
    await actAsync(() => publishTimelineEditMenu({ canCut: false } as TimelineEditMenu));
    expect(rendered.container.textContent).toBe('undo:true cut:false');
    await actAsync(() => publishEditCommands(null));
    expect(rendered.container.textContent).toBe('no edit cut:false');
  });
});
