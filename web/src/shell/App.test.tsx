// @vitest-environment jsdom
import { act, useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n/localization';
import { actAsync, render, type Rendered } from '../testing/render';
import { installFakeCore, type FakeCore } from '../core/testing';
import { SnackbarProvider } from '../ui/snackbar';
import { appSlots, EMPTY_PROJECT_STORE, loadOnce, type EditorProps, type ProjectsHomeProps, type ProjectStoreView } from './slots';

// A project store the test changes between renders.
let store: ProjectStoreView = EMPTY_PROJECT_STORE;
let rerenderStore: () => void = () => {};
let home: ProjectsHomeProps;
const editorRenders: Pick<EditorProps, 'projectId' | 'isNewProject'>[] = [];
let leaveEditor: EditorProps['onExitToProjects'];
let editorFails = false;
let assistantLoads = 0;

function useTestStore(): ProjectStoreView {
  const [, bump] = useState(0);
  rerenderStore = () => bump((n) => n + 1);
  return store;
}

function Home(props: ProjectsHomeProps) {
  home = props;
  return <p id="home">home</p>;
}

function Editor(props: EditorProps) {
  editorRenders.push({ projectId: props.projectId, isNewProject: props.isNewProject });
  leaveEditor = props.onExitToProjects;
  if (editorFails) throw new Error('editor broke');
  return <p id="editor">{props.projectId}</p>;
}

let App: typeof import('./App').App;
beforeAll(async () => {
  appSlots.useProjectStore = useTestStore;
  appSlots.projectsHome = loadOnce(async () => ({ default: Home }));
  appSlots.editor = async () => ({ default: Editor });
  appSlots.assistantHost = async () => {
    assistantLoads += 1;
    return { default: () => <p id="assistant">assistant</p> };
  };
  ({ App } = await import('./App'));
});

// The title bar loads its menus lazily, and the last render's load may still be going when the tests
// end. It finishes within the file: where files share a worker, a load outliving its file asks for
// its modules on that file's channel to the runner, which the next file's start closes, and the
// worker then waits out the unanswered request's minute-long time-out.
afterAll(async () => {
  await import('./AppMenuBar');
});

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  editorRenders.length = 0;
  editorFails = false;
});

const storeWith = (change: Partial<ProjectStoreView>) => {
  store = { ...EMPTY_PROJECT_STORE, ...change };
};
const setStore = (change: Partial<ProjectStoreView>) =>
  actAsync(async () => {
    storeWith(change);
    rerenderStore();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 10)));
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;

async function mount() {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <SnackbarProvider>
        <App />
      </SnackbarProvider>
    </I18nextProvider>,
  );
  await settle();
}

describe('App', () => {
  it('shows only a status line while the project store loads', async () => {
    storeWith({ loading: true });
    await mount();
    expect(text('[role="status"]')).toBe('Opening Lumenquill…');
    expect(document.querySelector('#home')).toBeNull();
  });

  it('draws a home whose module is in with its first render, and the assistant link after it', async () => {
    storeWith({ projectIds: ['a'] });
    const kept = appSlots.projectsHome;
    try {
      // The assistant link's module is asked for once, at the first mount; the later mount finds it in.
      for (const inAlready of [true, false]) {
        const loadsBefore = assistantLoads;
        const load = loadOnce(async () => ({ default: Home }));
        if (inAlready) await load();
        appSlots.projectsHome = load;
        const container = document.createElement('div');
        document.body.append(container);
        const root = createRoot(container);
        let inFirstRender = false;
        let assistantInFirstRender = true;
        let loadsInFirstRender = -1;
        act(() => {
          flushSync(() =>
            root.render(
              <I18nextProvider i18n={i18n}>
                <SnackbarProvider>
                  <App />
                </SnackbarProvider>
              </I18nextProvider>,
            ),
          );
          inFirstRender = container.querySelector('#home') !== null;
          assistantInFirstRender = container.querySelector('#assistant') !== null;
          loadsInFirstRender = assistantLoads - loadsBefore;
        });
        await settle();
        expect(inFirstRender).toBe(inAlready);
        expect(container.querySelector('#home')?.textContent).toBe('home');
        // The assistant link draws nothing at first: it is rendered, and its module asked for, once the
        // screen is drawn.
        expect(assistantInFirstRender).toBe(false);
        expect(loadsInFirstRender).toBe(0);
        await actAsync(() => new Promise((resolve) => setTimeout(resolve, 600)));
        expect(assistantLoads).toBe(1);
        expect(container.querySelector('#assistant')?.textContent).toBe('assistant');
        await act(async () => root.unmount());
        container.remove();
      }
    } finally {
      appSlots.projectsHome = kept;
    }
  });

  it('switches to the editor when the home asks, one editor per project', async () => {
    storeWith({ projectIds: ['a', 'b'] });
    await mount();
    expect(text('#home')).toBe('home');
    await setStore({ projectIds: ['a', 'b'], currentProjectId: 'a', currentProjectName: 'A' });
    await actAsync(() => home.showEditor());
    await settle();
    expect(text('#editor')).toBe('a');
    expect(editorRenders.at(-1)).toEqual({ projectId: 'a', isNewProject: false });
    await setStore({ projectIds: ['a', 'b'], currentProjectId: 'b', currentProjectName: 'B' });
    await settle();
    expect(text('#editor')).toBe('b');
    // Leaving shows the home first, then lets the editor close its project.
    const left: string[] = [];
    await actAsync(() => leaveEditor?.(() => left.push(text('#home') ?? 'no home yet')));
    await settle();
    expect(text('#home')).toBe('home');
    expect(left).toHaveLength(1);
  });

  it('writes the pending edit before the home shows, and leaves even when that write fails', async () => {
    for (const outcome of ['written', 'failed'] as const) {
      let finish: () => void = () => {};
      const flush = () =>
        new Promise<void>((resolve, reject) => (finish = outcome === 'written' ? resolve : () => reject(new Error('disk full'))));
      storeWith({ projectIds: ['a'], currentProjectId: 'a', currentProjectName: 'A', flush });
      await mount();
      await actAsync(() => home.showEditor());
      await settle();
      const left: string[] = [];
      await actAsync(() => leaveEditor?.(() => left.push('closed')));
      await settle();
      // Still on the editor while the write runs: the home would list the project at its old place.
      expect(text('#editor')).toBe('a');
      expect(left).toEqual([]);
      await actAsync(async () => finish());
      await settle();
      expect(text('#home')).toBe('home');
      expect(left).toEqual(['closed']);
      await rendered?.unmount();
      rendered = null;
    }
  });

  it('marks a project the user has just created, and only while it stays open', async () => {
    storeWith({ projectIds: ['a'] });
    await mount();
    let finish: (id: string) => void = () => {};
    store.createProject = () => new Promise<string>((resolve) => (finish = resolve));
    let creating: Promise<void> = Promise.resolve();
    await actAsync(() => {
      creating = home.createProject();
    });
    await setStore({ projectIds: ['a', 'n'], currentProjectId: 'n', currentProjectName: 'New', createProject: store.createProject });
    await actAsync(async () => {
      finish('n');
      await creating;
    });
    await settle();
    expect(editorRenders.at(-1)).toEqual({ projectId: 'n', isNewProject: true });
    await setStore({ projectIds: ['a', 'n'], currentProjectId: 'a', currentProjectName: 'A' });
    await settle();
    expect(editorRenders.at(-1)).toEqual({ projectId: 'a', isNewProject: false });
  });

  it('goes back to the projects home when no project is left and none is open', async () => {
    storeWith({ projectIds: ['a'], currentProjectId: 'a' });
    await mount();
    await actAsync(() => home.showEditor());
    await settle();
    expect(document.querySelector('#editor')).not.toBeNull();
    await setStore({ projectIds: [], currentProjectId: null });
    await settle();
    expect(document.querySelector('#home')).not.toBeNull();
    expect(document.querySelector('.lq-empty-card')).toBeNull();
  });

  it('keeps an editor failure inside the error card, with the rest of the app running', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    editorFails = true;
    storeWith({ projectIds: ['a'], currentProjectId: 'a' });
    await mount();
    await actAsync(() => home.showEditor());
    await settle();
    expect(text('.lq-error-card h2')).toBe('Something went wrong');
    expect(document.querySelector('.lq-main')).not.toBeNull();
  });

  it('shows a failing save once, with its reason, until a save works', async () => {
    const sentence = 'Lumenquill could not save your project. Please try again.';
    const count = () => document.body.textContent?.split(sentence).length ?? 1;
    storeWith({ projectIds: ['a'], currentProjectId: 'a' });
    await mount();
    expect(document.body.textContent).not.toContain(sentence);
    await setStore({ projectIds: ['a'], currentProjectId: 'a', saveFailure: 'No space left on device' });
    expect(document.body.textContent).toContain(sentence);
    expect(document.body.textContent).toContain('No space left on device');
    // Each later failed try keeps the one notice.
    await setStore({ projectIds: ['a'], currentProjectId: 'a', saveFailure: 'No space left on device (os error 28)' });
    expect(count()).toBe(2);
    await setStore({ projectIds: ['a'], currentProjectId: 'a', saveFailure: null });
    await actAsync(() => new Promise((resolve) => setTimeout(resolve, 250)));
    expect(document.body.textContent).not.toContain(sentence);
  });

  it('writes the open project before the main window finishes closing, and stays open when that fails', async () => {
    const fake: FakeCore = installFakeCore({ label: 'main' }).handle('finish_main_window_close', () => null);
    try {
      const order: string[] = [];
      let fail = true;
      storeWith({
        projectIds: ['a'],
        flushBeforeClose: async () => {
          order.push('flush');
          if (fail) throw new Error('disk full');
        },
      });
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      await mount();
      await actAsync(async () => fake.emitEvent('main-close-requested', null, 'main'));
      await settle();
      expect(order).toEqual(['flush']);
      expect(fake.callsTo('finish_main_window_close')).toHaveLength(0);
      expect(document.body.textContent).toContain('Lumenquill could not save your project. It is still open.');
      fail = false;
      await actAsync(async () => fake.emitEvent('main-close-requested', null, 'main'));
      await settle();
      expect(order).toEqual(['flush', 'flush']);
      expect(fake.callsTo('finish_main_window_close')).toHaveLength(1);
    } finally {
      await rendered?.unmount();
      rendered = null;
      fake.uninstall();
    }
  });
});
