// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { emptyDocument } from '../project/model/document';
import type { ProjectSource } from '../project/model/sources';
import {
  DRAG_DROP_EVENT,
  DRAG_ENTER_EVENT,
  DRAG_LEAVE_EVENT,
  DRAG_OVER_EVENT,
  importDroppedPaths,
  listenWindowFileDrops,
  withAddedSources,
  type WindowFileDrop,
} from './windowDrops';

let core: FakeCore;
beforeEach(() => {
  core = installFakeCore();
  vi.spyOn(window, 'devicePixelRatio', 'get').mockReturnValue(2);
});
afterEach(() => {
  core.uninstall();
  document.body.replaceChildren();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Sends one drag through the shell's four events and collects what the page heard. */
async function drag(options: { blocked?: () => boolean } = {}) {
  const seen: WindowFileDrop[] = [];
  const stop = await listenWindowFileDrops((drop) => seen.push(drop), options);
  core.emitEvent(DRAG_ENTER_EVENT, { paths: ['/media/a.mp4', 7, '', '/media/b.wav'], position: { x: 200, y: 100 } });
  core.emitEvent(DRAG_OVER_EVENT, { position: { x: 300, y: 'left' } });
  core.emitEvent(DRAG_LEAVE_EVENT, null);
  core.emitEvent(DRAG_DROP_EVENT, { paths: ['/media/a.mp4'], position: { x: 401, y: 51 } });
  await settle();
  return { seen, stop };
}

describe('listenWindowFileDrops', () => {
  it('hands on each step with its paths and the position in CSS pixels', async () => {
    const { seen } = await drag();
    expect(seen).toEqual([
      { type: 'enter', paths: ['/media/a.mp4', '/media/b.wav'], position: { x: 100, y: 50 } },
      { type: 'over', position: { x: 150, y: 0 } },
      { type: 'leave' },
      { type: 'drop', paths: ['/media/a.mp4'], position: { x: 200.5, y: 25.5 } },
    ]);
  });

  it('turns every step into a leave while blocked', async () => {
    let blocked = true;
    const { seen } = await drag({ blocked: () => blocked });
    expect(seen.map((d) => d.type)).toEqual(['leave', 'leave', 'leave', 'leave']);
    blocked = false;
    core.emitEvent(DRAG_DROP_EVENT, { paths: ['/media/c.mov'], position: { x: 0, y: 0 } });
    await settle();
    expect(seen.at(-1)).toEqual({ type: 'drop', paths: ['/media/c.mov'], position: { x: 0, y: 0 } });
  });

  it('stops hearing all four events once ended', async () => {
    const { seen, stop } = await drag();
    await stop();
    const unlistened = core.callsTo('event:unlisten').map((call) => call.args.event);
    expect(unlistened.sort()).toEqual([DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT, DRAG_OVER_EVENT].sort());
    core.emitEvent(DRAG_DROP_EVENT, { paths: ['/media/late.mp4'], position: { x: 0, y: 0 } });
    await settle();
    expect(seen).toHaveLength(4);
  });

  it('fails, leaving nothing listening, when the core refuses a listener', async () => {
    core.handle('event:listen', (args) => {
      if (args.event === DRAG_LEAVE_EVENT) throw 'window main not found';
      return 1;
    });
    await expect(listenWindowFileDrops(() => undefined)).rejects.toMatchObject({ message: 'window main not found' });
    expect(core.callsTo('event:unlisten')).toHaveLength(3);
  });
});

describe('importDroppedPaths', () => {
  const setup = (busy = false) => {
    const imported: string[][] = [];
    const info: string[] = [];
    const context = {
      importer: { busy, importPaths: async (paths: readonly string[]) => (imported.push([...paths]), []) },
      t: (key: string) => key,
      showInfo: (text: string) => info.push(text),
    };
    return { imported, info, context };
  };

  it('imports what was dropped', () => {
    const { imported, context } = setup();
    importDroppedPaths(['/media/a.mp4', '/media/folder'], context);
    expect(imported).toEqual([['/media/a.mp4', '/media/folder']]);
  });

  it('ignores a drop under a modal dialog and says so while files are still being added', () => {
    const modal = setup();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    document.body.append(dialog);
    importDroppedPaths(['/media/a.mp4'], modal.context);
    expect(modal.imported).toEqual([]);
    expect(modal.info).toEqual([]);
    dialog.remove();

    const busy = setup(true);
    importDroppedPaths(['/media/a.mp4'], busy.context);
    expect(busy.imported).toEqual([]);
    expect(busy.info).toEqual(['mediaDrop.stillAdding']);
  });
});

describe('withAddedSources', () => {
  it('appends the sources and relabels the media', () => {
    const source = (id: string, sourcePath: string): ProjectSource => ({ id, sourcePath, proxyPath: sourcePath, info: { duration: 1, hasVideo: true, hasAudio: true } });
    const before = { ...emptyDocument(), sources: [source('s1', '/m/first.mp4')] };
    const after = withAddedSources(before, [source('s2', '/m/second.mp4'), source('s3', '/m/third.mp4')]);
    expect(after.sources.map((s) => s.id)).toEqual(['s1', 's2', 's3']);
    expect(after.mediaLabel).toBe('first.mp4 +2 more');
    expect(before.sources).toHaveLength(1);
  });
});
