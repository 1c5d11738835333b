import '../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import type { FillSpec } from '../../project/model/fills';
import { graphicOfSource } from '../../project/model/graphicsCatalogue';
import type { ProjectSource } from '../../project/model/sources';
import { FillSection, GraphicSection } from './GraphicSections';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const mount = async (tree: React.ReactNode) => {
  shown = await render(<I18nextProvider i18n={texts}>{tree}</I18nextProvider>);
  return shown.container;
};

const gradient = (count: number): FillSpec => ({
  kind: 'gradient',
  gradient: { type: 'linear', angle: 90, centerX: 50, centerY: 50, stops: Array.from({ length: count }, (_, i) => ({ color: '#000000', position: Math.round((i / (count - 1)) * 100) })) },
});
const button = (root: HTMLElement, text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text || b.getAttribute('aria-label') === text) as HTMLButtonElement;

describe('fill section', () => {
  it.each([
    [8, true, false],
    [2, false, true],
    [3, false, false],
  ])('with %i colours: adding off %s, removing off %s', async (count, addOff, removeOff) => {
    const root = await mount(<FillSection clipId="c1" fill={gradient(count)} disabled={false} onSetFill={() => undefined} />);
    expect(button(root, 'Add color').disabled).toBe(addOff);
    const removes = [...root.querySelectorAll('button')].filter((b) => b.getAttribute('aria-label')?.startsWith('Remove color'));
    expect(removes).toHaveLength(count);
    expect(removes.every((b) => b.disabled === removeOff)).toBe(true);
    if (addOff) expect(button(root, 'Add color').title).toBe('Up to 8 colors');
    if (removeOff) expect(removes[0]!.title).toBe('A gradient needs at least 2 colors');
  });

  it('commits a direction, the reversed colours and an added colour', async () => {
    const onSetFill = vi.fn();
    const fill: FillSpec = { kind: 'gradient', gradient: { type: 'linear', angle: 90, centerX: 50, centerY: 50, stops: [{ color: '#000000', position: 0 }, { color: '#ff0000', position: 20 }, { color: '#0000ff', position: 100 }] } };
    const root = await mount(<FillSection clipId="c1" fill={fill} disabled={false} onSetFill={onSetFill} />);
    await actAsync(() => button(root, 'Toward bottom right').click());
    await actAsync(() => button(root, 'Add color').click());
    await actAsync(() => button(root, 'Reverse').click());
    const sent = onSetFill.mock.calls.map(([, f]) => f.gradient);
    expect(sent[0].angle).toBe(135);
    expect(sent[1].stops.map((s: { position: number }) => s.position)).toEqual([0, 20, 60, 100]);
    expect(sent[2].stops.map((s: { color: string }) => s.color)).toEqual(['#0000ff', '#ff0000', '#000000']);
  });
});

describe('graphic section', () => {
  const source = { id: 'eg1', sourcePath: '/a.png', proxyPath: '/a.png', info: { duration: 5, hasVideo: true, hasAudio: false }, elementGraphic: { id: 'callout-rectangle', version: 3 } } as ProjectSource;

  it('turns the outline off and on again with its previous colour and width', async () => {
    const onSetLook = vi.fn();
    const graphic = graphicOfSource(source)!;
    const outlined = { ...graphic, look: { ...graphic.look, outline: { color: '#00ff00', thickness: 70 } } };
    const root = await mount(<GraphicSection clipId="c1" graphic={outlined} disabled={false} onSetLook={onSetLook} />);
    const outline = () => root.querySelector<HTMLInputElement>('input[role="switch"]')!;
    await actAsync(() => outline().click());
    expect(onSetLook).toHaveBeenLastCalledWith('c1', { color: '#ff4245', thickness: 50, outline: undefined });
    await shown!.rerender(<I18nextProvider i18n={texts}><GraphicSection clipId="c1" graphic={graphic} disabled={false} onSetLook={onSetLook} /></I18nextProvider>);
    await actAsync(() => outline().click());
    expect(onSetLook).toHaveBeenLastCalledWith('c1', { color: '#ff4245', thickness: 50, outline: { color: '#00ff00', thickness: 70 } });
  });

  it('offers the reset only once the look differs from the default', async () => {
    const graphic = graphicOfSource(source)!;
    const root = await mount(<GraphicSection clipId="c1" graphic={graphic} disabled={false} onSetLook={() => undefined} />);
    expect(button(root, 'Reset graphic').disabled).toBe(true);
    await shown!.rerender(<I18nextProvider i18n={texts}><GraphicSection clipId="c1" graphic={{ ...graphic, look: { color: '#000000', thickness: 50 } }} disabled={false} onSetLook={() => undefined} /></I18nextProvider>);
    expect(button(root, 'Reset graphic').disabled).toBe(false);
  });
});
