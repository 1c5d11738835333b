import { describe, expect, it } from 'vitest';
import { installMemoryFs } from '../project/store/__fixtures__/memoryFs';
import { KEY_REMOVED, MAX_REQUEST_CHARS, QUARANTINE_CHARS, takeAgentRequest, withoutSecrets } from './bridgeFiles';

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
