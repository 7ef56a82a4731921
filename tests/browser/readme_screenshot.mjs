// The README's picture of the modern index: the sample pictures of tools/make_sample_pictures as
// a modern album, shown by headless Chromium at 1280 x 720 from disk.
//
//   node tests/browser/readme_screenshot.mjs BUILD_DIR OUTPUT.png
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './support.mjs';

const [build, output] = process.argv.slice(2);
if (!build || !output) {
  console.error('usage: node readme_screenshot.mjs BUILD_DIR OUTPUT.png');
  process.exit(2);
}
const program = [path.join(build, 'cli', 'ombrel-album'), path.join(build, 'ombrel-album')].find((p) => fs.existsSync(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-readme-'));
try {
  const pictures = path.join(work, 'Summer walks');
  fs.mkdirSync(pictures);
  execFileSync(path.join(build, 'make_sample_pictures'), [pictures]);
  const album = path.join(work, 'album');
  execFileSync(program, ['--quiet', '--style', 'modern', '--display-size', '1600', '--title', 'Summer walks',
    '--background', '#202124', '--text-color', '#E8EAED', '--album', album, pictures], {
    env: { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config'), XDG_CACHE_HOME: path.join(work, 'cache') },
  });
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
