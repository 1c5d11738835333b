// A local HTTPS server for tests of the core's downloads and uploads.
//
//   node https_test_server.mjs <folder>
//
// <folder> holds key.pem and cert.pem (the server's certificate), www/ (files served by GET, with
// byte ranges) and, optionally, routes.json, read anew for every request so that a test can change
// the answers while the server runs. Every request is appended to requests.jsonl as one JSON line
// {"method", "path", "headers", "body", "connection"} before it is answered; "connection" is the
// client's port, the same for requests that came over one kept-alive connection. The server prints
// "listening <port>" once it accepts connections on 127.0.0.1.
//
// routes.json maps a path (without the query) to a list of answers; the n-th request to that path
// gets the n-th answer and the last one repeats. An answer may hold:
//   status (default 200), headers (object), body (text), file (a name in www/, served with ranges
//   unless ignoreRange is true), delayMs (wait before answering), truncateAt (send only that many
//   body bytes, then drop the connection), chunked (send the body without announcing its length).
//
// Requests from a web page (they carry an Origin header) are answered as a browser needs: its
// preflight (OPTIONS) allows the method and headers asked for, and is neither recorded nor counted
// against the routes; every other answer allows that origin to read it, headers included.
import { appendFileSync, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, resolve, sep } from 'node:path';

const folder = resolve(process.argv[2] ?? '.');
const www = join(folder, 'www');
const counts = new Map();

function routeFor(path) {
  const file = join(folder, 'routes.json');
  if (!existsSync(file)) return undefined;
  const answers = JSON.parse(readFileSync(file, 'utf8'))[path];
  if (!Array.isArray(answers) || answers.length === 0) return undefined;
  const n = counts.get(path) ?? 0;
  counts.set(path, n + 1);
  return answers[Math.min(n, answers.length - 1)];
}

function wwwFile(name) {
  const full = resolve(www, '.' + sep + name);
  return full.startsWith(www + sep) && existsSync(full) && statSync(full).isFile() ? full : undefined;
}

// "bytes=N-" or "bytes=N-M" against a file of `size` bytes: the range to send, "unsatisfiable", or
// undefined for a header that is absent or not understood (then the whole file is sent).
function byteRange(header, size) {
  const match = /^bytes=(\d+)-(\d*)$/.exec(header ?? '');
  if (!match) return undefined;
  const start = Number(match[1]);
  const end = match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1);
  return start >= size || start > end ? 'unsatisfiable' : { start, end };
}

function crossOrigin(requestHeaders) {
  const origin = requestHeaders.origin;
  return origin === undefined ? {} : { 'access-control-allow-origin': origin, 'access-control-expose-headers': '*' };
}

function send(res, answer, requestHeaders) {
  const headers = { ...crossOrigin(requestHeaders), ...(answer.headers ?? {}) };
  let status = answer.status ?? 200;
  let body = Buffer.from(answer.body ?? '', 'utf8');
  if (answer.file !== undefined) {
    const full = wwwFile(answer.file);
    if (!full) {
      status = 404;
      body = Buffer.from('not found');
    } else {
      const bytes = readFileSync(full);
      const range = answer.ignoreRange ? undefined : byteRange(requestHeaders.range, bytes.length);
      if (range === 'unsatisfiable') {
        status = 416;
        headers['content-range'] ??= `bytes */${bytes.length}`;
        body = Buffer.alloc(0);
      } else if (range) {
        status = answer.status ?? 206;
        headers['content-range'] ??= `bytes ${range.start}-${range.end}/${bytes.length}`;
        body = bytes.subarray(range.start, range.end + 1);
      } else {
        body = bytes;
      }
    }
  }
  if (!answer.chunked) headers['content-length'] = String(body.length);
  res.writeHead(status, headers);
  if (answer.truncateAt !== undefined && answer.truncateAt < body.length) {
    res.write(body.subarray(0, answer.truncateAt), () => res.socket?.destroy());
    return;
  }
  if (answer.chunked) {
    res.write(body);
    res.end();
    return;
  }
  res.end(body);
}

const server = createServer(
  { key: readFileSync(join(folder, 'key.pem')), cert: readFileSync(join(folder, 'cert.pem')) },
  (req, res) => {
    if (req.method === 'OPTIONS' && req.headers.origin !== undefined) {
      res.writeHead(204, {
        ...crossOrigin(req.headers),
        'access-control-allow-methods': req.headers['access-control-request-method'] ?? 'GET',
        'access-control-allow-headers': req.headers['access-control-request-headers'] ?? '',
        'access-control-max-age': '600',
      });
      res.end();
      return;
    }
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const path = new URL(req.url ?? '/', 'https://127.0.0.1').pathname;
      const body = Buffer.concat(chunks).toString('utf8');
      const connection = req.socket.remotePort;
      const record = { method: req.method, path, headers: req.headers, body, connection };
      appendFileSync(join(folder, 'requests.jsonl'), JSON.stringify(record) + '\n');
      const answer = routeFor(path) ?? { file: path.slice(1) };
      setTimeout(() => send(res, answer, req.headers), answer.delayMs ?? 0);
    });
  },
);
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
