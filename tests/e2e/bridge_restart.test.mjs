// Requests that nobody waits for any more are never carried out: the real tool server (driven by the
// official MCP SDK) publishes delete_project and rename_project while the real application is down,
// the tool server is then killed outright or told to end, and the application started afterwards
// leaves both projects as they were.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

const PROJECTS = [
  { id: 'keep', name: 'Keep me' },
  { id: 'named', name: 'Keep this name' },
];

let desktop;
let app;
let page;
let projectsDir;
let bridge;
let server;

const appRequest = () => path.join(bridge, '_app.agent-request.json');
const projectName = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).name;
const exited = (child) => (child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((resolve) => child.once('exit', resolve)));

/** A tool server with a client session of its own, answered by the running application once. */
async function connectServer() {
  const transport = new StdioClientTransport({ command: server, args: [], env: desktop.env, stderr: 'ignore' });
  const client = new Client({ name: 'e2e-bridge-restart', version: '1.0' });
  await client.connect(transport);
  await waitFor('the application to answer', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
  return { client, process: transport._process };
}

async function startApp() {
  app = await desktop.launch();
  page = await desktop.connect(app.port);
}

async function killApp() {
  process.kill(-app.child.pid, 'SIGKILL');
  await app.exited;
}

/** Publishes `name` through the tool server while the application is down: once it waits in the folder, the call's outcome to come. */
async function publishWhileDown(client, name, args) {
  await killApp();
  // The application's presence stays fresh for a few seconds, so the tool server still publishes.
  const call = client.callTool({ name, arguments: args }).catch((error) => error);
  await waitFor(`${name} published`, () => existsSync(appRequest()), 8_000, 20);
  const request = JSON.parse(readFileSync(appRequest(), 'utf8'));
  assert.equal(request.command, name);
  assert.ok(Number.isFinite(request.sentAtMs) && request.expiresAtMs > request.sentAtMs, JSON.stringify(request));
  assert.match(request.senderSession, /^\d+-\d+\.json$/);
  return { outcome: call };
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir } = projectFolders(desktop));
  for (const project of PROJECTS) writeProjectFile(projectsDir, { ...project, transcript: { kind: 'video', sources: [], clips: [] } });
  bridge = path.join(desktop.appDataDir, 'visual-agent');
  server = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await startApp();
  await waitFor('the installed tool server', () => existsSync(server) && existsSync(path.join(path.dirname(server), 'install.json')), 30_000);
});

after(async () => {
  await desktop?.stop();
});

test('a delete_project left by a killed tool server is not carried out by the next start', async () => {
  const { client, process: child } = await connectServer();
  await publishWhileDown(client, 'delete_project', { projectId: 'keep' });
  // Killed outright: nothing of the tool server's runs to take the request back.
  child.kill('SIGKILL');
  await exited(child);
  assert.ok(existsSync(appRequest()), 'the request waits in the bridge folder');

  await startApp();
  // The new application claims the request (it is gone from the folder); one request answered
  // after it means the loop is done with it, since it runs one request at a time.
  await waitFor('the request claimed', () => !existsSync(appRequest()), 20_000);
  const after = await connectServer();
  await after.client.close();
  assert.ok(existsSync(path.join(projectsDir, 'keep.json')), 'the project was deleted');
  const cards = await page.evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')].map((b) => b.textContent)`);
  assert.ok(cards.includes('Keep me'), JSON.stringify(cards));
  const results = readdirSync(bridge).filter((name) => name.endsWith('.agent-result.json'));
  assert.deepEqual(results, [], 'nobody waits for an answer');
});

test('a tool server told to end takes its published rename back before it goes', async () => {
  const { client, process: child } = await connectServer();
  const { outcome } = await publishWhileDown(client, 'rename_project', { projectId: 'named', name: 'Renamed behind the back' });
  child.kill('SIGTERM');
  await exited(child);
  assert.ok((await outcome) instanceof Error, 'the call ended without an answer');
  assert.deepEqual(readdirSync(bridge).filter((name) => name.includes('agent-request')), [], 'the request is still in the bridge folder');

  await startApp();
  const live = await connectServer();
  assert.equal(projectName('named'), 'Keep this name');

  // A request the application finds while its sender still waits is carried out as before.
  const renamed = await live.client.callTool({ name: 'rename_project', arguments: { projectId: 'named', name: 'Renamed on request' } });
  assert.notEqual(renamed.isError, true, JSON.stringify(renamed));
  assert.equal(projectName('named'), 'Renamed on request');
  await live.client.close();
});
