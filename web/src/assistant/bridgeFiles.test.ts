import { describe, expect, it } from 'vitest';
import { installMemoryFs } from '../project/store/__fixtures__/memoryFs';
import {
  clearEditorPresence,
  KEY_REMOVED,
  MAX_REQUEST_CHARS,
  QUARANTINE_CHARS,
  reportAgentResult,
  setAgentPaused,
  takeAgentRequest,
  takeVisualPlan,
  withoutSecrets,
  writeAppPresence,
  writeEditorPresence,
} from './bridgeFiles';

describe('results written for the tool server', () => {
  const key = 'AIzaSyD-example_Key123';
  it.each([
    ['a key a service echoed in an error', `{"ok":false,"message":"GET https://api.example/v1?key=${key} failed"}`, `{"ok":false,"message":"GET https://api.example/v1?key=${KEY_REMOVED} failed"}`],
    ['every copy of it', `${key} ${key}`, `${KEY_REMOVED} ${KEY_REMOVED}`],
    ['text without keys', '{"ok":true}', '{"ok":true}'],
  ])('take out %s', (_name, text, kept) => {
    expect(withoutSecrets(text, [undefined, key, 'sk-other-key-9'])).toBe(kept);
  });

  it('keep short texts that could be ordinary words', () => {
    expect(withoutSecrets('{"message":"abc"}', ['abc', ''])).toBe('{"message":"abc"}');
  });
});

describe('a request too long to read', () => {
  it('is answered by its id and only its head is kept', async () => {
    const memory = installMemoryFs();
    memory.core.handle('path:join', ({ paths }) => (paths as string[]).join('/'));
    const folder = '/data/app/visual-agent';
    memory.core.handle('agent_bridge_folder', () => folder);
    const id = '1767000000000-42-1';
    const text = JSON.stringify({ command: 'add_text', requestId: id, text: 'a'.repeat(MAX_REQUEST_CHARS) });
    memory.folders.add(folder);
    memory.files.set(`${folder}/_app.agent-request.json`, text);
    await expect(takeAgentRequest('_app')).rejects.toThrow('Agent request is too large.');
    const answer = memory.files.get(`${folder}/_app.${id}.agent-result.json`);
    expect(answer && JSON.parse(answer)).toEqual({ requestId: id, ok: false, message: 'Agent request is too large.' });
    const kept = [...memory.files.entries()].filter(([name]) => name.includes('.invalid-'));
    expect(kept).toHaveLength(1);
    expect(kept[0][1]).toBe(text.slice(0, QUARANTINE_CHARS));
    expect([...memory.files.keys()].filter((name) => name.includes('agent-request'))).toEqual([kept[0][0]]);
  });
});

describe('a bridge folder the core refuses (another user owns it)', () => {
  const folder = '/data/app/visual-agent';
  const refusal = `The bridge folder ${folder} belongs to another user, so Lumenquill will not use it.`;
  const planted = () => {
    const memory = installMemoryFs();
    memory.core.handle('path:join', ({ paths }) => (paths as string[]).join('/'));
    memory.core.handle('agent_bridge_folder', () => {
      throw refusal;
    });
    memory.folders.add(folder);
    const request = JSON.stringify({ requestId: '1767000000000-42-1', version: 1, command: 'delete_project', projectId: 'keep' });
    memory.files.set(`${folder}/_app.agent-request.json`, request);
    memory.files.set(`${folder}/keep.visual-request.json`, request);
    memory.files.set(`${folder}/editor-presence.json`, JSON.stringify({ projectId: 'keep', lastSeenMs: 1 }));
    return memory;
  };

  it.each([
    ['an application request is not taken', () => takeAgentRequest('_app')],
    ['a visual plan is not taken', () => takeVisualPlan('keep')],
    ['no result is written', () => reportAgentResult('_app', { requestId: '1767000000000-42-1', ok: true })],
    ['no application presence is written', () => writeAppPresence()],
    ['no editor presence is written', () => writeEditorPresence('keep')],
    ['their editor presence is not removed', () => clearEditorPresence('keep')],
    ['no pause is written', () => setAgentPaused(true)],
  ])('%s', async (_name, act) => {
    const memory = planted();
    const before = new Map(memory.files);
    await expect(act()).rejects.toThrow(refusal);
    expect(new Map(memory.files)).toEqual(before);
  });
});

describe('presence records', () => {
  const folder = '/data/app/visual-agent';
  const process = { processId: 4242, processStart: 987654, processSpace: 4026531836 };

  it('and the pause file name the application process the core gives, asked once, and still go out while the core cannot say', async () => {
    const memory = installMemoryFs();
    memory.core.handle('path:join', ({ paths }) => (paths as string[]).join('/'));
    memory.core.handle('agent_bridge_folder', () => folder);
    memory.folders.add(folder);
    let asked = 0;
    memory.core.handle('agent_app_process', () => {
      asked += 1;
      if (asked === 1) throw new Error('not yet');
      return process;
    });
    const record = (name: string) => JSON.parse(memory.files.get(`${folder}/${name}`) ?? 'null') as Record<string, unknown>;

    await writeAppPresence();
    expect(Object.keys(record('app-presence.json'))).toEqual(['lastSeenMs']);
    await writeAppPresence();
    expect(record('app-presence.json')).toEqual({ ...process, lastSeenMs: expect.any(Number) });
    await writeEditorPresence('p1');
    expect(record('editor-presence.json')).toEqual({ projectId: 'p1', ...process, lastSeenMs: expect.any(Number) });
    // A take-over names its owner too, so a tool server lets go of it once that process has gone.
    await setAgentPaused(true);
    expect(record('agent-paused.json')).toEqual({ ...process, pausedAtMs: expect.any(Number) });
    expect(asked).toBe(2);
  });
});
