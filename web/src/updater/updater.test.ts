// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeCore } from '../core/testing';
import { getAppUpdateState, setAppUpdateState, type AppUpdateState } from './appUpdateState';
import {
  installReadyUpdateOnClose,
  MIN_CHECK_INTERVAL_MS,
  resetUpdateFlows,
  runUpdateCheck,
  runUpdateNowAction,
  SCHEDULE_TICK_MS,
  scheduleUpdateChecks,
  type UpdateNotices,
} from './updateFlows';
import { parseUpdateManifest, resetUpdateSteps } from './updateSteps';
import { registerUpdateWorkPending, resetUpdateGuards, setSaveBeforeUpdate } from './workPending';

const WORK_PENDING = 'Finish ongoing tasks and close recording controls before restarting. The update will wait.';

interface CoreScript {
  offered: string | null;
  downloadFails: boolean;
  installFails: boolean;
  recording: boolean;
  probeDelayMs: number;
  windows: string[];
}

let fake: FakeCore;
let script: CoreScript;
let nextRid = 1;

function installCore(): void {
  fake = new FakeCore({ label: 'main' })
    .handle('updater:check', () =>
      script.offered === null
        ? null
        : { rid: nextRid++, version: script.offered, currentVersion: '1.9.0', date: null, body: 'Notes' },
    )
    .handle('resources:close', () => null)
    .handle('update_download', (args, request) => {
      const progress = request.channel<{ downloaded: number; total: number | null }>(args.onProgress);
      progress.send({ downloaded: 0, total: 200 });
      progress.send({ downloaded: 100, total: 200 });
      if (script.downloadFails) throw 'The update couldn\'t download (the server answered 404 Not Found)';
      progress.send({ downloaded: 200, total: 200 });
      return null;
    })
    .handle('update_install', () => {
      if (script.installFails) throw 'The update failed its signature check: the signature does not match the file';
      return null;
    })
    .handle('window:get_all_windows', () => script.windows)
    .handle('recording_status', () =>
      script.probeDelayMs === 0
        ? script.recording
        : new Promise((resolve) => setTimeout(() => resolve(script.recording), script.probeDelayMs)),
    )
    .handle('update_background_work_running', () => false)
    .install();
}

/** Lets the fake core's answers and channel messages through, and any timers due by now. */
async function settle(ms = 0): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}


/** Runs timers forward until `work` has ended. */
async function finish<T>(work: Promise<T>): Promise<T> {
  let done = false;
  void work.finally(() => {
    done = true;
  });
  for (let i = 0; i < 100 && !done; i += 1) await settle(100);
  return work;
}

const stops: (() => void)[] = [];

function notices(): UpdateNotices & { shown: string[] } {
  const shown: string[] = [];
  return { shown, show: (message) => shown.push(message), dismiss: () => undefined };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  script = { offered: '1.9.1', downloadFails: false, installFails: false, recording: false, probeDelayMs: 0, windows: ['main'] };
  resetUpdateFlows();
  resetUpdateSteps();
  resetUpdateGuards();
  setAppUpdateState({ kind: 'idle' });
  installCore();
});

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  fake.uninstall();
  vi.useRealTimers();
});

describe('the update check and download', () => {
  it('goes from checking to available, downloads with progress and ends ready', async () => {
    const kinds: string[] = [];
    const progress: (number | null)[] = [];
    const { subscribeAppUpdateState } = await import('./appUpdateState');
    const stop = subscribeAppUpdateState(() => {
      const s = getAppUpdateState();
      kinds.push(s.kind);
      if (s.kind === 'downloading') progress.push(s.progress);
    });
    await runUpdateCheck();
    stop();
    expect([...new Set(kinds)]).toEqual(['checking', 'available', 'downloading', 'ready']);
    expect(progress).toEqual([null, 0, 0.5, 1]);
    expect(getAppUpdateState()).toMatchObject({ kind: 'ready', version: '1.9.1', notes: 'Notes' });
    expect(fake.callsTo('update_download')[0]!.args.version).toBe('1.9.1');
  });

  it('finds nothing newer, or reports a failed check as an error', async () => {
    script.offered = null;
    await runUpdateCheck();
    expect(getAppUpdateState().kind).toBe('current');

    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    fake.handle('updater:check', () => {
      throw 'the update server answered 503';
    });
    await runUpdateCheck();
    expect(getAppUpdateState()).toEqual({ kind: 'error', message: 'the update server answered 503' });
  });

  it('joins a running check instead of asking twice', async () => {
    const first = runUpdateCheck();
    const second = runUpdateCheck();
    expect(second).toBe(first);
    await Promise.all([first, second]);
    expect(fake.callsTo('updater:check')).toHaveLength(1);
  });

  it('turns a failed download back into the offer with its failure text', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    script.downloadFails = true;
    await runUpdateCheck();
    expect(getAppUpdateState()).toMatchObject({
      kind: 'available',
      version: '1.9.1',
      installError: 'The update couldn’t download. You can keep using Lumenquill and try again later.',
    });
  });
});

describe('the 15-minute schedule', () => {
  it('checks again only after four hours, never while ready, and retries a failed download each tick', async () => {
    script.offered = null;
    stops.push(scheduleUpdateChecks());
    await settle(SCHEDULE_TICK_MS);
    expect(fake.callsTo('updater:check')).toHaveLength(1);
    expect(getAppUpdateState().kind).toBe('current');

    // The first check ran at the first tick; at four hours it is 3 h 45 min old.
    await settle(MIN_CHECK_INTERVAL_MS - SCHEDULE_TICK_MS);
    expect(fake.callsTo('updater:check')).toHaveLength(1);
    script.offered = '1.9.1';
    script.downloadFails = true;
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await settle(SCHEDULE_TICK_MS);
    expect(fake.callsTo('updater:check')).toHaveLength(2);
    expect(getAppUpdateState()).toMatchObject({ kind: 'available', installError: expect.any(String) });

    // A failed automatic download is tried again on the next tick without a new check.
    script.downloadFails = false;
    await settle(SCHEDULE_TICK_MS);
    expect(fake.callsTo('updater:check')).toHaveLength(2);
    expect(fake.callsTo('update_download')).toHaveLength(2);
    expect(getAppUpdateState().kind).toBe('ready');

    await settle(MIN_CHECK_INTERVAL_MS * 2);
    expect(fake.callsTo('updater:check')).toHaveLength(2);
  });

  it('retries an error when the window comes back online, and stops with its stop function', async () => {
    setAppUpdateState({ kind: 'error', message: 'offline' });
    const stop = scheduleUpdateChecks();
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(fake.callsTo('updater:check')).toHaveLength(1);
    stop();
    setAppUpdateState({ kind: 'error', message: 'offline' });
    window.dispatchEvent(new Event('online'));
    await settle(SCHEDULE_TICK_MS * 20);
    expect(fake.callsTo('updater:check')).toHaveLength(1);
  });
});

describe('installing', () => {
  async function ready(): Promise<void> {
    await runUpdateCheck();
    expect(getAppUpdateState().kind).toBe('ready');
  }

  it('holds "Update now" back while work is pending and says why', async () => {
    await ready();
    const save = vi.fn(async () => undefined);
    setSaveBeforeUpdate(save);
    registerUpdateWorkPending(() => false);
    script.recording = true;
    const shown = notices();
    await finish(runUpdateNowAction(shown));
    expect(getAppUpdateState()).toMatchObject({ kind: 'ready', version: '1.9.1', installError: WORK_PENDING });
    expect(shown.shown).toEqual([`The update was not installed. ${WORK_PENDING}`]);
    expect(save).not.toHaveBeenCalled();
    expect(fake.callsTo('update_install')).toHaveLength(0);
  });

  it('counts no registered predicate, a busy predicate and a slow probe as pending', async () => {
    await ready();
    setSaveBeforeUpdate(async () => undefined);
    const cases: { setup: () => () => void; name: string }[] = [
      { name: 'no predicate', setup: () => () => undefined },
      { name: 'busy predicate', setup: () => registerUpdateWorkPending(() => true) },
      {
        name: 'slow probe',
        setup: () => {
          script.probeDelayMs = 1_500;
          const remove = registerUpdateWorkPending(() => false);
          return () => {
            remove();
            script.probeDelayMs = 0;
          };
        },
      },
    ];
    for (const c of cases) {
      const teardown = c.setup();
      await finish(runUpdateNowAction(notices()));
      expect(getAppUpdateState(), c.name).toMatchObject({ kind: 'ready', installError: WORK_PENDING });
      teardown();
    }
    expect(fake.callsTo('update_install')).toHaveLength(0);
  });

  it('saves, installs with a restart, and after a failed install downloads again', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await ready();
    const save = vi.fn(async () => undefined);
    setSaveBeforeUpdate(save);
    registerUpdateWorkPending(() => false);
    script.installFails = true;
    const shown = notices();
    await finish(runUpdateNowAction(shown));
    expect(save).toHaveBeenCalledTimes(1);
    expect(fake.callsTo('update_install')[0]!.args).toEqual({ version: '1.9.1', restart: true });
    expect(getAppUpdateState()).toMatchObject({
      kind: 'available',
      installError: 'The update failed its signature check: the signature does not match the file',
    });
    expect(shown.shown[0]).toMatch(/^The update was not installed\. The update failed its signature check/);

    script.installFails = false;
    await finish(runUpdateNowAction(shown));
    expect(fake.callsTo('update_download')).toHaveLength(2);
    expect(fake.callsTo('update_install')).toHaveLength(2);
    expect(getAppUpdateState()).toEqual({ kind: 'installing', version: '1.9.1', progress: 1 });
  });

  it('keeps the update ready when the project cannot be saved', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await ready();
    registerUpdateWorkPending(() => false);
    setSaveBeforeUpdate(async () => {
      throw new Error('disk full');
    });
    await finish(runUpdateNowAction(notices()));
    expect(getAppUpdateState()).toMatchObject({
      kind: 'ready',
      installError: 'Your project could not be saved, so the update was not installed. Save it and try again.',
    });
  });

  it('installs on close without a restart only when no work is pending', async () => {
    await ready();
    const busy = registerUpdateWorkPending(() => true);
    await finish(installReadyUpdateOnClose());
    expect(getAppUpdateState().kind).toBe('ready');
    expect(fake.callsTo('update_install')).toHaveLength(0);

    busy();
    registerUpdateWorkPending(() => false);
    await finish(installReadyUpdateOnClose());
    expect(fake.callsTo('update_install')[0]!.args).toEqual({ version: '1.9.1', restart: false });
    expect(getAppUpdateState()).toEqual({ kind: 'installing', version: '1.9.1', progress: 1, restartAfterInstall: false });
  });

  it('says an update is no longer on offer when there is none', async () => {
    const shown = notices();
    await runUpdateNowAction(shown);
    expect(shown.shown).toEqual(['That update is no longer on offer — check for updates again.']);
  });
});

describe('parseUpdateManifest', () => {
  it.each([
    [{ version: ' v1.9.1 ', notes: 'n', pub_date: 'd', url: 'https://x/s.exe' }, { version: '1.9.1', notes: 'n', date: 'd', url: 'https://x/s.exe' }],
    [{ version: '2.0.0-beta.1', url: 'http://x/s.exe' }, { version: '2.0.0-beta.1', notes: '', date: null, url: null }],
    [{ version: 'vv1' }, null],
    [{ version: '1.x' }, null],
    [{ version: 3 }, null],
    [['1.0'], null],
    [null, null],
  ])('reads %j', (input, expected) => {
    expect(parseUpdateManifest(input)).toEqual(expected);
  });
});
