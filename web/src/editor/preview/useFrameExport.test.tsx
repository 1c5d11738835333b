// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { createRef, type RefObject } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { render, type Rendered } from '../../testing/render';
import { WorkspaceContext } from '../workspace/workspaceContext';
import { useFrameExport, type FrameExport } from './useFrameExport';

let i18n: i18n;
beforeAll(async () => {
  i18n = await englishTexts('editor', editor);
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  localStorage.clear();
});

function Probe({ seen }: { seen: { current: FrameExport | null } }) {
  seen.current = useFrameExport({ viewport: createRef<HTMLElement>() as RefObject<HTMLElement | null>, time: 0 });
  return null;
}

describe('the frame export button', () => {
  it.each([
    ['a main-track clip', 1, 0, false, true, 'Export frame at the playhead as PNG'],
    ['only a title on a track above', 0, 1, false, true, 'Export frame at the playhead as PNG'],
    ['no clips at all', 0, 0, false, false, 'Add media to the timeline first — there is no frame to export'],
    ['a busy editor', 1, 1, true, false, 'Export frame is unavailable while busy'],
  ])('with %s', async (_name, clips, lifted, busy, available, title) => {
    const seen: { current: FrameExport | null } = { current: null };
    const workspace = { clips: Array(clips).fill({}), liftedClips: Array(lifted).fill({}), busy, projectName: 'Demo', output: { width: 1920, height: 1080 } };
    rendered = await render(
      <I18nextProvider i18n={i18n}>
        <WorkspaceContext.Provider value={workspace}>
          <Probe seen={seen} />
        </WorkspaceContext.Provider>
      </I18nextProvider>,
    );
    expect(seen.current).toMatchObject({ available, title });
  });
});
