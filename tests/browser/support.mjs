// What both browser suites share: the programs they drive, the pictures they make, the static
// server and the browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
// OMBREL_ALBUM names the built program (ctest passes it); OMBREL_CHROMIUM the browser.
export const albumProgram = process.env.OMBREL_ALBUM ?? path.join(here, '../../build/cli/ombrel-album');
export const chromiumPath = process.env.OMBREL_CHROMIUM ?? '/usr/bin/chromium';
export const keep = Boolean(process.env.OMBREL_KEEP_ALBUMS);
export const HTML_PLAIN = 'text/html';
export const HTML_UTF8 = 'text/html; charset=utf-8';

// The folder listing's order: letters compared upper-cased, ties by bytes.
export function listingOrder(pictures) {
  const key = (name) => Array.from(name.toUpperCase(), (c) => c.codePointAt(0));
  const compare = (a, b) => {
    const ka = key(a.name);
    const kb = key(b.name);
    for (let i = 0; i < Math.min(ka.length, kb.length); ++i) if (ka[i] !== kb[i]) return ka[i] - kb[i];
    return ka.length - kb.length || Buffer.compare(Buffer.from(a.name), Buffer.from(b.name));
  };
  return [...pictures].sort(compare);
}

// One JPEG per picture ({ name, width, height }), each with a gradient and a tint of its own.
export function makePictures(folder, pictures) {
  const ppm = path.join(folder, 'picture.ppm');
  const made = new Map();
  for (const [i, { name, width, height }] of pictures.entries()) {
    const pixels = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x)
        pixels.set([(x * 255) / width, (y * 255) / height, (i * 40) % 256], (y * width + x) * 3);
    fs.writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
    made.set(name, execFileSync('cjpeg', ['-quality', '85', ppm]));
  }
  return made;
}

export function runAlbum(args, configHome) {
  try {
    execFileSync(albumProgram, ['--quiet', ...args], {
      env: { ...process.env, XDG_CONFIG_HOME: configHome },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch (error) {
    throw new Error(`ombrel-album ${args.join(' ')} failed: ${error.stderr ?? error.message}`);
  }
}

// A plain static server: decodes the path's percent escapes strictly, as common servers do (a
// "%" without two hex digits is a bad request), and sends files as they are on disk, pages as
// `htmlType`, cacheable for five minutes as a server set up for an album would send them. It
// keeps the path of every request in `server.requests`, as the browser sent it.
export function startServer(root, htmlType) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url.split('?')[0]);
    const reply = (status) => {
      response.writeHead(status, { 'Content-Type': 'text/plain' });
      response.end(String(status));
    };
    let name;
    try {
      name = decodeURIComponent(request.url.split('?')[0]);
    } catch {
      return reply(400);
    }
    let file = path.join(root, name);
    if (!file.startsWith(root + path.sep)) return reply(403);
    if (name.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (error, content) => {
      if (error) return reply(404);
      const type = /\.html$/i.test(file) ? htmlType : /\.jpg$/i.test(file) ? 'image/jpeg' : 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'max-age=300' });
      response.end(content);
    });
  });
  server.requests = requests;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function stopServer(server) {
  return new Promise((resolve) => server.close(resolve));
}

// Headless Chromium with a profile of its own in `work`, talking to nothing but the test.
export function launchBrowser(work) {
  return chromium.launchPersistentContext(path.join(work, 'chromium-profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
