// The usage-statistics commands in the real application: the first launch is recorded in
// usage-stats.json, switching off deletes the outbox under its lock, "--no-usage-stats" keeps the
// application from writing any usage file, and a session's checkpoints become uploads that a retry
// tries to deliver.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop, waitFor } from '../../e2e/desktop.mjs';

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

test('a session is begun, checkpointed into uploads and retried; the device facts answer', async () => {
  rmSync(appFile('usage-outbox.json'), { force: true });
  desktop.env.LUMENQUILL_STATS_URL = 'https://127.0.0.1:1/v3/sessions'; // nobody listens there
  try {
    await withApp([], async (invoke) => {
      assert.deepEqual(await invoke('usage_stats_set_enabled', { enabled: true }), { ok: true, value: null });
      assert.deepEqual(await invoke('usage_stats_begin'), { ok: true, value: true });
      const now = Date.now();
      const snapshot = {
        id: 'ab'.repeat(16),
        startedAt: now - 5000,
        updatedAt: now,
        elapsedSeconds: 5,
        buckets: [
          {
            recordedAt: now - 1000,
            context: { plan: 'free', installMonth: '2026-12', daysSinceInstall: '0', locale: 'en-US' },
            events: [{ name: 'Export_Done', count: 2 }],
          },
        ],
      };
      const checkpoint = await invoke('usage_stats_checkpoint', { snapshot, finished: true });
      assert.deepEqual(checkpoint, { ok: true, value: null });
      const outbox = JSON.parse(readFileSync(appFile('usage-outbox.json'), 'utf8'));
      // The page begins a session of its own once usage stats are on; this one is found by its id.
      const session = outbox.sessions.find((s) => s.id === snapshot.id);
      assert.equal(session?.ended, true, JSON.stringify(outbox.sessions));
      assert.equal(outbox.pending.length, 1);
      const body = outbox.pending[0].payload;
      assert.deepEqual(body.events, [{ count: 2, detail: null, item: null, name: 'export_done', value: null }]);
      assert.equal(body.context.os, 'linux');
      assert.equal(body.context.locale, 'en-us');
      assert.equal(body.installation.id.length, 32);

      // The page delivers earlier sessions' uploads when it starts; a retry that meets a delivery
      // still running answers null at once, so the refusal is awaited over a few retries.
      const retried = await waitFor('a retry to be deferred', async () => {
        const answer = await invoke('usage_stats_retry');
        return answer.ok ? undefined : answer;
      }, 10_000);
      assert.deepEqual(retried, { ok: false, error: 'Usage upload deferred' });
      assert.equal(JSON.parse(readFileSync(appFile('usage-outbox.json'), 'utf8')).pending.length, 1);

      const device = await invoke('usage_stats_device');
      assert.equal(device.ok, true, device.error);
      assert.deepEqual(Object.keys(device.value).sort(), [
        'cores',
        'cpuModel',
        'gpuModels',
        'gpuVendors',
        'ramGb',
        'systemLanguage',
      ]);
      assert.ok(device.value.cores > 0);
      assert.ok(Array.isArray(device.value.gpuVendors));
    });
  } finally {
    delete desktop.env.LUMENQUILL_STATS_URL;
  }
});
