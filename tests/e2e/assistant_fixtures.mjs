// The assistant suites' own fixtures and helpers: the projects an assistant works on, the
// application with its bridge folder and installed tool server, an MCP client (the official SDK)
// connected to that installed copy, and the bridge requests and tool calls their cases share.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { appPath, makeTestVideo, makeToneWithSilence, projectFolders, waitFor, writeProjectFile } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
export const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
export const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

/** The words of the transcribed project "talk": word i is spoken from 0.5 + i s for 0.4 s of a 10-second clip. */
export const TALK = ['Hello', 'world.', 'This', 'is', 'um', 'um', 'the', 'first', 'take.'];
export const TALK_AT = (i) => 0.5 + i;
export const TALK_WORD = 0.4;

export const shipped = () => path.join(path.dirname(appPath), 'lumenquill-agent');
export const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));
export const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';
export const toolJson = (result) => JSON.parse(text(result));

/** Writes the projects "Walk talk", "Talk" and "Quiet" and their media into the data folder of `desktop`; answers the media folder. */
export function writeAssistantProjects(desktop) {
  // A project with two clips of a real video, for the editor's requests.
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const videoPath = path.join(mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  writeProjectFile(projectsDir, {
    id: 'walk',
    name: 'Walk talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }, { id: 'c2', sourceId: 's1', in: 0, out: 1 }],
      output: {},
    },
  });
  const talkPath = path.join(mediaDir, 'talk.mp4');
  makeTestVideo(talkPath, 10);
  writeProjectFile(projectsDir, {
    id: 'talk',
    name: 'Talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: talkPath, proxyPath: talkPath, info: { ...info, duration: 10 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 10, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: {
        words: TALK.map((word, i) => ({ id: `w${i}`, text: word, sourceId: 's1', sourceStart: TALK_AT(i), sourceEnd: TALK_AT(i) + TALK_WORD, originClipId: 'c1' })),
      },
      cutIds: [],
      output: { width: 320, height: 180, fps: 25, quality: 'small' },
    },
  });
  // Tone, two seconds of silence, tone: the silence tool finds one silence from 2 s.
  const quietPath = path.join(mediaDir, 'quiet.mp4');
  makeToneWithSilence(quietPath);
  writeProjectFile(projectsDir, {
    id: 'quiet',
    name: 'Quiet',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: quietPath, proxyPath: quietPath, info: { ...info, duration: 6 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 6 }],
      output: {},
    },
  });
  return mediaDir;
}

/** Starts the application of `desktop`; answers it, its page, its bridge folder and where it installs the tool server. */
export async function launchAssistant(desktop) {
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  return { app, page, bridge: path.join(desktop.appDataDir, 'visual-agent'), installed: path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent') };
}

/** An assistant connected to the tool server installed at `installed`, once the application answers it. */
export async function connectAssistant(desktop, installed) {
  await waitFor('the installed tool server', () => existsSync(installed), 30_000);
  const client = new Client({ name: 'e2e-client', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  await waitFor('the application to answer the tool server', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 60_000);
  return client;
}

/** The bridge requests, the status card and the tool calls of the assistant's cases, on `page` and its `bridge` folder and an assistant's `client`. */
export function assistantDriver({ page, bridge, client }) {
  /** Drops one request file into the bridge folder as the tool server does, and waits for its result. */
  async function bridgeRequest(name, resultName, request) {
    const published = path.join(bridge, name);
    // The application makes the bridge folder when its request loop starts, which can trail the window.
    await waitFor('the bridge folder', () => existsSync(bridge), 15_000);
    await waitFor(`the ${name} slot to be free`, () => !existsSync(published));
    writeFileSync(`${published}.part`, typeof request === 'string' ? request : JSON.stringify(request));
    renameSync(`${published}.part`, published);
    await waitFor('the request to be claimed', () => !existsSync(published), 15_000);
    // A request without a usable id is claimed but never answered.
    if (typeof request === 'string' || !/^[a-zA-Z0-9_-]{1,80}$/.test(request.requestId ?? '')) return null;
    const result = path.join(bridge, resultName);
    const answer = await waitFor(`the result of ${request.requestId}`, () => existsSync(result) && readJson(result), 15_000);
    rmSync(result);
    return answer;
  }

  const appRequest = (request) => bridgeRequest('_app.agent-request.json', `_app.${request.requestId}.agent-result.json`, request);

  const cardText = () =>
    page.evaluate(`document.querySelector('aside.agentStatus')?.innerText.replace(/\\s+/g, ' ').trim() ?? null`);

  /** The tool calls of one project: any answer, an answer that must succeed (its JSON), one that must be refused (its text). */
  function toolsOn(projectId) {
    const call = (name, args = {}) => client.callTool({ name, arguments: { projectId, ...args } });
    const done = async (name, args) => {
      const answer = await call(name, args);
      assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
      return toolJson(answer);
    };
    const refusal = async (name, args) => {
      const answer = await call(name, args);
      assert.equal(answer.isError, true, `${name} answered ${text(answer)}`);
      return text(answer);
    };
    return { call, done, refusal };
  }

  return { bridgeRequest, appRequest, cardText, toolsOn };
}
