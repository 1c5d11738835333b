// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, type Rendered } from '../testing/render';
import { useInputLock } from './inputLock';

function Locked({ active }: { active: boolean }) {
  useInputLock(active);
  return <button id="target">b</button>;
}

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

describe('useInputLock', () => {
  it.each(['keydown', 'pointerdown', 'beforeinput', 'drop'])('swallows %s while active, and only then', async (type) => {
    const heard = vi.fn();
    rendered = await render(<Locked active />);
    const target = document.querySelector('#target')!;
    target.addEventListener(type, heard);
    target.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    expect(heard).not.toHaveBeenCalled();
    await rendered.rerender(<Locked active={false} />);
    target.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
