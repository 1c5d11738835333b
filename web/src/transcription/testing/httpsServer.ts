// A loopback HTTPS server for the online services' clients: a certificate made by openssl for
// 127.0.0.1, trusted by this test process's fetch only, and a handler of the test's own that sees
// each request whole (method, path, headers, body).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { IncomingHttpHeaders, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
}

export type Handler = (request: SeenRequest, response: ServerResponse) => void;

export interface TestServer {
  base: string;
  requests: SeenRequest[];
  /** Replaces the handler for the requests that follow. */
  handle(handler: Handler): void;
  close(): Promise<void>;
}

const DISPATCHER = Symbol.for('undici.globalDispatcher.1');

type Holder = Record<symbol, { constructor: new (options: object) => unknown } | undefined>;

/**
 * Makes fetch of this process trust `certificate` (in addition to nothing else: loopback only), and
 * answers what puts the dispatcher it replaced back. fetch reads its dispatcher from the global of
 * the realm it was made in; where a test file runs in a context of its own, that is the worker's
 * global, not the file's, and it outlives the file, so the replacement must not.
 */
async function trust(certificate: Buffer): Promise<() => void> {
  await fetch('data:,x');
  const holder = new (fetch.constructor as FunctionConstructor)('return globalThis')() as Holder;
  const previous = holder[DISPATCHER];
  if (!previous) throw new Error("fetch's realm has no global dispatcher to replace");
  const Agent = previous.constructor;
  holder[DISPATCHER] = new Agent({ connect: { ca: certificate } }) as never;
  return () => {
    holder[DISPATCHER] = previous;
  };
}

export async function startHttpsServer(): Promise<TestServer> {
  const folder = mkdtempSync(join(tmpdir(), 'lq-https-'));
  const key = join(folder, 'key.pem');
  const cert = join(folder, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const certificate = readFileSync(cert);
  const requests: SeenRequest[] = [];
  let handler: Handler = (_request, response) => response.writeHead(500).end();
  const server: Server = createServer({ key: readFileSync(key), cert: certificate }, (incoming, response) => {
    const chunks: Buffer[] = [];
    incoming.on('data', (chunk: Buffer) => chunks.push(chunk));
    incoming.on('end', () => {
      const seen = { method: incoming.method ?? '', path: incoming.url ?? '', headers: incoming.headers, body: Buffer.concat(chunks) };
      requests.push(seen);
      handler(seen, response);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  rmSync(folder, { recursive: true, force: true });
  const untrust = await trust(certificate);
  const { port } = server.address() as AddressInfo;
  return {
    base: `https://127.0.0.1:${port}`,
    requests,
    handle: (next) => (handler = next),
    close: () =>
      new Promise<void>((resolve) => {
        untrust();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** Answers JSON (or raw text) with a status and headers. */
export function reply(response: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': 'application/json', ...headers }).end(text);
}
