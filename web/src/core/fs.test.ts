// @vitest-environment jsdom
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { bytesToBase64 } from './base64';
import * as fs from './fs';
import { CoreError } from './invoke';
import { installFakeCore, type FakeCore } from './testing';

let fake: FakeCore;
afterEach(() => fake.uninstall());

// A fake file system: a map of absolute paths to base64 contents, as the core keeps them on the wire.
function fakeFiles(): Map<string, string> {
  const files = new Map<string, string>();
  fake = installFakeCore()
    .handle('fs:write_file', ({ path, data }) => {
      files.set(path as string, data as string);
      return null;
    })
    .handle('fs:read_file', ({ path }) => {
      const data = files.get(path as string);
      if (data === undefined) {
        throw `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
      }
      return data;
    });
  return files;
}

describe('fs', () => {
  it('sends binary data as base64 and reads it back as bytes', async () => {
    const files = fakeFiles();
    const bytes = new Uint8Array([0, 1, 2, 250, 255]);
    await fs.writeFile('/p/a.bin', bytes, { append: false });
    expect(files.get('/p/a.bin')).toBe(bytesToBase64(bytes));
    expect(fake.callsTo('fs:write_file')[0]?.args.options).toEqual({ append: false });
    expect([...(await fs.readFile('/p/a.bin'))]).toEqual([...bytes]);
  });

  it("rejects with the core's sentence unchanged", async () => {
    fakeFiles();
    const error = await fs.readFile('/p/missing').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CoreError);
    expect((error as CoreError).message).toBe(
      'failed to open file at path: /p/missing with error: No such file or directory (os error 2)',
    );
  });

  it('reads whole files as raw bytes at their file URLs, and asks the bridge only for what is not served', async () => {
    // A loopback server in the place of the engine's file loader: it serves one file, whose name
    // holds what a URL would otherwise read as a query, a fragment or an escape.
    const bigPath = '/p/take #1 ?100% é.bin';
    const big = new Uint8Array(3 << 20).map((_, i) => (i * 31) & 0xff);
    const server = createServer((request, response) => {
      // The pages live on another origin than the files, as in the shell.
      response.setHeader('Access-Control-Allow-Origin', '*');
      // As a file URL names a file: slashes between components, each component percent-encoded.
      const named = new URL(request.url ?? '/', 'http://x').pathname.replace(/^\/files/, '');
      const components = named.split('/').map(decodeURIComponent);
      if (components.join('\n') === bigPath.split('/').join('\n')) response.end(Buffer.from(big));
      else response.writeHead(404).end();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const { port } = server.address() as AddressInfo;
      const files = new Map<string, string>([['/p/small.bin', bytesToBase64(new Uint8Array([7, 8]))]]);
      fake = installFakeCore({ fileReadBase: `http://127.0.0.1:${port}/files` }).handle('fs:read_file', ({ path }) => {
        const data = files.get(path as string);
        if (data === undefined) throw `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
        return data;
      });
      const read = await fs.readFile(bigPath);
      expect(Buffer.compare(read, big)).toBe(0);
      expect(fake.callsTo('fs:read_file')).toEqual([]);
      expect([...(await fs.readFile('/p/small.bin'))]).toEqual([7, 8]);
      const error = await fs.readFile('/p/gone.bin').catch((e: unknown) => e);
      expect((error as CoreError).message).toMatch(/^failed to open file at path: \/p\/gone.bin/);
      expect(fake.callsTo('fs:read_file').map((call) => call.args.path)).toEqual(['/p/small.bin', '/p/gone.bin']);
    } finally {
      server.close();
    }
  });

  it('reads text files at their file URLs as they are, and asks the bridge for what is no UTF-8 or not served', async () => {
    const encode = (text: string) => new TextEncoder().encode(text);
    // A byte-order mark and characters past one byte are kept; a lone continuation byte is no UTF-8.
    const served = new Map<string, Uint8Array>([
      ['/p/mark.json', new Uint8Array([0xef, 0xbb, 0xbf, ...encode('{"é":"🎬"}')])],
      ['/p/latin1.txt', new Uint8Array([0x63, 0x61, 0x66, 0xe9])],
    ]);
    const server = createServer((request, response) => {
      response.setHeader('Access-Control-Allow-Origin', '*');
      const named = new URL(request.url ?? '/', 'http://x').pathname.replace(/^\/files/, '');
      const bytes = served.get(named.split('/').map(decodeURIComponent).join('/'));
      if (bytes) response.end(Buffer.from(bytes));
      else response.writeHead(404).end();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const { port } = server.address() as AddressInfo;
      fake = installFakeCore({ fileReadBase: `http://127.0.0.1:${port}/files` }).handle('fs:read_text_file', ({ path }) => {
        if (path === '/p/latin1.txt') return 'caf\ufffd';
        throw `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
      });
      expect(await fs.readTextFile('/p/mark.json')).toBe('\ufeff{"é":"🎬"}');
      expect(fake.callsTo('fs:read_text_file')).toEqual([]);
      expect(await fs.readTextFile('/p/latin1.txt')).toBe('caf\ufffd');
      const error = await fs.readTextFile('/p/gone.txt').catch((e: unknown) => e);
      expect((error as CoreError).message).toMatch(/^failed to open file at path: \/p\/gone.txt/);
      expect(fake.callsTo('fs:read_text_file').map((call) => call.args.path)).toEqual(['/p/latin1.txt', '/p/gone.txt']);
    } finally {
      server.close();
    }
  });

  it('turns the times of a status into dates and keeps a missing birth time null', async () => {
    fake = installFakeCore().handle('fs:stat', () => ({
      isFile: true,
      isDirectory: false,
      isSymlink: false,
      size: 12,
      mtime: 1_700_000_000_000,
      atime: 1_700_000_001_000,
      birthtime: null,
      readonly: false,
    }));
    const info = await fs.stat('/p/a.bin');
    expect(info.mtime.getTime()).toBe(1_700_000_000_000);
    expect(info.atime.toISOString()).toBe('2023-11-14T22:13:21.000Z');
    expect(info.birthtime).toBeNull();
    expect(info.size).toBe(12);
  });

  it('writes through an open handle by rid and closes it as a resource', async () => {
    fake = installFakeCore()
      .handle('fs:open', () => 7)
      .handle('fs:write', ({ data }) => atob(data as string).length)
      .handle('resources:close', () => null);
    const file = await fs.open('/p/log.txt', { write: true, create: true });
    expect(await file.write(new TextEncoder().encode('hello'))).toBe(5);
    await file.close();
    expect(fake.calls.map((c) => [c.command, c.args])).toEqual([
      ['fs:open', { path: '/p/log.txt', options: { write: true, create: true } }],
      ['fs:write', { rid: 7, data: 'aGVsbG8=' }],
      ['resources:close', { rid: 7 }],
    ]);
  });

  it('passes paths and options of the other operations as the core names them', async () => {
    const results: Record<string, unknown> = {
      exists: true,
      mkdir: null,
      read_dir: [],
      read_text_file: 'text',
      remove: null,
      rename: null,
      write_text_file: null,
    };
    fake = installFakeCore();
    for (const [op, result] of Object.entries(results)) fake.handle(`fs:${op}`, () => result);
    expect(await fs.exists('/p')).toBe(true);
    await fs.mkdir('/p/q', { recursive: true });
    expect(await fs.readDir('/p')).toEqual([]);
    expect(await fs.readTextFile('/p/a.txt')).toBe('text');
    await fs.remove('/p/q', { recursive: true });
    await fs.rename('/p/a.txt', '/p/b.txt');
    await fs.writeTextFile('/p/b.txt', 'more', { append: true });
    expect(fake.calls.map((c) => c.args)).toEqual([
      { path: '/p' },
      { path: '/p/q', options: { recursive: true } },
      { path: '/p' },
      { path: '/p/a.txt' },
      { path: '/p/q', options: { recursive: true } },
      { oldPath: '/p/a.txt', newPath: '/p/b.txt' },
      { path: '/p/b.txt', data: 'more', options: { append: true } },
    ]);
  });
});
