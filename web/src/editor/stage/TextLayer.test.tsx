import { describe, expect, it, vi } from 'vitest';
import { makeTextClip } from '../../project/model/textClips';
import { render } from '../../testing/render';
import { TextLayer, textClipsAt } from './TextLayer';

describe('the preview text layer', () => {
  it('writes the words as text content, never as markup', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const [clip] = makeTextClip([], [], 0, { content: '<b>Hello</b> & <img src=x onerror=alert(1)>' }).lifted;
    const shown = await render(<TextLayer clip={clip!} time={1} width={320} height={180} zIndex={3} />);
    const words = shown.container.querySelector('[data-text-content]')!;
    expect(words.textContent).toBe('<b>Hello</b> & <img src=x onerror=alert(1)>');
    expect(shown.container.querySelector('b, img')).toBeNull();
    await shown.unmount();
    warn.mockRestore();
  });

  it('shows a text only inside its window, bottom track first', () => {
    let lifted = makeTextClip([], [], 2).lifted;
    lifted = makeTextClip([], lifted, 3).lifted;
    const hidden = { ...makeTextClip([], [], 2).lifted[0]!, id: 'c9', videoEnabled: false };
    const at = (t: number) => textClipsAt([...lifted].reverse().concat(hidden), t).map((c) => c.id);
    expect(at(1.9)).toEqual([]);
    expect(at(3.5)).toEqual(['c1', 'c2']);
    expect(at(7)).toEqual(['c2']);
    expect(at(8)).toEqual([]);
  });
});
