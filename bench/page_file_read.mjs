// A page reading a large file in the real application under Xvfb, the way web/src/core/fs.ts reads
// whole files (the file URL with XMLHttpRequest as an array buffer, through the engine's file
// loader); printed beside a plain read of the same file by this process, and, for contrast, beside
// the file URL fetched as a blob, the read at the local-file address (the shell's scheme handler,
// the way the pages read before) and the bridge's base64 read. A last row is no read at all: the
// page only makes a buffer the file's size and touches each of its memory pages, which every way of
// reading the file into a page pays for its result (the engine's process faults the memory in).
// With LQ_BARE_SCHEME_READ (bench/bare_scheme_read.cpp) it also prints the same reads by a bare
// page, each way the engine can read local bytes: the engine's own cost, below any handler of ours.
// Usage: node bench/page_file_read.mjs [megabytes, default 64] [rounds, default 5]

import { execFileSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { startDesktop } from '../tests/e2e/desktop.mjs';
import { alternate, judge, median, roundsOf } from './rounds.mjs';

const megabytes = Math.max(1, Number(process.argv[2] ?? 64));
const rounds = roundsOf(process.argv[3] ?? 5);

const desktop = await startDesktop();
try {
  const file = path.join(desktop.root, 'read.bin');
  writeFileSync(file, randomFillSync(Buffer.alloc(megabytes << 20)));
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);

  // Each page read ends with the bytes in a Uint8Array and checks their length, so nothing is skipped.
  const pageRead = (how) =>
    page.evaluate(`(async () => {
      const path = ${JSON.stringify(file)};
      const started = performance.now();
      let bytes;
      const ipc = window.__LQ_IPC__;
      const fileUrl = ipc.fileReadBase + path.split('/').map(encodeURIComponent).join('/');
      if (${JSON.stringify(how)} === 'allocate') {
        bytes = new Uint8Array(${megabytes << 20});
        for (let at = 0; at < bytes.length; at += 4096) bytes[at] = 1;
      } else if (${JSON.stringify(how)} === 'file-url-blob') {
        bytes = new Uint8Array(await (await (await fetch(fileUrl)).blob()).arrayBuffer());
      } else if (${JSON.stringify(how)} !== 'bridge') {
        const url = ${JSON.stringify(how)} === 'file-url' ? fileUrl : ipc.localFileBase + encodeURIComponent(path);
        bytes = await new Promise((resolve, reject) => {
          const request = new XMLHttpRequest();
          request.open('GET', url);
          request.responseType = 'arraybuffer';
          request.onload = () => resolve(new Uint8Array(request.response));
          request.onerror = () => reject(new Error(${JSON.stringify(how)} + ' read failed'));
          request.send();
        });
      } else {
        const text = await window.__LQ_IPC__.invoke('fs:read_file', { path });
        const binary = atob(text);
        bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
      }
      const took = performance.now() - started;
      if (bytes.length !== ${megabytes << 20}) throw new Error('short read: ' + bytes.length);
      return took;
    })()`);

  // Alternating round by round, so neither side gets a warmer cache.
  const times = await alternate(rounds, {
    fileUrl: () => pageRead('file-url'),
    fileUrlBlob: () => pageRead('file-url-blob'),
    localFile: () => pageRead('local-file'),
    allocate: () => pageRead('allocate'),
    plain: () => {
      const started = performance.now();
      if (readFileSync(file).length !== megabytes << 20) throw new Error('short plain read');
      return performance.now() - started;
    },
  });
  // The bridge's rounds come after: each leaves some hundred megabytes of strings behind, whose
  // collection would otherwise land in the next round of a read beside it.
  const bridge = [];
  for (let round = 0; round < rounds; round += 1) bridge.push(await pageRead('bridge'));
  const plain = median(times.plain);
  const row = (name, values) => {
    const ms = median(values);
    console.log(`${name.padEnd(56)} ${ms.toFixed(1).padStart(9)} ms  ${(ms / plain).toFixed(2)}x`);
    return ms / plain;
  };
  console.log(`${megabytes} MB read, median of ${rounds} rounds (ratio to the plain read; goal <= 2x)`);
  row('plain file read (baseline)', times.plain);
  const pageRatio = row('page read (file URL, as the pages)', times.fileUrl);
  row('page read (file URL, fetched as a blob)', times.fileUrlBlob);
  row('page read (local-file address)', times.localFile);
  row('page read (bridge, base64)', bridge);
  row('page making its result alone (no read)', times.allocate);
  const bare = process.env.LQ_BARE_SCHEME_READ;
  if (bare) {
    // On the same display, after the application's rounds, with the file as warm as for them.
    const output = execFileSync(bare, [file, String(rounds)], {
      env: desktop.env,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const medians = [...output.matchAll(/^bare engine page read \((.+)\): median ([\d.]+) ms/gm)];
    if (medians.length === 0) throw new Error(`no median from ${bare}: ${output}`);
    for (const [, way, ms] of medians) row(`bare engine page read (${way})`, [Number(ms)]);
  }
  // The pages read whole files at file URLs; the other rows are for contrast.
  judge(pageRatio <= 2, 'the page read at most 2x the plain read');
} finally {
  await desktop.stop();
}
