// The projects home in the real application: the core lists the projects folder of the test's own
// data folder, and creating, renaming, duplicating and deleting a project from the home screen
// change the files there.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, sleep, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;
let projectsDir;

const SEED = {
  id: 'seed',
  name: 'Seed talk',
  createdAt: 1_700_000_000_000,
  updatedAt: 1_700_000_100_000,
  version: 5,
  transcript: { kind: 'video', sources: [], clips: [] },
};

const projectFiles = () =>
  readdirSync(projectsDir)
    .filter((name) => name.endsWith('.json'))
    .sort();
const readProject = (name) => JSON.parse(readFileSync(path.join(projectsDir, name), 'utf8'));
const projectNamed = (name) => projectFiles().find((file) => readProject(file).name === name);

/** The names on the home screen's project cards. */
const cardNames = () =>
  page.evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')].map((b) => b.textContent)`);

/** Clicks the first element matching `selector` whose text (or aria-label) is `text`, when given. */
const click = (selector, text) =>
  page.evaluate(`(() => {
    const wanted = ${JSON.stringify(text ?? null)};
    const element = [...document.querySelectorAll(${JSON.stringify(selector)})].find(
      (e) => wanted === null || e.textContent.trim() === wanted || e.getAttribute('aria-label') === wanted);
    if (!element) return false;
    element.click();
    return true;
  })()`);

const clickNow = async (what, selector, text) =>
  waitFor(what, () => click(selector, text), 10_000);

const openMenuOf = (name) => clickNow(`the menu of ${name}`, 'button', `More actions for ${name}`);

/** Back to the home screen: the editor is not part of this build, so the page is loaded again. */
async function reloadHome() {
  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () =>
    page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`),
  );
  await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
}

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  mkdirSync(projectsDir, { recursive: true });
  writeFileSync(path.join(projectsDir, 'seed.json'), JSON.stringify(SEED));
  // Not listed: its stored id is another project's.
  writeFileSync(path.join(projectsDir, 'stray.json'), JSON.stringify({ ...SEED, id: 'other', name: 'Stray' }));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('the core lists the projects folder and the home shows its projects', async () => {
  const listed = await invokeIn(page, 'project_list_metadata');
  assert.deepEqual(listed, {
    ok: true,
    value: [
      {
        fileId: 'seed',
        meta: { createdAt: SEED.createdAt, id: 'seed', name: 'Seed talk', updatedAt: SEED.updatedAt, version: 5 },
      },
    ],
  });
  await waitFor('the seeded card', async () => JSON.stringify(await cardNames()) === '["Seed talk"]');
});

test('the home is drawn with its styles from its first frame, also when they come slowly', async () => {
  // Where the New project button stood when it first came into the page, taken before that frame
  // was drawn; a press aimed there must land on the button. The home's style sheet is held back a
  // while, as a cold disk or a busy machine would, so that a home drawn before its styles shows it.
  const { client } = page;
  await client.Page.enable();
  const { identifier } = await client.Page.addScriptToEvaluateOnNewDocument({
    source: `new MutationObserver((_, observer) => {
      const button = document.querySelector('button[data-action="new-project"]');
      if (!button) return;
      observer.disconnect();
      const r = button.getBoundingClientRect();
      window.__firstNewProject = { x: r.x, y: r.y, width: r.width, height: r.height };
    }).observe(document, { childList: true, subtree: true });`,
  });
  const held = [];
  const holdStyles = ({ requestId }) => held.push(sleep(800).then(() => client.Fetch.continueRequest({ requestId })));
  client.on('Fetch.requestPaused', holdStyles);
  await client.Network.enable();
  await client.Network.setCacheDisabled({ cacheDisabled: true });
  await client.Fetch.enable({ patterns: [{ urlPattern: '*/assets/ProjectsHome-*.css' }] });
  try {
    await reloadHome();
    const first = await waitFor('the first sight of New project', () => page.evaluate('window.__firstNewProject'));
    await waitFor('the seeded card', async () => (await cardNames()).length > 0);
    assert.ok(held.length > 0, "the home's style sheet was asked for and held");
    await Promise.all(held);
    await waitFor("the home's style sheet in", () =>
      page.evaluate(`[...document.styleSheets].some((sheet) => /\\/ProjectsHome-[^/]*\\.css$/.test(sheet.href ?? ''))`),
    );
    const settled = await page.evaluate(`(() => {
      const r = document.querySelector('button[data-action="new-project"]').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    })()`);
    assert.deepEqual(first, settled);
  } finally {
    await Promise.all(held);
    await client.Fetch.disable();
    client.off('Fetch.requestPaused', holdStyles);
    await client.Network.setCacheDisabled({ cacheDisabled: false });
    await client.Page.removeScriptToEvaluateOnNewDocument({ identifier });
  }
});

test("the main window preloads its interface's modules, and the interface's imports take those", async () => {
  // The interface is imported only after the first frame; its modules are preloaded once the window
  // has been shown, so that their bytes are in by then. A preload the interface's own requests
  // did not match would show as a second request for the same module.
  const { client } = page;
  const asked = new Map();
  const count = ({ request }) => {
    const { pathname } = new URL(request.url);
    if (pathname.startsWith('/assets/')) asked.set(pathname, (asked.get(pathname) ?? 0) + 1);
  };
  client.on('Network.requestWillBeSent', count);
  await client.Network.enable();
  await client.Network.setCacheDisabled({ cacheDisabled: true });
  try {
    await reloadHome();
    await waitFor('the seeded card', async () => (await cardNames()).length > 0);
  } finally {
    client.off('Network.requestWillBeSent', count);
    await client.Network.setCacheDisabled({ cacheDisabled: false });
  }
  const preloaded = await page.evaluate(
    `[...document.querySelectorAll('head link[rel="preload"]:is([as="script"], [as="style"])')].map((link) => new URL(link.href).pathname)`,
  );
  for (const part of ['interface', 'localization', 'mainFrame', 'ProjectsHome', 'useProjectStore'])
    assert.ok(
      preloaded.some((file) => file.startsWith(`/assets/${part}-`) && file.endsWith('.js')),
      `${part} is preloaded: ${preloaded.join(', ')}`,
    );
  assert.ok(preloaded.some((file) => /^\/assets\/ProjectsHome-[^/]*\.css$/.test(file)), "the home's style sheet is preloaded");
  assert.deepEqual(
    preloaded.filter((file) => asked.get(file) !== 1).map((file) => [file, asked.get(file) ?? 0]),
    [],
    'each preloaded file is asked for exactly once',
  );
});

/** Presses New project and answers the file it made, once it is written. */
async function newProject() {
  const before = projectFiles();
  await clickNow('the New project button', 'button[data-action="new-project"]');
  return waitFor('a new project file', () => projectFiles().find((f) => !before.includes(f)));
}

test('New project creates a project file and opens it; one more in the same minute gets a name of its own', async () => {
  // Both are made within one minute of the clock, which names them.
  if (new Date().getSeconds() > 40) await sleep((61 - new Date().getSeconds()) * 1000);
  const created = await newProject();
  const project = readProject(created);
  assert.equal(`${project.id}.json`, created);
  assert.match(project.name, /^[A-Z][a-z]+ \d{1,2}, \d{4} \d\d:\d\d$/);
  assert.equal(project.transcript.output.matchFootageFps, true);
  await reloadHome();
  await waitFor('both cards', async () => (await cardNames()).length === 2);

  const second = readProject(await newProject());
  assert.equal(Math.floor(second.createdAt / 60_000), Math.floor(project.createdAt / 60_000), 'made within the minute');
  assert.equal(second.name, `${project.name} 2`);
  await reloadHome();
  await waitFor('the three cards', async () => (await cardNames()).length === 3);
  assert.ok((await cardNames()).includes(`${project.name} 2`));
});

/** Renames a project from its menu: `text` is put into the rename field as a paste would, then Enter. */
async function renameFromMenu(name, text) {
  await openMenuOf(name);
  await clickNow('Rename', '[role="menuitem"]', 'Rename');
  await waitFor('the rename field', () => page.evaluate(`document.activeElement?.classList.contains('lq-rename-input')`));
  await page.client.Input.insertText({ text });
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
}

test('Rename writes the new name into the project file', async () => {
  await renameFromMenu('Seed talk', 'Keynote');
  await waitFor('the renamed file', () => readProject('seed.json').name === 'Keynote');
  assert.equal(existsSync(path.join(projectsDir, 'seed.json.part')), false);
  await waitFor('the renamed card', async () => (await cardNames()).includes('Keynote'));
});

test('Duplicate saves a copy under a new id and name', async () => {
  await openMenuOf('Keynote');
  await clickNow('Duplicate', '[role="menuitem"]', 'Duplicate');
  const copy = await waitFor('the copy', () => projectNamed('Keynote copy'));
  assert.notEqual(copy, 'seed.json');
  assert.equal(readProject(copy).id, copy.replace(/\.json$/, ''));
  await waitFor('the copy on the home', async () => (await cardNames()).includes('Keynote copy'));
});

test('Delete asks first, then removes the project file', async () => {
  await openMenuOf('Keynote');
  await clickNow('Delete', '[role="menuitem"]', 'Delete');
  await waitFor('the question', () => page.evaluate(`document.querySelector('[role="alertdialog"] h2')?.textContent`));
  assert.equal(
    await page.evaluate(`document.querySelector('[role="alertdialog"] h2').textContent`),
    'Delete “Keynote”?',
  );
  await clickNow('the confirmation', 'button[data-action="confirm-delete"]');
  await waitFor('the file to go', () => !existsSync(path.join(projectsDir, 'seed.json')));
  await waitFor('the card to go', async () => !(await cardNames()).includes('Keynote'));
  assert.ok(projectNamed('Keynote copy'));
});

test('Rename keeps a pasted tab out of the name, as the file reads it back', async () => {
  const file = projectNamed('Keynote copy');
  await renameFromMenu('Keynote copy', 'Draft\tcut');
  await waitFor('the renamed copy', () => readProject(file).name !== 'Keynote copy');
  assert.equal(readProject(file).name, 'Draftcut');
  await waitFor('the renamed card', async () => (await cardNames()).includes('Draftcut'));
});

test('Two new folders are told apart on their cards: each name is shown whole', async () => {
  for (const name of ['New folder', 'New folder 2']) {
    await clickNow('Create new folder', 'button', 'Create new folder');
    await waitFor(`the name field of ${name}`, () => page.evaluate(`document.activeElement?.value === ${JSON.stringify(name)}`));
    await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  }
  const shown = await waitFor('both folder cards', async () => {
    const names = await page.evaluate(`[...document.querySelectorAll('.projectsView__folderChip > button:first-child')].map((b) => ({ text: b.textContent, room: b.clientWidth, needs: b.scrollWidth }))`);
    return names.length === 2 && names;
  });
  assert.deepEqual(shown.map((n) => n.text), ['New folder', 'New folder 2']);
  for (const { text, room, needs } of shown) assert.ok(needs <= room, `"${text}" needs ${needs} px on its card and has ${room}`);
  // The next case puts a folder where the folders file is.
  rmSync(path.join(projectsDir, 'folders.data'));
});

test('A folders file that cannot be read shows the error, keeps folder actions off and stays as it is', async () => {
  // A folder in the file's place fails the read even for root, as a permission error would.
  const foldersPath = path.join(projectsDir, 'folders.data');
  mkdirSync(foldersPath);
  const read = await invokeIn(page, 'fs:read_text_file', { path: foldersPath });
  assert.equal(read.ok, false);
  assert.match(String(read.error?.message ?? read.error), /Is a directory \(os error 21\)/);
  await reloadHome();
  await waitFor('the folders error', () =>
    page.evaluate(`document.body.textContent.includes('Could not load folders. Reopen Projects to try again.')`),
  );
  assert.equal(
    await page.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Create new folder')?.disabled`),
    true,
  );
  assert.ok(statSync(foldersPath).isDirectory());
  assert.equal(existsSync(`${foldersPath}.part`), false);
});
