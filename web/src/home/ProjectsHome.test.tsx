// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryFs, type MemoryFs } from '../project/store/__fixtures__/memoryFs';
import { PROJECTS, seedProject, serveMetadata } from '../project/store/__fixtures__/projectList';
import { actAsync, render, type Rendered } from '../testing/render';

let memory: MemoryFs;
let rendered: Rendered | null = null;
const T0 = Date.UTC(2026, 0, 10);

// The home keeps one store per page, so each test loads the modules afresh over its own files.
async function mountHome(): Promise<void> {
  vi.resetModules();
  const [{ default: ProjectsHome }, { I18nextProvider }, { i18n }, { SnackbarProvider }] = await Promise.all([
    import('./ProjectsHome'),
    import('react-i18next'),
    import('../i18n/localization'),
    import('../ui/snackbar'),
  ]);
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <SnackbarProvider>
        <ProjectsHome showEditor={() => undefined} createProject={async () => undefined} />
      </SnackbarProvider>
    </I18nextProvider>,
  );
  await settle();
}

const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 20)));
const all = <T extends Element = HTMLElement>(selector: string) => [...document.querySelectorAll<T>(selector)];
const byLabel = (label: string) => document.querySelector<HTMLElement>(`[aria-label="${label}"]`);
const buttonNamed = (text: string) => all<HTMLButtonElement>('button').find((b) => b.textContent === text);
const click = (element: HTMLElement | null | undefined) =>
  actAsync(async () => {
    if (!element) throw new Error('nothing to click');
    element.click();
    await new Promise((resolve) => setTimeout(resolve, 20));
  });
const cardNames = () => all('.lq-project-card .lq-project-name').map((e) => e.textContent);

beforeEach(() => {
  memory = installMemoryFs();
  serveMetadata(memory);
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  memory.core.uninstall();
});

// Loading the page's modules afresh for every test is slow on a busy machine.
describe('the projects home', { timeout: 30_000 }, () => {
  it('counts the top level apart from a folder, whose card counts its own projects', async () => {
    for (const [i, id] of ['a', 'b', 'c', 'd', 'e'].entries()) seedProject(memory, id, `Project ${id}`, T0 + i);
    memory.files.set(
      `${PROJECTS}/folders.data`,
      JSON.stringify({ version: 1, folders: [{ id: 'A', name: 'Folder A' }], assignments: { a: 'A', b: 'A', c: 'A' } }),
    );
    await mountHome();
    expect(document.querySelector('.lq-home-count')?.textContent).toBe('2 projects');
    expect(cardNames()).toEqual(['Project e', 'Project d']);
    const folder = document.querySelector('[data-folder-card]');
    expect(folder?.textContent).toContain('3 projects');

    await click(byLabel('Open folder Folder A'));
    expect(cardNames()).toEqual(['Project c', 'Project b', 'Project a']);
  });

  it.each([
    ['is not a folders record', () => memory.files.set(`${PROJECTS}/folders.data`, '{"version":7}')],
    ['is there but cannot be read', () => memory.folders.add(`${PROJECTS}/folders.data`)],
  ])('keeps folder actions off when the folders file %s', async (_name, breakFile) => {
    seedProject(memory, 'a', 'Only', T0);
    breakFile();
    await mountHome();
    expect(document.body.textContent).toContain('Could not load folders. Reopen Projects to try again.');
    expect(buttonNamed('Create new folder')?.disabled).toBe(true);
  });

  it('renames to "Intro 2" when another project is called "intro"', async () => {
    seedProject(memory, 'a', 'intro', T0);
    seedProject(memory, 'b', 'Talk', T0 + 1);
    await mountHome();
    await click(byLabel('More actions for Talk'));
    await click(all<HTMLButtonElement>('[role="menuitem"]').find((b) => b.textContent === 'Rename'));
    const input = document.querySelector<HTMLInputElement>('.lq-rename-input')!;
    await actAsync(async () => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setValue.call(input, 'Intro');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await actAsync(async () => {
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(JSON.parse(memory.files.get(`${PROJECTS}/b.json`)!).name).toBe('Intro 2');
    expect(cardNames()).toContain('Intro 2');
  });

  it('deletes five selected projects, reports the two that failed and keeps them selected', async () => {
    for (const [i, id] of ['p1', 'p2', 'p3', 'p4', 'p5', 'p6'].entries()) seedProject(memory, id, `Clip ${id}`, T0 + 10 - i);
    const locked = new Set([`${PROJECTS}/p2.json`, `${PROJECTS}/p4.json`]);
    const files = memory.files;
    memory.core.handle('fs:remove', ({ path }) => {
      if (locked.has(path as string)) throw 'failed to remove: Permission denied (os error 13)';
      files.delete(path as string);
      return null;
    });
    await mountHome();
    await click(buttonNamed('Select projects'));
    for (const id of ['p1', 'p2', 'p3', 'p4', 'p5']) await click(byLabel(`Select Clip ${id}`));
    expect(document.body.textContent).toContain('5 selected');
    await click(all<HTMLButtonElement>('.lq-home-bulk button').find((b) => b.textContent === 'Delete'));
    expect(document.querySelector('[role="alertdialog"] h2')?.textContent).toBe('Delete 5 projects for good?');
    await click(document.querySelector<HTMLElement>('[data-action="confirm-delete"]'));
    await settle();

    expect(document.body.textContent).toContain('Deleted 3 projects. 2 failed and remain selected for retry.');
    expect(cardNames()).toEqual(['Clip p2', 'Clip p4', 'Clip p6']);
    const checked = all<HTMLInputElement>('.lq-project-check').map((box) => box.checked);
    expect(checked).toEqual([true, true, false]);
    expect([...files.keys()].filter((p) => p.endsWith('.json')).sort()).toEqual(
      ['p2', 'p4', 'p6'].map((id) => `${PROJECTS}/${id}.json`),
    );
  });
});
