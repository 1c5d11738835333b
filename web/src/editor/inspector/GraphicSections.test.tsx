// @vitest-environment jsdom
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
import { useDraftPictures } from '../workspace/elements/draftPictures';
import { FillSection, GraphicSection } from './GraphicSections';
import { useLookDraft } from './useLookDraft';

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
    const root = await mount(<FillSection clipId="c1" sourceId="s2" size={{ width: 1920, height: 1080 }} fill={gradient(count)} disabled={false} onSetFill={() => undefined} />);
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
    const root = await mount(<FillSection clipId="c1" sourceId="s2" size={{ width: 1920, height: 1080 }} fill={fill} disabled={false} onSetFill={onSetFill} />);
    await actAsync(() => button(root, 'Toward bottom right').click());
    await actAsync(() => button(root, 'Add color').click());
    await actAsync(() => button(root, 'Reverse').click());
    const sent = onSetFill.mock.calls.map(([, f]) => f.gradient);
    expect(sent[0].angle).toBe(135);
    // Each change builds on the one before while that is still being made.
    expect(sent[1].angle).toBe(135);
    expect(sent[1].stops.map((s: { position: number }) => s.position)).toEqual([0, 20, 60, 100]);
    expect(sent[2].stops.map((s: { color: string; position: number }) => [s.color, s.position])).toEqual([
      ['#0000ff', 0],
      ['#800080', 40],
      ['#ff0000', 80],
      ['#000000', 100],
    ]);
  });
});

describe('graphic section', () => {
  const source = { id: 'eg1', sourcePath: '/a.png', proxyPath: '/a.png', info: { duration: 5, hasVideo: true, hasAudio: false }, elementGraphic: { id: 'callout-rectangle', version: 3 } } as ProjectSource;

  it('turns the outline off and on again with its previous colour and width', async () => {
    const onSetLook = vi.fn();
    const graphic = graphicOfSource(source)!;
    const outlined = { ...graphic, look: { ...graphic.look, outline: { color: '#00ff00', thickness: 70 } } };
    const root = await mount(<GraphicSection clipId="c1" sourceId="eg1" scale={25} onPreviewScale={() => undefined} graphic={outlined} disabled={false} onSetLook={onSetLook} />);
    const outline = () => root.querySelector<HTMLInputElement>('input[role="switch"]')!;
    await actAsync(() => outline().click());
    expect(onSetLook).toHaveBeenLastCalledWith('c1', { color: '#ff4245', thickness: 50, outline: undefined });
    await shown!.rerender(<I18nextProvider i18n={texts}><GraphicSection clipId="c1" sourceId="eg1" scale={25} onPreviewScale={() => undefined} graphic={graphic} disabled={false} onSetLook={onSetLook} /></I18nextProvider>);
    await actAsync(() => outline().click());
    expect(onSetLook).toHaveBeenLastCalledWith('c1', { color: '#ff4245', thickness: 50, outline: { color: '#00ff00', thickness: 70 } });
  });

  it('offers the reset only once the look differs from the default', async () => {
    const graphic = graphicOfSource(source)!;
    const root = await mount(<GraphicSection clipId="c1" sourceId="eg1" scale={25} onPreviewScale={() => undefined} graphic={graphic} disabled={false} onSetLook={() => undefined} />);
    expect(button(root, 'Reset graphic').disabled).toBe(true);
    await shown!.rerender(<I18nextProvider i18n={texts}><GraphicSection clipId="c1" sourceId="eg1" scale={25} onPreviewScale={() => undefined} graphic={{ ...graphic, look: { color: '#000000', thickness: 50 } }} disabled={false} onSetLook={() => undefined} /></I18nextProvider>);
    expect(button(root, 'Reset graphic').disabled).toBe(false);
  });
});

/** The preview's draft pictures by source id, as the preview reads them. */
function Drafts() {
  const drafts = useDraftPictures();
  return <output data-drafts={JSON.stringify(Object.fromEntries(drafts))} />;
}
const draftsIn = (root: HTMLElement): Record<string, string> => JSON.parse(root.querySelector('output')!.getAttribute('data-drafts')!);

describe('look drafts', () => {
  type Probe = { commit(look: string): void; preview(look: string): void; cancel(): void; draft: { value: string; awaiting: string | null } | null };
  function Harness({ stored, sourceId, calls, probe }: { stored: string; sourceId: string; calls: string[]; probe: { current: Probe | null } }) {
    probe.current = useLookDraft<string>({
      sourceId,
      storedKey: stored,
      keyOf: (look) => look,
      show: (id, look) => calls.push(`show ${id} ${look}`),
      send: (look) => calls.push(`send ${look}`),
      clear: (id) => calls.push(`clear ${id}`),
    });
    return null;
  }

  it('keeps the last of three quick commits showing while the first two arrive, then ends it', async () => {
    const calls: string[] = [];
    const probe: { current: Probe | null } = { current: null };
    const at = (stored: string, sourceId: string) => shown!.rerender(<Harness stored={stored} sourceId={sourceId} calls={calls} probe={probe} />);
    shown = await render(<Harness stored="red" sourceId="s2" calls={calls} probe={probe} />);
    calls.length = 0;
    await actAsync(() => probe.current!.commit('green'));
    await actAsync(() => probe.current!.commit('blue'));
    await actAsync(() => probe.current!.commit('white'));
    expect(calls.filter((c) => c.startsWith('send'))).toEqual(['send green', 'send blue', 'send white']);
    // Each commit arrives as a new source of the clip; the draft follows it there.
    await at('green', 's3');
    await at('blue', 's4');
    expect(probe.current!.draft).toEqual({ value: 'white', awaiting: 'white' });
    expect(calls.at(-1)).toBe('show s4 white');
    calls.length = 0;
    await at('white', 's5');
    expect(probe.current!.draft).toBeNull();
    expect(calls).toContain('clear s5');
    expect(calls.some((c) => c.startsWith('show'))).toBe(false);
  });

  it('ends a preview on cancel, a commit of the stored look at once, and a draft overtaken by a look it never sent', async () => {
    const calls: string[] = [];
    const probe: { current: Probe | null } = { current: null };
    shown = await render(<Harness stored="red" sourceId="s2" calls={calls} probe={probe} />);
    await actAsync(() => probe.current!.preview('green'));
    expect(probe.current!.draft).toEqual({ value: 'green', awaiting: null });
    await actAsync(() => probe.current!.cancel());
    expect(probe.current!.draft).toBeNull();
    await actAsync(() => probe.current!.commit('red'));
    expect(probe.current!.draft).toBeNull();
    await actAsync(() => probe.current!.commit('blue'));
    // A commit that awaits the document is not cancelled by a pointer leaving a control.
    await actAsync(() => probe.current!.cancel());
    expect(probe.current!.draft?.awaiting).toBe('blue');
    await shown!.rerender(<Harness stored="black" sourceId="s2" calls={calls} probe={probe} />);
    expect(probe.current!.draft).toBeNull();
  });

  it('draws a graphic draft in the preview and scales the clip so a thicker outline keeps the drawing its size', async () => {
    const source = { id: 'eg1', sourcePath: '/a.png', proxyPath: '/a.png', info: { duration: 5, hasVideo: true, hasAudio: false }, elementGraphic: { id: 'callout-rectangle', version: 3 } } as ProjectSource;
    const graphic = graphicOfSource(source)!;
    const scales: (number | null)[] = [];
    const tree = (g: typeof graphic) => (
      <I18nextProvider i18n={texts}>
        <GraphicSection clipId="c1" sourceId="eg1" scale={25} graphic={g} disabled={false} onSetLook={() => undefined} onPreviewScale={(v) => scales.push(v)} />
        <Drafts />
      </I18nextProvider>
    );
    shown = await render(tree(graphic));
    const root = shown.container;
    // The outline is off: a colour typed for it only previews.
    const hex = root.querySelector<HTMLInputElement>('input[aria-label="Outline color"]')!;
    await actAsync(() => {
      hex.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(hex, '#00ff00');
      hex.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await actAsync(() => hex.blur());
    const url = draftsIn(root).eg1!;
    expect(url.startsWith('data:image/svg+xml')).toBe(true);
    const svg = new DOMParser().parseFromString(decodeURIComponent(url.split(',')[1]!), 'image/svg+xml').documentElement;
    expect(svg.querySelector('g')?.getAttribute('stroke')).toBe('#00ff00');
    // The 30 % outline reaches 18 units past the 1,200 x 720 frame: 5 % more room, so 25 % becomes 26.25 %.
    expect(scales.at(-1)).toBeCloseTo(26.25, 6);
    expect(svg.getAttribute('viewBox')).toBe('-630 -378 1260 756');

    // Switching the outline on commits it; once the source carries it the draft and the scale preview end.
    await actAsync(() => root.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    expect(draftsIn(root).eg1).toBeDefined();
    await shown.rerender(tree({ ...graphic, look: { ...graphic.look, outline: { color: '#00ff00', thickness: 30 } } }));
    expect(draftsIn(root).eg1).toBeUndefined();
    expect(scales.at(-1)).toBeNull();
  });
});
