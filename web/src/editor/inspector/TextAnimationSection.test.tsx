// @vitest-environment jsdom
import '../../testing/pointerEvent';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { LiftedClip } from '../../project/model/clips';
import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import { setTextAnimation, type AnimationChoice, type AnimationPart } from '../../project/model/textAnimationModel';
import { makeTextClip } from '../../project/model/textClips';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { createPlayheadStore, type PlayheadTimeStore } from '../workspace/playheadStore';
import { TextAnimationSection } from './TextAnimationSection';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

/** A section wired to the real project operation, so each edit comes back as the stored clip. */
async function mount(start: LiftedClip, playhead: PlayheadTimeStore = createPlayheadStore()) {
  await shown?.unmount();
  let clip = start;
  const calls: [AnimationPart, number, AnimationChoice | undefined][] = [];
  const tree = () => (
    <I18nextProvider i18n={texts}>
      <TextAnimationSection clip={clip} ops={ops} playhead={playhead} />
    </I18nextProvider>
  );
  const ops = {
    handleSetTextAnimation: (id: string, part: AnimationPart, seconds: number, choice?: AnimationChoice) => {
      calls.push([part, seconds, choice]);
      clip = setTextAnimation([clip], id, part, seconds, choice)[0]!;
      void shown?.rerender(tree());
    },
    handleSetTextLoop: vi.fn(),
    handleSetTextOutMatchesIn: vi.fn(),
  };
  shown = await render(tree());
  return { calls, clip: () => clip, flags: () => normalizeAnimationFlags(clip.text) };
}

const titleAt = (start: number, extra: Record<string, unknown> = {}) => ({ ...makeTextClip([], [], start, { content: 'Make it move' }).lifted[0]!, ...extra }) as LiftedClip;
const animateIn = (kind: string, direction?: string) => {
  const title = titleAt(2);
  return setTextAnimation([title], title.id, 'in', 0.5, { kind: kind as AnimationChoice['kind'], ...(direction ? { direction: direction as AnimationChoice['direction'] } : {}) })[0]!;
};

const unitSelect = () => document.querySelector<HTMLSelectElement>('select[aria-label="Animate in animate by"]');
const options = () => [...(unitSelect()?.options ?? [])].map((o) => o.textContent);
async function choose(select: HTMLSelectElement, value: string) {
  await actAsync(() => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

describe('the text animation section', () => {
  it.each([
    ['typewriter', ['Character', 'Word', 'Line'], 'character'],
    ['slideReveal', ['All at once', 'Line', 'Word', 'Character'], 'all'],
    ['wipe', ['All at once', 'Line'], 'all'],
    ['blur', ['All at once', 'Word', 'Line'], 'all'],
    ['pop', ['All at once', 'Word', 'Character', 'Line'], 'all'],
    ['stagger', [], undefined],
    ['zoom', [], undefined],
  ])('offers the units a %s entrance can run in', async (kind, units, value) => {
    await mount(animateIn(kind));
    expect(options()).toEqual(units);
    expect(unitSelect()?.value).toBe(value);
  });

  it('stores the chosen unit with the kind and direction kept, and the typewriter\'s own default as none', async () => {
    const view = await mount(animateIn('slide', 'left'));
    await choose(unitSelect()!, 'word');
    expect(view.flags()).toMatchObject({ slideIn: 'left', animateByIn: 'word' });
    expect(view.clip().fadeInSec).toBe(0.5);
    await choose(unitSelect()!, 'all');
    expect(view.flags().animateByIn).toBeUndefined();
    expect(view.flags().slideIn).toBe('left');

    const typed = await mount(animateIn('typewriter'));
    await choose(unitSelect()!, 'line');
    expect(typed.flags()).toMatchObject({ typewriterIn: true, animateByIn: 'line' });
    await choose(unitSelect()!, 'character');
    expect(typed.flags()).toEqual(expect.objectContaining({ typewriterIn: true }));
    expect(typed.flags().animateByIn).toBeUndefined();
  });

  it('gives a picture clip no unit to choose', async () => {
    const picture = { id: 'p1', sourceId: 'red', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], fadeEffects: { fadeInSec: 0.5 } } as unknown as LiftedClip;
    await mount(picture);
    expect(document.querySelector('[role="group"][aria-label="Animate in"]')).not.toBeNull();
    expect(unitSelect()).toBeNull();
  });

  it('stores the ease picked for a part and keeps its seconds', async () => {
    const view = await mount(animateIn('pop'));
    expect(view.clip().fadeInEase).toBe('easeOut');
    const trigger = document.querySelector<HTMLElement>('#text-animation-in-ease-' + view.clip().id)!;
    await actAsync(() => trigger.click());
    const linear = [...document.querySelectorAll<HTMLElement>('[role="menuitemradio"]')].find((item) => item.getAttribute('aria-label')?.startsWith('Linear'))!;
    await actAsync(() => linear.click());
    expect(view.calls.at(-1)).toEqual(['in', 0.5, { kind: 'pop', ease: 'linear' }]);
    expect(view.clip().fadeInSec).toBe(0.5);
    expect(view.clip().fadeInEase ?? 'linear').toBe('linear');
    expect(view.flags().popIn).toBe(true);
  });

  it('plays the edited entrance once the clip comes back, and the current tile again at once', async () => {
    vi.useFakeTimers();
    const playhead = createPlayheadStore(9);
    const togglePlay = vi.fn(() => playhead.setPlaying(!playhead.isPlaying()));
    playhead.setTransport({ duration: () => 20, togglePlay });
    const view = await mount(titleAt(2), playhead);
    const start = Number(view.clip().connectStartSec);
    const tile = (name: string) => document.querySelector<HTMLButtonElement>(`[role="group"][aria-label="Animate in"] button[aria-label="${name}"]`)!;
    const toggle = document.querySelector<HTMLInputElement>('input[role="switch"][aria-label="Animate in"]')!;
    await actAsync(() => toggle.click());
    await actAsync(() => tile('Pop').click());
    expect(view.flags().popIn).toBe(true);
    // The edit landed, so the audition seeks to the entrance at once and plays after its lead-in.
    expect(playhead.get()).toBe(start);
    expect(togglePlay).not.toHaveBeenCalled();
    await actAsync(() => vi.advanceTimersByTimeAsync(400));
    expect(togglePlay).toHaveBeenCalledTimes(1);
    // It pauses a second past the entrance's end.
    await actAsync(() => playhead.set(start + 0.5 + 1));
    expect(playhead.isPlaying()).toBe(false);

    const edits = view.calls.length;
    playhead.set(7);
    await actAsync(() => tile('Pop').click());
    expect(view.calls.length).toBe(edits);
    expect(playhead.get()).toBe(start);
  });

  it('moves a tile\'s sample, in the unit the part runs in, only while the tile is hovered or focused', async () => {
    const view = await mount(animateIn('slide'));
    await choose(unitSelect()!, 'word');
    const tile = (name: string) => document.querySelector<HTMLButtonElement>(`[role="group"][aria-label="Animate in"] button[aria-label="${name}"]`)!;
    const sample = (name: string) => tile(name).querySelector<HTMLElement>('.textAnimationSample')!;
    const units = (name: string) => [...sample(name).querySelectorAll<HTMLElement>('.textAnimationSample__unit')];
    expect(units('Slide').map((u) => u.textContent)).toEqual(['Make', 'it', 'move']);
    expect(units('Slide').map((u) => u.style.animationDelay)).toEqual(['0s', '0.225s', '0.45s']);
    expect(units('Typewriter')).toHaveLength('Make it move'.length);
    expect(units('Pop').map((u) => u.textContent)).toEqual(['Text']);
    expect(sample('Slide').dataset.moving).toBe('false');
    await actAsync(() => tile('Pop').dispatchEvent(new PointerEvent('pointerover', { bubbles: true })));
    expect(sample('Pop').dataset.moving).toBe('true');
    expect(sample('Slide').dataset.moving).toBe('false');
    await actAsync(() => tile('Pop').dispatchEvent(new PointerEvent('pointerout', { bubbles: true })));
    expect(sample('Pop').dataset.moving).toBe('false');
    await actAsync(() => tile('Smooth Zoom').focus());
    expect(sample('Smooth Zoom').dataset.moving).toBe('true');
    await actAsync(() => tile('Smooth Zoom').blur());
    expect(sample('Smooth Zoom').dataset.moving).toBe('false');
    expect(tile('Slide').querySelector('.textAnimation__check')).not.toBeNull();
    expect(view.flags().slideIn).toBe('up');
  });
});
