// @vitest-environment jsdom
import i18next from 'i18next';
import { act } from 'react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import de from '../../locales/de/editor.json';
import en from '../../locales/en/editor.json';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { render } from '../../testing/render';
import { clip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import type { ClipEdit } from './history';
import { transcriptLayout } from './useTranscriptEdits';
import { useAppearanceCommands, withEffectPreview, withFreezePreview, withLookPreview, type AppearanceCommands, type EffectPreview, type FreezePreview } from './useAppearanceCommands';

async function textsIn(language: string, texts: object) {
  const instance = i18next.createInstance();
  await instance.init({ lng: language, ns: ['editor'], defaultNS: 'editor', resources: { [language]: { editor: texts } }, interpolation: { escapeValue: false } });
  return instance;
}

describe('the keyframe notices', () => {
  it.each([
    ['en', en, ['Added a Scale keyframe', 'Removed a Scale keyframe']],
    ['de', de, ['Keyframe für Scale hinzugefügt', 'Keyframe für Scale entfernt']],
  ])('read in the interface language (%s)', async (language, texts, expected) => {
    const tip = { current: { clips: [clip('c1', 0, 4)] as ProjectClip[], liftedClips: [] as LiftedClip[], headGapSec: 0 } };
    const showUndoable = vi.fn();
    const applyClips = (edit: ClipEdit) => {
      tip.current = { ...tip.current, clips: [...edit.clips], liftedClips: [...(edit.lifted ?? tip.current.liftedClips)] };
    };
    let commands: AppearanceCommands | undefined;
    function Host() {
      commands = useAppearanceCommands({ tip, sources: [{ id: 's1', sourcePath: '/m/a.mp4', proxyPath: '/m/a.mp4', info: { duration: 4, hasVideo: true } }], outputFps: 30, applyClips, showUndoable });
      return null;
    }
    const shown = await render(
      <I18nextProvider i18n={await textsIn(language, texts)}>
        <Host />
      </I18nextProvider>,
    );
    await act(async () => commands!.handleToggleKeyframe('c1', 'scale', 1, 'Scale'));
    expect(tip.current.clips[0].keyframes).toBeDefined();
    await act(async () => commands!.handleToggleKeyframe('c1', 'scale', 1, 'Scale'));
    expect(showUndoable.mock.calls.map((call) => call[0])).toEqual(expected);
    await shown.unmount();
  });
});

describe('a zoom block previewed while its framing or length is dragged', () => {
  const zoomBlock: LiftedClip = { ...(clip('z', 0, 1.581) as LiftedClip), sourceId: 'effect', connectStartSec: 2, videoTrack: 1, effect: 'zoomOut', zoom: { amount: 200, autoDuration: true } };
  const tip = { clips: [] as ProjectClip[], liftedClips: [zoomBlock], headGapSec: 0 };

  it.each<[string, Partial<EffectPreview>, Partial<LiftedClip>]>([
    // A commit would re-time the block to the new amounts; the preview keeps its end where the view is shown.
    ['a Zoom Out shows its framing as its target, its length kept', { framing: { amount: 150, x: 40, y: 50 } }, { out: 1.581, zoom: { amount: 200, x: 50, y: 50, ease: 'easeInOut', autoDuration: true, target: { amount: 150, x: 40, y: 50 } } }],
    ['a length no shorter than a zoom block may be', { seconds: 0.01 }, { out: 0.1 }],
  ])('%s', (_name, preview, shown) => {
    const next = withEffectPreview(tip, { clipId: 'z', base: tip.liftedClips, ...preview });
    expect(next.liftedClips[0]).toMatchObject(shown);
  });

  it('shows nothing once the tracks it was made on have changed', () => {
    const stale = { clipId: 'z', base: [...tip.liftedClips], seconds: 4 };
    expect(withEffectPreview(tip, stale)).toBe(tip);
  });
});

describe('the storyline with a freeze frame\'s length being chosen', () => {
  // Words before and after a 2 s still of the first source's second 1.5 (a still keeps one frame).
  const frame = 1 / 30;
  const tip = {
    clips: [clip('a', 0, 1.5), clip('f', 1.5, 1.5 + frame, { freezeSec: 2 }), clip('b', 1.5, 4)],
    liftedClips: [lifted('u', 1, 0, 1, { sourceId: 's1', in: 1, out: 1 + frame, freezeSec: 1 })],
    headGapSec: 0,
    transcript: { words: [{ id: 'w1', text: 'one', sourceId: 's1', sourceStart: 0.5, sourceEnd: 0.9 }, { id: 'w2', text: 'two', sourceId: 's1', sourceStart: 2, sourceEnd: 2.4 }] },
    cuts: [] as string[],
  };
  const sources = [{ id: 's1', sourcePath: '/m/a.mp4', proxyPath: '/m/a.mp4', info: { duration: 4, hasAudio: true, hasVideo: true } }];
  const preview = (clipId: string, seconds: number, base = { clips: tip.clips, liftedClips: tip.liftedClips }): FreezePreview => ({ clipId, base, seconds });
  const selected = (...ids: string[]) => ids.map((clipId) => ({ clipId }));

  it.each<[string, FreezePreview, number, number]>([
    ['a still on the storyline', preview('f', 5), 5, 1],
    ['a still on an upper track', preview('u', 3), 2, 3],
    ['a length past the longest a still holds', preview('f', 900), 600, 1],
  ])('carries %s at the length being chosen', (_name, freeze, storyline, upperTrack) => {
    const shown = withFreezePreview(tip, freeze, selected(freeze.clipId));
    expect(shown.clips.map((c) => c.freezeSec)).toEqual([undefined, storyline, undefined]);
    expect(shown.liftedClips[0].freezeSec).toBe(upperTrack);
    expect(shown.transcript).toBe(tip.transcript);
    // The lists the history holds are not touched.
    expect(tip.clips[1].freezeSec).toBe(2);
  });

  it.each<[string, FreezePreview | null, string[]]>([
    ['no length is being chosen', null, ['f']],
    ['the still is no longer selected', preview('f', 5), ['a']],
    ['the storyline changed since the length was typed', preview('f', 5, { clips: [...tip.clips], liftedClips: tip.liftedClips }), ['f']],
    ['the clip is not a still', preview('a', 5), ['a']],
  ])('is the committed storyline itself when %s', (_name, freeze, ids) => {
    expect(withFreezePreview(tip, freeze, selected(...ids))).toBe(tip);
  });

  it('lays the transcript out with the words after the still moved by its new length', () => {
    const startOf = (layout: ReturnType<typeof transcriptLayout>, text: string) => layout?.transcript.words.find((w) => w.text === text)?.start;
    const committed = transcriptLayout(true, tip, sources);
    const shown = transcriptLayout(true, withFreezePreview(tip, preview('f', 5), selected('f')), sources);
    expect(startOf(committed, 'one')).toBeCloseTo(0.5, 6);
    expect(startOf(shown, 'one')).toBeCloseTo(0.5, 6);
    expect(startOf(committed, 'two')).toBeCloseTo(4, 6);
    expect(startOf(shown, 'two')).toBeCloseTo(7, 6);
    expect(transcriptLayout(false, tip, sources)).toBeNull();
  });
});

describe('a link group\'s id in the look commands', () => {
  const source = { id: 's1', sourcePath: '/m/a.mp4', proxyPath: '/m/a.mp4', info: { duration: 4, hasVideo: true } };
  // The group starts at 2 s, after a plain clip; its keyframes count from there.
  const start = () => ({ clips: [clip('c0', 0, 2), clip('a', 0, 2, { linkGroupId: 'g' }), clip('b', 2, 4, { linkGroupId: 'g' })] as ProjectClip[], liftedClips: [] as LiftedClip[], headGapSec: 0 });

  async function host() {
    const tip = { current: start() };
    const showUndoable = vi.fn();
    const steps: ClipEdit[] = [];
    const applyClips = (edit: ClipEdit) => {
      steps.push(edit);
      tip.current = { ...tip.current, clips: [...edit.clips], liftedClips: [...(edit.lifted ?? tip.current.liftedClips)] };
    };
    let commands: AppearanceCommands | undefined;
    function Host() {
      commands = useAppearanceCommands({ tip, sources: [source], outputFps: 30, applyClips, showUndoable });
      return null;
    }
    const shown = await render(
      <I18nextProvider i18n={await textsIn('en', en)}>
        <Host />
      </I18nextProvider>,
    );
    const looks = () => tip.current.clips.map((c) => c.groupLook);
    return { commands: () => commands!, looks, steps, showUndoable, shown, tip };
  }

  it('keys, animates, eases and resets the group look on every member, one step each', async () => {
    const h = await host();
    await act(async () => h.commands().handleToggleKeyframe('g', 'opacity', 3, 'Opacity'));
    expect(h.looks()).toEqual([undefined, { keyframes: { opacity: [{ t: 1, v: 100 }] } }, { keyframes: { opacity: [{ t: 1, v: 100 }] } }]);
    await act(async () => h.commands().commitClipLook('g', { opacity: 40 }, 5));
    expect(h.looks()[1]).toEqual({ keyframes: { opacity: [{ t: 1, v: 100 }, { t: 3, v: 40 }] } });
    await act(async () => h.commands().handleSetKeyframeEase('g', ['opacity'], 3, 'easeIn'));
    expect(h.looks()[2]).toEqual({ keyframes: { opacity: [{ t: 1, v: 100, ease: 'easeIn' }, { t: 3, v: 40 }] } });
    // Off the group by more than half a frame a keyed setting takes no new keyframe.
    await act(async () => h.commands().commitClipLook('g', { opacity: 10 }, 7));
    await act(async () => h.commands().handleResetClipLook('g', ['opacity']));
    expect(h.looks()).toEqual([undefined, undefined, undefined]);
    expect(h.steps).toHaveLength(4);
    expect(h.showUndoable.mock.calls.map((call) => call[0])).toEqual(['Added a Opacity keyframe']);
    await h.shown.unmount();
  });

  it('sets a still value through the group patch, and previews it on every member until the preview ends', async () => {
    const h = await host();
    await act(async () => h.commands().handleSetGroupLook('g', { transform: { scale: 150 } }, 2.5));
    expect(h.looks()[1]).toEqual({ transform: { x: 0, y: 0, scale: 150, rotation: 0 } });
    await act(async () => h.commands().handlePreviewClipLook('g', { opacity: 30 }, 2.5));
    const preview = h.commands().lookPreview;
    expect(preview).toEqual({ clipId: 'g', patch: { opacity: 30 }, atSource: 0.5 });
    const shown = withLookPreview(h.tip.current, preview, [source], 30);
    expect(shown.clips.map((c) => c.groupLook)).toEqual([undefined, { transform: { x: 0, y: 0, scale: 150, rotation: 0 }, opacity: 30 }, { transform: { x: 0, y: 0, scale: 150, rotation: 0 }, opacity: 30 }]);
    await act(async () => h.commands().handlePreviewClipLook('g', null, 2.5));
    expect(h.commands().lookPreview).toBeNull();
    await h.shown.unmount();
  });
});

describe('the green screen key shown while a slider moves', () => {
  const key = { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 2, spill: 10, model: 'chroma' } as const;
  it.each([
    ['a storyline clip', 'c1'],
    ['a clip on a track', 'l1'],
  ])('lays the dragged key over %s alone, and the stored lists stay as they were', (_, id) => {
    const tip = { clips: [clip('c1', 0, 4), clip('c2', 0, 4)] as ProjectClip[], liftedClips: [lifted('l1', 0, 2, 1)] as LiftedClip[], headGapSec: 0 };
    const shown = withLookPreview(tip, { clipId: id, patch: {}, atSource: null, chromaKey: key }, []);
    const keys = [...shown.clips, ...shown.liftedClips].map((c) => [c.id, (c.chromaKey as { range?: number } | undefined)?.range]);
    expect(keys).toEqual([...tip.clips, ...tip.liftedClips].map((c) => [c.id, c.id === id ? 30 : undefined]));
    expect([...tip.clips, ...tip.liftedClips].every((c) => c.chromaKey === undefined)).toBe(true);
  });
});
