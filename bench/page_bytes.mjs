// Bytes a modern picture page moves over http, with the next picture fetched ahead, on the
// browser suite's four screens, for an album of the corpus at --display-size 1600: this build
// against an earlier one (BEFORE), in the same run. Prints the mean and largest per page and the
// ratio to the earlier build.
//
//   node bench/page_bytes.mjs CORPUS [OMBREL_ALBUM] [BEFORE] (default: build/ombrel-album, none)
//
// CORPUS: bench/make_corpus.sh's folder; its camera-size pictures are used (not the three huge
// ones). PAGES=n pages per screen (default 20). Needs Chromium and `npm ci` in tests/browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const { chromium } = require('playwright-core');

const corpus = process.argv[2];
if (!corpus) throw new Error('usage: node bench/page_bytes.mjs CORPUS [OMBREL_ALBUM] [BEFORE]');
const programs = { now: process.argv[3] ?? path.join(here, '../build/ombrel-album') };
if (process.argv[4]) programs.before = process.argv[4];
const pages = Number(process.env.PAGES ?? 20);
const chromiumPath = process.env.OMBREL_CHROMIUM ?? '/usr/bin/chromium';
const SCREENS = [
  { width: 390, height: 844, scale: 3 },
  { width: 1280, height: 800, scale: 1 },
  { width: 1920, height: 1080, scale: 1 },
  { width: 320, height: 568, scale: 2 },
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-page-bytes-'));
let server;
try {
  const source = path.join(work, 'pictures');
  fs.mkdirSync(source);
  const camera = fs.readdirSync(corpus).filter((n) => /^(img|IMG).*\.jpg$/i.test(n) || /\.jpg$/i.test(n))
    .filter((n) => fs.statSync(path.join(corpus, n)).size < 30e6).sort().slice(0, 100);
  // Hard links where the file system allows them: a link leading outside the folder is named.
  for (const name of camera) {
    const file = fs.realpathSync(path.join(corpus, name));
    try { fs.linkSync(file, path.join(source, name)); } catch { fs.copyFileSync(file, path.join(source, name)); }
  }
  for (const [which, program] of Object.entries(programs)) {
    execFileSync(program, ['--quiet', '--style', 'modern', '--display-size', '1600',
      '--album', path.join(work, which), source], { env: { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config'), XDG_CACHE_HOME: path.join(work, 'cache') } });
  }
  // The album folders and, for the pictures themselves, the source folder.
  server = http.createServer((request, response) => {
    const file = path.join(work, decodeURIComponent(request.url.split('?')[0]));
    fs.readFile(file, (error, content) => {
      if (error) { response.writeHead(404); response.end(); return; }
      const type = file.endsWith('.html') ? 'text/html; charset=utf-8' : file.endsWith('.avif') ? 'image/avif' : 'image/jpeg';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'max-age=300' });
      response.end(content);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;

  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--disable-gpu'] });
  console.log(`${camera.length} camera pictures, --display-size 1600, ${pages} picture pages per screen, http on loopback`);
  console.log('screen                 build      mean KB    max KB');
  const means = {};
  for (const screen of SCREENS) {
    for (const which of Object.keys(programs)) {
      const album = path.join(work, which);
      const stems = fs.readdirSync(album).filter((n) => n.endsWith('.html') && n !== 'index.html').sort().slice(0, pages);
      const totals = [];
      for (const stem of stems) {
        const context = await browser.newContext({ viewport: { width: screen.width, height: screen.height }, deviceScaleFactor: screen.scale, isMobile: screen.scale > 1, hasTouch: screen.scale > 1 });
        const tab = await context.newPage();
        const cdp = await context.newCDPSession(tab);
        await cdp.send('Network.enable');
        let bytes = 0;
        cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
        await tab.goto(`http://127.0.0.1:${port}/${which}/${encodeURIComponent(stem)}`, { waitUntil: 'load' });
        // The next page's picture, fetched ahead, or a second and a half without it.
        await tab.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.initiatorType === 'img' && e.name !== document.images[0].currentSrc && e.responseEnd > 0), null, { timeout: 1500 }).catch(() => null);
        await tab.waitForTimeout(100);
        totals.push(bytes);
        await context.close();
      }
      const mean = totals.reduce((a, b) => a + b, 0) / totals.length;
      means[`${screen.width}x${screen.height}@${screen.scale} ${which}`] = mean;
      console.log(`${`${screen.width} x ${screen.height} @${screen.scale}`.padEnd(22)} ${which.padEnd(8)} ${(mean / 1024).toFixed(0).padStart(9)} ${(Math.max(...totals) / 1024).toFixed(0).padStart(9)}`);
    }
    if (programs.before) {
      const key = `${screen.width}x${screen.height}@${screen.scale}`;
      console.log(`${''.padEnd(22)} now / before = ${(means[`${key} now`] / means[`${key} before`]).toFixed(2)}`);
    }
  }
  await browser.close();
} finally {
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
}
