// The usage-statistics commands in the real application: the first launch is recorded in
// usage-stats.json, switching off deletes the outbox under its lock, and "--no-usage-stats" keeps
// the application from writing any usage file.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop } from '../../e2e/desktop.mjs';

let desktop;

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  await desktop?.stop();
});

const appFile = (name) => path.join(desktop.appDataDir, name);

async function withApp(args, run) {
  const app = await desktop.launch({ args });
  let page;
  try {
    page = await desktop.connect(app.port);
    const invoke = (command, commandArgs = {}) => invokeIn(page, command, commandArgs);
    await run(invoke);
  } finally {
    await page?.client.close().catch(() => {});
    process.kill(-app.child.pid, 'SIGTERM');
    await app.exited;
  }
}

test('the first launch is recorded and switching off deletes the outbox', async () => {
  mkdirSync(appFile('projects'), { recursive: true });
  writeFileSync(appFile('projects/stray.txt'), 'x');
  desktop.writeAppFile('usage-outbox.json', '{"sessions":[],"pending":[]}');
  await withApp([], async (invoke) => {
    const settings = await invoke('usage_stats_settings');
    assert.equal(settings.ok, true, settings.error);
    assert.equal(settings.value.enabled, true);
    assert.equal(settings.value.installedBeforeStats, true);
    const stored = JSON.parse(readFileSync(appFile('usage-stats.json'), 'utf8'));
    assert.equal(stored.firstLaunchMs, settings.value.firstLaunchMs);
    assert.equal(stored.installationOrigin, 'existing');
    assert.equal(stored.installationFirstVersion, '1.9.0');

    const refused = await invoke('usage_stats_set_enabled', { enabled: 'no' });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^invalid args `enabled` for command `usage_stats_set_enabled`/);
    assert.ok(existsSync(appFile('usage-outbox.json')));

    assert.deepEqual(await invoke('usage_stats_set_enabled', { enabled: false }), { ok: true, value: null });
    assert.equal(existsSync(appFile('usage-outbox.json')), false);
    assert.ok(existsSync(appFile('usage-outbox.lock')));
    assert.equal(JSON.parse(readFileSync(appFile('usage-stats.json'), 'utf8')).enabled, false);
    assert.equal((await invoke('usage_stats_settings')).value.enabled, false);
  });
});

test('with --no-usage-stats no usage file is written', async () => {
  for (const name of ['usage-stats.json', 'usage-outbox.lock', 'projects']) {
    rmSync(appFile(name), { recursive: true, force: true });
  }
  await withApp(['--no-usage-stats'], async (invoke) => {
    const before = Date.now();
    const settings = await invoke('usage_stats_settings');
    assert.equal(settings.ok, true, settings.error);
    assert.ok(settings.value.firstLaunchMs >= before);
    assert.equal(existsSync(appFile('usage-stats.json')), false);
  });
});
