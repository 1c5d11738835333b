import { afterEach, describe, expect, it } from 'vitest';
import * as dialog from './dialog';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

describe('dialog', () => {
  it('passes the options and answers what the user chose or null', async () => {
    fake = installFakeCore()
      .handle('dialog:open', ({ multiple }) => (multiple ? ['/v/a.mp4', '/v/b.mp4'] : null))
      .handle('dialog:save', ({ defaultPath }) => defaultPath);
    const filters = [{ name: 'Video', extensions: ['mp4', 'mov'] }];
    expect(await dialog.open({ multiple: true, filters, title: 'Import' })).toEqual(['/v/a.mp4', '/v/b.mp4']);
    expect(await dialog.open()).toBeNull();
    expect(await dialog.save({ defaultPath: '/v/Export.mp4' })).toBe('/v/Export.mp4');
    expect(fake.calls.map((c) => [c.command, c.args])).toEqual([
      ['dialog:open', { multiple: true, filters, title: 'Import' }],
      ['dialog:open', {}],
      ['dialog:save', { defaultPath: '/v/Export.mp4' }],
    ]);
  });
});
