// The README's picture of the modern index: the sample pictures of tools/make_sample_pictures as
// a modern album, shown by headless Chromium at 1280 x 720 from disk.
//
//   node tests/browser/readme_screenshot.mjs BUILD_DIR OUTPUT.png
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, runAlbum } from './support.mjs';

const [build, output] = process.argv.slice(2);
if (!build || !output) {
  console.error('usage: node readme_screenshot.mjs BUILD_DIR OUTPUT.png');
  process.exit(2);
}
process.env.OMBREL_ALBUM ??= path.join(build, 'ombrel-album');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-readme-'));
try {
  const pictures = path.join(work, 'Summer walks');
  fs.mkdirSync(pictures);
  execFileSync(path.join(build, 'make_sample_pictures'), [pictures]);
  const album = path.join(work, 'album');
  fs.mkdirSync(path.join(work, 'config'));
  fs.mkdirSync(path.join(work, 'cache'));
  process.env.XDG_CACHE_HOME = path.join(work, 'cache');
  runAlbum(['--style', 'modern', '--display-size', '1600', '--title', 'Summer walks', '--background', '#202124',
    '--text-color', '#E8EAED', '--album', album, pictures], path.join(work, 'config'));
  const browser = await launchBrowser(work);
  try {
    const tab = await browser.newPage();
    await tab.setViewportSize({ width: 1280, height: 720 });
    await tab.goto(pathToFileURL(path.join(album, 'index.html')).href, { waitUntil: 'load' });
    await tab.evaluate(() => Promise.all([...document.images].map((image) => image.decode().catch(() => null))));
    await tab.screenshot({ path: output, fullPage: true });
  } finally {
    await browser.close();
  }
  console.log(`wrote ${output}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
