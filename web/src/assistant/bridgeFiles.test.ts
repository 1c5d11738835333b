import { describe, expect, it } from 'vitest';
import { KEY_REMOVED, withoutSecrets } from './bridgeFiles';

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
