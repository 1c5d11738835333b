// Exports as the user starts them in the real application, and where the beeps of a sound begin,
// shared by the suites that export or record.

import assert from 'node:assert/strict';
import path from 'node:path';

import { chooseMenuItem, openMenu, openProjectCard, press, waitFor } from './desktop.mjs';

const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

/** Sets a field of the page as typing or choosing in it does. */
export async function setField(page, selector, value) {
  await page.evaluate(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value').set;
    setter.call(element, ${JSON.stringify(value)});
    element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    return true;
  })()`);
}

/**
 * Opens a project from the home, exports it as MP4 into `exportsDir` with the dialog's choices and
 * `choose`'s, and closes the dialog; the file.
 */
export async function exportFromHome(page, exportsDir, name, choose = async () => undefined) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, name);
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => text(page, '.lq-export-dialog h2'));
  await choose();
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  assert.equal(await waitFor('the finished export', () => text(page, '.lq-export-done-name'), 120_000), `${name}.mp4`);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  await waitFor('the dialog closed', async () => (await text(page, '.lq-export-dialog h2')) === null);
  return path.join(exportsDir, `${name}.mp4`);
}

/** Where each beep of a channel at 48 kHz begins: a loud sample after at least 0.2 s of quiet. */
export function beepStarts(samples) {
  const starts = [];
  let loud = -Infinity;
  samples.forEach((value, i) => {
    if (Math.abs(value) < 0.1) return;
    if (i - loud > 0.2 * 48000) starts.push(i / 48000);
    loud = i;
  });
  return starts;
}
