import { afterEach, describe, expect, it } from 'vitest';
import * as opener from './opener';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

describe('opener', () => {
  it('opens addresses and reveals files through the opener facility', async () => {
    fake = installFakeCore()
      .handle('opener:open_url', ({ url }) => {
        if (!String(url).startsWith('https:')) throw `opener.open_url not allowed for this window: ${url}`;
        return null;
      })
      .handle('opener:reveal_item_in_dir', () => null);
    await opener.openUrl('https://example.com/help');
    await expect(opener.openUrl('file:///etc/passwd')).rejects.toThrow('opener.open_url not allowed');
    await opener.revealItemInDir('/v/a.mp4');
    expect(fake.calls.map((c) => c.args)).toEqual([
      { url: 'https://example.com/help' },
      { url: 'file:///etc/passwd' },
      { path: '/v/a.mp4' },
    ]);
  });
});
