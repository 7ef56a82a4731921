// Time to Chromium's load event for one big index page opened from disk, classic against
// modern, in the same run and in turns. Prints the medians and their ratio.
//
//   node bench/page_load.mjs [OMBREL_ALBUM] [PICTURES]     (default: build/ombrel-album, 5000)
//
// Needs cjpeg, Chromium (/usr/bin/chromium or OMBREL_CHROMIUM) and `npm ci` in tests/browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const { chromium } = require('playwright-core');

const albumProgram = process.argv[2] ?? path.join(here, '../build/ombrel-album');
const count = Number(process.argv[3] ?? 5000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 5);
const chromiumPath = process.env.OMBREL_CHROMIUM ?? '/usr/bin/chromium';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-page-load-'));
try {
  // One 1024 x 768 picture under 5,000 names (hard links): the index loads the thumbnails only.
  const width = 1024;
  const height = 768;
  const pixels = Buffer.alloc(width * height * 3);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (i * 7919) % 251;
  const ppm = path.join(work, 'picture.ppm');
  fs.writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
  const source = path.join(work, 'pictures');
  fs.mkdirSync(source);
  const first = path.join(source, 'IMG_00000.jpg');
  fs.writeFileSync(first, execFileSync('cjpeg', ['-quality', '90', ppm]));
  for (let i = 1; i < count; ++i) fs.linkSync(first, path.join(source, `IMG_${String(i).padStart(5, '0')}.jpg`));

  const albums = {};
  for (const style of ['classic', 'modern']) {
    const started = Date.now();
    albums[style] = path.join(work, style);
    execFileSync(albumProgram, ['--quiet', '--style', style, '--album', albums[style], source], {
      env: { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config') },
    });
    console.log(`${style} album of ${count} pictures written in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }

  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--disable-gpu'] });
  const times = { classic: [], modern: [] };
  for (let round = 0; round < rounds; ++round) {
    for (const style of round % 2 ? ['modern', 'classic'] : ['classic', 'modern']) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      const tab = await context.newPage();
      await tab.goto(pathToFileURL(path.join(albums[style], 'index.html')).href, { waitUntil: 'load', timeout: 300000 });
      const ms = await tab.evaluate(() => {
        const [entry] = performance.getEntriesByType('navigation');
        return entry.loadEventStart - entry.startTime;
      });
      times[style].push(ms);
      await context.close();
    }
  }
  await browser.close();
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const classic = median(times.classic);
  const modern = median(times.modern);
  console.log(`median of ${rounds} loads, 1280 x 900, from disk:`);
  console.log(`  classic  ${classic.toFixed(0).padStart(7)} ms to the load event`);
  console.log(`  modern   ${modern.toFixed(0).padStart(7)} ms to the load event`);
  console.log(`  classic / modern = ${(classic / modern).toFixed(1)}x`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
