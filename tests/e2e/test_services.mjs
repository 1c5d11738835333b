// The tests' HTTPS server, which stands in for the online services: its certificates, the server
// itself on a folder of answers, the requests it logged, and the environment in which the
// application's pages reach it.

import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

/**
 * The environment in which the application's pages reach the test's HTTPS server on `port` in place
 * of the online services: its origin allowed by the pages' policy, its certificate, made by the test,
 * not questioned.
 */
export const testServicesEnv = (port) => ({ LUMENQUILL_TRANSCRIPTION_ORIGINS: `https://127.0.0.1:${port}`, QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-certificate-errors' });

/** A certificate authority (ca.pem) and a server certificate for 127.0.0.1 (key.pem, cert.pem) in `dir`. */
export function makeCertificates(dir) {
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'ignore'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run(['req', '-x509', ...ec, '-days', '2', '-subj', '/CN=lumenquill-test-ca', '-keyout', 'ca-key.pem', '-out', 'ca.pem']);
  run(['req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'key.pem', '-out', 'server.csr']);
  writeFileSync(path.join(dir, 'server.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem', '-CAcreateserial', '-days', '2', '-extfile', 'server.ext', '-out', 'cert.pem']);
}

const httpsServerScript = process.env.LQ_HTTPS_TEST_SERVER ?? path.resolve(import.meta.dirname, '../support/https_test_server.mjs');

/** The tests' HTTPS server on the folder `dir` (see its script); {child, port} once it listens. */
export function startHttpsServer(dir) {
  const child = spawn('node', [httpsServerScript, dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (chunk) => {
      const match = /listening (\d+)/.exec(String(chunk));
      if (match) resolve({ child, port: Number(match[1]) });
      else reject(new Error(`the test HTTPS server said ${chunk}`));
    });
    child.once('exit', (code) => reject(new Error(`the test HTTPS server ended with ${code}`)));
  });
}

/** The requests that the tests' HTTPS server on `dir` has logged, oldest first; none before the first. */
export function serverRequests(dir) {
  let text;
  try {
    text = readFileSync(path.join(dir, 'requests.jsonl'), 'utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}
