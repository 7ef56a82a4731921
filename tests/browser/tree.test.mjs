// Albums of albums made by the real ombrel-album --recursive from a folder tree on disk, walked
// link by link in Debian's Chromium from disk and over http, with and without a charset.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  albumProgram, chromiumPath, keep, HTML_PLAIN, HTML_UTF8, launchBrowser, makePictures, runAlbum,
  startServer, stopServer,
} from './support.mjs';

// Names that need encoding at every level of the tree; each picture has a size of its own.
const PICTURES = [
  'Top pic.jpg',
  'Été #1/a 100%.jpg',
  'Été #1/Tom & Jerry/b&amp;c.jpg',
  'Été #1/Tom & Jerry/日本 旅行/Café #2.jpg',
  'Été #1/Tom & Jerry/日本 旅行/Party 🎉.jpg',
  'Plain/Deeper/d.jpg',
  ' Lead/e.jpg',
].map((name, i) => ({ name, width: 90 + 13 * i, height: 140 - 7 * i }));
// Left out: no pictures anywhere below, hidden, or the album's own image subfolder.
const LEFT_OUT = ['Empty/Deeper', '.hidden', 'images'];

// The folders that become albums, as the album names them (spaces turned into "_").
const working = (name) => name.replace(/ (?=.)/g, '_');
const FOLDERS = ['', 'Été #1', 'Été #1/Tom & Jerry', 'Été #1/Tom & Jerry/日本 旅行', 'Plain', 'Plain/Deeper', ' Lead'];
const count = (folder) => PICTURES.filter((p) => folder === '' || p.name.startsWith(folder + '/')).length;

let work;
let browser;
const servers = [];
const httpBase = {};
const STYLES = ['classic', 'modern'];

before(async () => {
  assert.ok(fs.existsSync(albumProgram), `no ombrel-album at ${albumProgram} (set OMBREL_ALBUM)`);
  assert.ok(fs.existsSync(chromiumPath), `no Chromium at ${chromiumPath} (apt-get install chromium)`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-tree-'));
  const configHome = path.join(work, 'config');
  fs.mkdirSync(configHome);
  const source = path.join(work, 'Tree');
  const jpegs = makePictures(work, PICTURES.map((p, i) => ({ ...p, name: String(i) })));
  for (const [i, picture] of PICTURES.entries()) {
    const file = path.join(source, picture.name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, jpegs.get(String(i)));
  }
  for (const folder of LEFT_OUT) {
    fs.mkdirSync(path.join(source, folder), { recursive: true });
    if (folder !== 'Empty/Deeper') fs.writeFileSync(path.join(source, folder, 'x.jpg'), jpegs.get('0'));
  }
  fs.writeFileSync(path.join(source, 'Empty/Deeper/notes.txt'), 'no pictures here\n');
  for (const style of STYLES)
    runAlbum(['--recursive', '--style', style, '--album', path.join(work, style), source], configHome);
  for (const [mode, htmlType] of [
    ['http', HTML_PLAIN],
    ['utf-8', HTML_UTF8],
  ]) {
    const server = await startServer(work, htmlType);
    servers.push(server);
    httpBase[mode] = `http://127.0.0.1:${server.address().port}/`;
  }
  browser = await launchBrowser(work);
});

after(async () => {
  await browser?.close();
  await Promise.all(servers.map(stopServer));
  if (work && !keep) fs.rmSync(work, { recursive: true, force: true });
  else if (work) console.log(`albums kept in ${work}`);
});

let tab;
async function visit(url) {
  tab ??= await browser.newPage();
  try {
    const response = await tab.goto(url, { waitUntil: 'load', timeout: 20000 });
    if (!response || response.ok()) return { loaded: true, page: tab };
    await replaceTab();
    return { loaded: false, why: `HTTP ${response.status()}` };
  } catch (error) {
    await replaceTab();
    return { loaded: false, why: error.message.split('\n')[0] };
  }
}

async function replaceTab() {
  await tab.close();
  tab = await browser.newPage();
}

function base(style, mode) {
  if (mode === 'file') return pathToFileURL(path.join(work, style) + '/').href;
  return `${httpBase[mode]}${style}/`;
}

// The address of a folder's index page, as the album names the folder.
function indexUrl(root, folder) {
  const parts = folder === '' ? [] : folder.split('/').map(working);
  return new URL(parts.map(encodeURIComponent).join('/') + (parts.length ? '/' : '') + 'index.html', root).href;
}

// One address however its path is escaped ("&" and "%26" name the same file).
function same(url) {
  const u = new URL(url);
  return `${u.protocol}//${u.host}${u.pathname.split('/').map(decodeURIComponent).join('/')}`;
}

// Follows every link and loads every picture of the album from its top, noting each fault.
async function walkAlbum(style, mode) {
  const root = base(style, mode);
  const faults = [];
  const seen = new Set();
  const queue = [indexUrl(root, '')];
  const indexes = new Map(); // address -> what the index shows
  while (queue.length) {
    const url = queue.shift();
    if (seen.has(same(url))) continue;
    seen.add(same(url));
    const result = await visit(url);
    if (!result.loaded) {
      faults.push(`${url} does not load: ${result.why}`);
      continue;
    }
    if (/\.jpg$/i.test(url)) continue;
    const shown = await result.page.evaluate(() => ({
      title: document.title,
      images: [...document.images].map((image) => ({
        src: image.src,
        lazy: image.loading === 'lazy',
        loaded: image.complete && image.naturalWidth > 0,
      })),
      links: [...document.querySelectorAll('a')].map((a) => ({ text: a.textContent, href: a.href.split('#')[0] })),
      body: document.body.innerText,
    }));
    // A lazy picture out of view is not loaded yet: its address is loaded on its own.
    for (const image of shown.images) {
      if (!image.loaded && !image.lazy) faults.push(`${url}: ${image.src} does not load`);
      if (!seen.has(same(image.src))) queue.push(image.src);
    }
    if (/\/index\.html$/.test(url) && !url.includes('/images/')) indexes.set(same(url), shown);
    else {
      // A picture page's Back leads to its own folder's index.
      const back = shown.links.find((link) => link.text === 'Back');
      const own = new URL('index.html', url).href;
      if (!back) faults.push(`${url} has no Back link`);
      else if (same(back.href) !== same(own)) faults.push(`${url}: Back leads to ${back.href}, not ${own}`);
    }
    for (const link of shown.links) if (link.href.startsWith(root) && !seen.has(same(link.href))) queue.push(link.href);
  }
  return { root, faults, indexes };
}

for (const style of STYLES) {
  describe(`${style} albums of albums`, () => {
    for (const [mode, where] of [
      ['file', 'disk'],
      ['http', 'a web server that names no charset'],
      ['utf-8', 'a web server that names charset=utf-8'],
    ])
      test(`every link works from ${where}`, { timeout: 180000 }, async () => {
        const { root, faults, indexes } = await walkAlbum(style, mode);
        assert.deepEqual(faults, [], faults.join('\n'));
        // Every folder with pictures is reached through the links, and no other.
        assert.deepEqual([...indexes.keys()].sort(), FOLDERS.map((f) => same(indexUrl(root, f))).sort());
        for (const folder of FOLDERS) {
          const url = same(indexUrl(root, folder));
          const shown = indexes.get(url);
          const name = folder === '' ? 'Tree' : folder.split('/').pop().trim();
          assert.equal(shown.title, name, `the title of ${url}`);
          // The way up: every index below the top links to its parent's index.
          if (folder !== '') {
            const parent = same(indexUrl(root, folder.split('/').slice(0, -1).join('/')));
            assert.ok(shown.links.some((link) => same(link.href) === parent), `${url} links up to ${parent}`);
          }
          // Each sub-album shows its name and all the pictures it holds.
          for (const sub of FOLDERS.filter((f) => f !== folder && path.posix.dirname(f) === (folder || '.'))) {
            const label = `${sub.split('/').pop().trim()}\n${count(sub)} picture${count(sub) === 1 ? '' : 's'}`;
            assert.ok(shown.body.replace(/\s*\n\s*/g, '\n').includes(label), `${url} shows "${label}"`);
          }
        }
      });
  });
}
