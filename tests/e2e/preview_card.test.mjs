// The preview card in the editor's layout: it is as wide as the picture at its height needs, within
// its column, through folded panels, a taller timeline and a smaller window. While the left panel is
// dragged wider the frame keeps its size, and it fits the narrower preview once the drag ends; the
// bar is then too narrow for the zoom button, whose steps the More menu offers beside the frame export
// and the project canvas. The Fullscreen button shows the preview panel over the whole screen without
// the editing overlay; its controls step aside while the pointer rests and come back when it moves;
// Escape leaves.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { invokeIn, openProjectCard, pressKey, startDesktop, waitFor } from './desktop.mjs';
import { launchPreview, previewDriver, writePreviewProjects } from './preview_fixtures.mjs';

let desktop;
let page;
let press, mouseAt, doubleClick, rectIn;

before(async () => {
  desktop = await startDesktop();
  writePreviewProjects(desktop);
  ({ page } = await launchPreview(desktop));
  ({ press, mouseAt, doubleClick, rectIn } = previewDriver(desktop, page));
  // The card's cases read the layout around an open project's preview.
  await openProjectCard(page, 'Moved title');
});

after(async () => {
  await desktop?.stop();
});

/** Sets the main window's size in screen pixels, as a drag of its edge does. */
const sizeWindow = async (width, height) => {
  desktop.x('xdotool', ['windowsize', '--sync', await desktop.mainWindow(), String(width), String(height)]);
};

/**
 * The preview card, its bars (the strip above the picture and the transport bar, measured here on
 * their own), the height it publishes for them, its grid column, the picture area and the fitted picture.
 */
const previewCard = () =>
  page.evaluate(`(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, width: r.width, height: r.height };
    };
    const grid = document.querySelector('.lq-editor-grid');
    const card = document.querySelector('.lq-editor-centre');
    const tracks = getComputedStyle(grid).gridTemplateColumns.split(' ').map(parseFloat);
    const columnLeft = grid.getBoundingClientRect().left + tracks.slice(0, 3).reduce((a, b) => a + b, 0);
    return {
      window: innerWidth,
      card: box(card),
      column: { left: columnLeft, width: tracks[3] },
      bars: [...card.querySelectorAll('.lq-preview-bar, .lq-transport')].reduce((sum, bar) => sum + bar.getBoundingClientRect().height, 0),
      published: parseFloat(card.style.getPropertyValue('--preview-bar-h')),
      area: box(document.querySelector('.lq-preview-area')),
      stage: box(document.querySelector('.lq-preview-stage')),
    };
  })()`);

/** The width a 16:9 picture at the height the card's bars and borders leave needs, borders included. */
const ruledWidth = (c) => ((c.card.height - c.bars - 2) * 16) / 9 + 2;
/** The card is that wide, or as wide as its column when that is narrower; the picture fills its width. */
const sizedByRule = (c) =>
  Math.abs(c.card.width - Math.min(ruledWidth(c), c.column.width)) < 1 && Math.abs(c.published - c.bars) < 0.5 && Math.abs(c.stage.width - c.area.width) < 2;
/** Narrower than its column, the card is centred in it and its picture fills it whole. */
const hugsPicture = (c) =>
  sizedByRule(c) &&
  c.card.width < c.column.width - 40 &&
  Math.abs(c.card.left - c.column.left - (c.column.left + c.column.width - c.card.left - c.card.width)) < 1.5 &&
  Math.abs(c.stage.height - c.area.height) < 2;

const cardWhere = async (what, ok) => {
  let seen;
  return waitFor(what, async () => {
    const now = (seen = await previewCard());
    return ok(now) ? now : null;
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(seen)}`));
};

test('sizes the preview card so the picture fills its height within its column, through folded panels, a taller timeline and a smaller window', async () => {
  const start = await cardWhere('the preview card sized by its height', sizedByRule);

  // Both side panels folded: the centre column is wider than the picture needs, and the card hugs it.
  const pressed = (bar) => page.evaluate(`document.querySelector('.lq-activity-${bar} .lq-activity-button[aria-pressed="true"]')?.textContent ?? null`);
  const settled = () => page.evaluate(`!document.querySelector('[data-panel-animating]')`);
  const openView = await pressed('left');
  const inspectorOpen = (await pressed('right')) !== null;
  if (openView) await press('the open left view', '.lq-activity-left .lq-activity-button', openView);
  if (inspectorOpen) await press('Inspector', '.lq-activity-right .lq-activity-button', 'Inspector');
  await waitFor('both panels folded', async () => (await pressed('left')) === null && (await pressed('right')) === null && (await settled()));
  const wide = await cardWhere('the card hugging its picture', hugsPicture);
  assert.ok(wide.card.width >= start.card.width - 1, JSON.stringify({ start, wide }));

  // Two steps of a taller timeline leave a lower card, narrower by 48 × 16 / 9 pixels.
  await page.evaluate(`document.querySelector('.timelineResizeHandle').focus(), true`);
  for (let i = 0; i < 2; i += 1) await pressKey(page, 'ArrowUp', 'ArrowUp', 38);
  const lower = await cardWhere('the card of the lower row', (c) => c.card.height < wide.card.height - 40 && hugsPicture(c));
  assert.ok(Math.abs(wide.card.width - lower.card.width - ((wide.card.height - lower.card.height) * 16) / 9) < 1.5, JSON.stringify({ wide, lower }));
  await pressKey(page, 'Home', 'Home', 36);
  await cardWhere('the card at its height again', (c) => Math.abs(c.card.height - wide.card.height) < 1 && hugsPicture(c));

  // A smaller window: a lower card and so a narrower one, still filled by its picture.
  await sizeWindow(1100, 700);
  const small = await cardWhere('the card in the smaller window', (c) => c.window < start.window && c.card.height < wide.card.height - 40 && hugsPicture(c));
  assert.ok(small.card.width < wide.card.width, JSON.stringify({ wide, small }));
  // At most 960 pixels wide the layout sizes the card itself: it fills its column.
  await sizeWindow(940, 700);
  await cardWhere('the card filling its column in a narrow window', (c) => c.window <= 960 && Math.abs(c.card.width - c.column.width) < 1 && c.card.width > ruledWidth(c) + 40);
  await sizeWindow(start.window, 820);
  await cardWhere('the card in the first window again', (c) => Math.abs(c.card.width - wide.card.width) < 1 && hugsPicture(c));

  // The panels open again: the card is as it was.
  if (openView) await press('the left view', '.lq-activity-left .lq-activity-button', openView);
  if (inspectorOpen) await press('Inspector', '.lq-activity-right .lq-activity-button', 'Inspector');
  await waitFor('the panels open again', async () => (await pressed('left')) === openView && ((await pressed('right')) !== null) === inspectorOpen && (await settled()));
  await cardWhere('the card as it was', (c) => Math.abs(c.card.width - start.card.width) < 1 && sizedByRule(c));
});

test('holds the frame while a side panel is dragged to a new width and fits it when the drag ends; a narrow bar folds the zoom into the More menu', async () => {
  const sizes = () =>
    page.evaluate(`(() => {
      const box = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { width: r.width, height: r.height };
      };
      return { stage: box('.lq-preview-stage'), area: box('.lq-preview-area'), panel: box('.lq-editor-left'), bar: box('.lq-transport') };
    })()`);
  const before = await sizes();
  const handle = await rectIn('.leftPanelResizeHandle');
  // As wide as the left panel may go, which leaves the preview narrower than its picture.
  const to = { x: handle.x + 2000, y: handle.y };
  await mouseAt('mouseMoved', handle);
  await mouseAt('mousePressed', handle, { buttons: 1 });
  for (let i = 1; i <= 8; i += 1) await mouseAt('mouseMoved', { x: handle.x + ((to.x - handle.x) * i) / 8, y: handle.y }, { buttons: 1 });
  const held = await waitFor('the panel widened while the drag runs', async () => {
    const now = await sizes();
    return now.panel.width > before.panel.width + 100 && now.area.width < before.stage.width ? now : null;
  });
  // The frame keeps its size all through the drag.
  assert.deepEqual(held.stage, before.stage, JSON.stringify({ before, held }));
  await mouseAt('mouseReleased', to);
  const fitted = await waitFor('the frame fitted into the narrower preview', async () => {
    const now = await sizes();
    return now.stage.width <= now.area.width + 0.5 && now.stage.width < before.stage.width ? now : null;
  });
  assert.ok(Math.abs(fitted.stage.width / fitted.stage.height - before.stage.width / before.stage.height) < 0.02, JSON.stringify({ before, fitted }));

  // The bar is now too narrow for the zoom button: its steps are in the More menu.
  assert.ok(fitted.bar.width <= 360, JSON.stringify(fitted));
  await waitFor('the zoom button folded away', () => page.evaluate(`!document.querySelector('.lq-transport-zoom')`));
  const moreEntries = () =>
    waitFor('the More menu', () =>
      page.evaluate(`(() => {
        const menu = document.querySelector('.lq-transport-more-menu');
        return menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((b) => ({ text: b.querySelector('.lq-menu-label')?.textContent ?? b.textContent, disabled: b.disabled })) : null;
      })()`),
    );
  await press('More', '.lq-transport-more', 'More');
  assert.deepEqual(await moreEntries(), [
    { text: 'Export frame', disabled: false },
    { text: 'Project canvas', disabled: false },
    { text: 'Zoom in', disabled: false },
    { text: 'Zoom out', disabled: false },
    { text: 'Fit', disabled: true },
  ]);
  // The menu opens below the button, its right edge on the button's.
  const [more, menu] = [await rectIn('.lq-transport-more'), await rectIn('.lq-transport-more-menu')];
  assert.ok(Math.abs(menu.left + menu.width - (more.left + more.width)) < 1.5 || menu.left + menu.width <= more.left + more.width, JSON.stringify({ more, menu }));
  await press('Zoom in', '.lq-transport-more-menu [role="menuitem"]', 'Zoom in');
  await waitFor('the canvas zoomed in', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === 'on'`));
  await press('More', '.lq-transport-more', 'More');
  assert.equal((await moreEntries()).find((e) => e.text === 'Fit').disabled, false);
  await press('Fit', '.lq-transport-more-menu [role="menuitem"]', 'Fit');
  await waitFor('the canvas back at fit', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === undefined`));
  // Project canvas opens the canvas settings; Escape closes them.
  await press('More', '.lq-transport-more', 'More');
  await press('Project canvas', '.lq-transport-more-menu [role="menuitem"] .lq-menu-label', 'Project canvas');
  await waitFor('the project canvas settings', () => page.evaluate(`!!document.querySelector('.lq-canvas-menu[role="dialog"]') && !document.querySelector('.lq-transport-more-menu')`));
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the settings closed', () => page.evaluate(`!document.querySelector('.lq-canvas-menu')`));

  // A double click gives the panel its own width back: the zoom button is on the bar again and the
  // More menu has no zoom steps.
  await doubleClick(await rectIn('.leftPanelResizeHandle'));
  await waitFor('the frame as it was', async () => {
    const now = await sizes();
    return Math.abs(now.stage.width - before.stage.width) < 1 && Math.abs(now.panel.width - before.panel.width) < 1;
  });
  await waitFor('the zoom button on the bar again', () => page.evaluate(`!!document.querySelector('.lq-transport-zoom')`));
  await press('More', '.lq-transport-more', 'More');
  assert.deepEqual((await moreEntries()).map((e) => e.text), ['Export frame', 'Project canvas']);
  await pressKey(page, 'Escape', 'Escape', 27);
});

test('shows the preview full screen from its button, steps the controls aside once the pointer rests, and leaves on Escape', async () => {
  const panelState = () =>
    page.evaluate(`(() => {
      const panel = document.querySelector('.lq-preview');
      const overlay = document.querySelector('.canvasOverlay');
      return {
        full: document.fullscreenElement === panel,
        active: panel.classList.contains('fullscreenActive'),
        hidden: panel.classList.contains('fullscreenControlsHidden'),
        bar: getComputedStyle(document.querySelector('.lq-transport')).visibility,
        overlay: overlay ? getComputedStyle(overlay).display : null,
        view: [innerWidth, innerHeight],
        screen: [screen.width, screen.height],
      };
    })()`);
  const windowed = await panelState();
  assert.notEqual(windowed.overlay, null);
  assert.deepEqual([windowed.full, windowed.active, windowed.hidden], [false, false, false]);
  await press('Fullscreen', '.lq-transport button', 'Fullscreen');
  const shown = await waitFor('the preview full screen', async () => {
    const now = await panelState();
    return now.full && now.active ? now : null;
  });
  // The window fills the screen with the panel, and the editing overlay steps aside.
  assert.deepEqual(await invokeIn(page, 'window:is_fullscreen'), { ok: true, value: true });
  await waitFor('the window as large as the screen', async () => {
    const now = await panelState();
    return now.view[0] === now.screen[0] && now.view[1] === now.screen[1];
  });
  assert.equal(shown.overlay, 'none');
  assert.equal(shown.bar, 'visible');
  // With the pointer at rest the controls go; a movement brings them back.
  await waitFor('the controls stepped aside', async () => {
    const now = await panelState();
    return now.hidden && now.bar === 'hidden';
  });
  await mouseAt('mouseMoved', { x: 300, y: 200 });
  await mouseAt('mouseMoved', { x: 320, y: 210 });
  await waitFor('the controls back', async () => {
    const now = await panelState();
    return !now.hidden && now.bar === 'visible';
  });
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('out of full screen', async () => {
    const now = await panelState();
    return !now.full && !now.active && now.overlay !== 'none';
  });
  await waitFor('the window as it was', async () => (await invokeIn(page, 'window:is_fullscreen')).value === false);
});
