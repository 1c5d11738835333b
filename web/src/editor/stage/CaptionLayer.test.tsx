import { describe, expect, it } from 'vitest';
import { DEFAULT_CAPTION_STYLE, type CaptionStyle } from '../../project/model/captionSettings';
import { render } from '../../testing/render';
import { shadowLayers } from '../render/textPictures';
import { CaptionLayer } from './CaptionLayer';

const caption = {
  cue: { start: 0, end: 1, text: 'one four', words: [{ text: 'one', start: 0, end: 0.4 }, { text: 'four', start: 0.5, end: 1 }] },
  word: 0,
};
const frame = { width: 640, height: 360 };

async function shadows(style: CaptionStyle) {
  const shown = await render(<CaptionLayer caption={caption as never} style={style} frame={frame} />);
  const read = (selector: string) => (shown.container.querySelector(selector) as HTMLElement | null)?.style.textShadow ?? null;
  const cast = { outline: read('.videoCaptionOutline'), text: read('.videoCaptionText') };
  await shown.unmount();
  return cast;
}

describe('the preview caption shadow', () => {
  it.each([
    ['outlined text casts it from the outline copy', { box: false, outline: true }, 'outline'],
    ['boxed text without outline casts it from the text', { box: true, outline: false }, 'text'],
  ] as const)('%s', async (_name, look, carrier) => {
    const style: CaptionStyle = { ...DEFAULT_CAPTION_STYLE, ...look, dropShadow: true, dropShadowColor: '#ff0000', dropShadowIntensity: 50 };
    const shown = await shadows(style);
    const cast = shown[carrier] ?? '';
    const layers = cast.split(/,\s*(?![^()]*\))/);
    expect(layers).toHaveLength(shadowLayers(10).length);
    expect(layers.every((layer) => layer.includes('rgba(255, 0, 0,'))).toBe(true);
    // Only one copy of the rows casts it, or the shadow would be twice as dark as the export's.
    const other = carrier === 'outline' ? shown.text : shown.outline;
    expect(other ?? '').toBe('');
  });

  it('casts none when the style has no drop shadow', async () => {
    const shown = await shadows({ ...DEFAULT_CAPTION_STYLE, box: false, outline: true, dropShadow: false });
    expect(shown.outline ?? '').toBe('');
    expect(shown.text ?? '').toBe('');
  });
});
