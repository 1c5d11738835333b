import i18next from 'i18next';
import { act } from 'react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import de from '../../locales/de/editor.json';
import en from '../../locales/en/editor.json';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { render } from '../../testing/render';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import type { ClipEdit } from '../history';
import { useAppearanceCommands, withEffectPreview, type AppearanceCommands, type EffectPreview } from './useAppearanceCommands';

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
