// Modern-style albums made by the real ombrel-album, shown by Debian's Chromium on a phone-sized
// and a desktop-sized screen, from disk and over http with and without a charset header.
// OMBREL_ALBUM names the built program (ctest passes it); OMBREL_CHROMIUM the browser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { HtmlValidate } from 'html-validate';

const here = path.dirname(fileURLToPath(import.meta.url));
const albumProgram = process.env.OMBREL_ALBUM ?? path.join(here, '../../build/ombrel-album');
const chromiumPath = process.env.OMBREL_CHROMIUM ?? '/usr/bin/chromium';
const axeSource = path.join(here, 'node_modules/axe-core/axe.min.js');
const keep = Boolean(process.env.OMBREL_KEEP_ALBUMS);

const TITLE = "Tom & Jerry's Café — Müller, 日本 #1 100% <3";
const DISPLAY_SIZE = 1200; // the portrait copy is taller than both screens
const VIEWPORTS = [
  { width: 390, height: 844 },
  { width: 1280, height: 900 },
];

// Odd names; a few are larger than the display size, one of them portrait, one very wide.
const PICTURES = [
  ['Beach day.jpg', 1600, 1200],
  ['Tom & Jerry.jpg', 300, 200],
  ['Room #5.jpg', 640, 480],
  ['100% fun.jpg', 900, 1400],
  ['Sun+Sea.jpg', 220, 180],
  ['Café.jpg', 400, 300],
  ['日本 旅行.jpg', 2400, 300],
  ["Mum's party.jpg", 260, 390],
  ['Plain.jpg', 500, 500],
  ['Müller & Söhne.jpg', 350, 250],
].map(([name, width, height]) => ({ name, width, height }));

// The folder listing's order: letters compared upper-cased, ties by bytes.
function listingOrder(pictures) {
  const key = (name) => Array.from(name.toUpperCase(), (c) => c.codePointAt(0));
  const compare = (a, b) => {
    const ka = key(a.name);
    const kb = key(b.name);
    for (let i = 0; i < Math.min(ka.length, kb.length); ++i) if (ka[i] !== kb[i]) return ka[i] - kb[i];
    return ka.length - kb.length || Buffer.compare(Buffer.from(a.name), Buffer.from(b.name));
  };
  return [...pictures].sort(compare);
}

// The size a picture page shows: the display copy's when the picture is larger.
function shownSize({ width, height }, displaySize) {
  const longer = Math.max(width, height);
  if (!displaySize || longer <= displaySize) return { width, height };
  const shorter = Math.min(width, height);
  const scaled = Math.max(1, Math.floor((2 * shorter * displaySize + longer) / (2 * longer)));
  return width >= height ? { width: displaySize, height: scaled } : { width: scaled, height: displaySize };
}

const ALBUMS = [
  { id: 'copied', copy: true, convert: true, perRow: 4, displaySize: DISPLAY_SIZE, excluded: [2, 7] },
  { id: 'in-place', copy: false, convert: false, perRow: 6, displaySize: 0, excluded: [0] },
];

function makePictures(folder) {
  const ppm = path.join(folder, 'picture.ppm');
  const made = new Map();
  for (const [i, { name, width, height }] of PICTURES.entries()) {
    const pixels = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x)
        pixels.set([(x * 255) / width, (y * 255) / height, (i * 40) % 256], (y * width + x) * 3);
    fs.writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
    made.set(name, execFileSync('cjpeg', ['-quality', '85', ppm]));
  }
  return made;
}

function runAlbum(args, configHome) {
  try {
    execFileSync(albumProgram, ['--quiet', ...args], {
      env: { ...process.env, XDG_CONFIG_HOME: configHome },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch (error) {
    throw new Error(`ombrel-album ${args.join(' ')} failed: ${error.stderr ?? error.message}`);
  }
}

// A plain static server that decodes percent escapes strictly; `charset` decides whether html
// is sent as "text/html; charset=utf-8" or as bare "text/html".
function startServer(root, charset) {
  const server = http.createServer((request, response) => {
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
      const type = /\.html$/i.test(file)
        ? charset
          ? 'text/html; charset=utf-8'
          : 'text/html'
        : /\.jpg$/i.test(file)
          ? 'image/jpeg'
          : 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type });
      response.end(content);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let work;
let browser;
const servers = {};

before(async () => {
  assert.ok(fs.existsSync(albumProgram), `no ombrel-album at ${albumProgram} (set OMBREL_ALBUM)`);
  assert.ok(fs.existsSync(chromiumPath), `no Chromium at ${chromiumPath} (apt-get install chromium)`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrel-modern-'));
  const configHome = path.join(work, 'config');
  fs.mkdirSync(configHome);
  const jpegs = makePictures(work);
  const ordered = listingOrder(PICTURES);
  for (const album of ALBUMS) {
    const folder = path.join(work, album.id);
    const source = path.join(folder, 'pictures');
    fs.mkdirSync(source, { recursive: true });
    for (const [name, bytes] of jpegs) fs.writeFileSync(path.join(source, name), bytes);
    album.dir = album.copy ? path.join(folder, 'album') : source;
    const entries = ordered.map((picture, i) => ({ ...picture, included: !album.excluded.includes(i) }));
    album.excludedNames = entries.filter((e) => !e.included).map((e) => e.name);
    album.included = entries.filter((e) => e.included);
    const args = ['--style', 'modern', '--title', TITLE, '--per-row', String(album.perRow)];
    if (album.displaySize) args.push('--display-size', String(album.displaySize));
    if (album.copy) args.push('--album', album.dir);
    else args.push('--no-copy');
    if (!album.convert) args.push('--keep-spaces');
    for (const name of album.excludedNames) args.push('--exclude', name);
    runAlbum([...args, source], configHome);
  }
  servers.charset = await startServer(work, true);
  servers.bare = await startServer(work, false);
  browser = await chromium.launchPersistentContext(path.join(work, 'chromium-profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  for (const server of Object.values(servers)) await new Promise((resolve) => server.close(resolve));
  if (work && !keep) fs.rmSync(work, { recursive: true, force: true });
  else if (work) console.log(`albums kept in ${work}`);
});

function albumBase(album, mode) {
  if (mode === 'file') return pathToFileURL(album.dir + '/').href;
  const port = servers[mode].address().port;
  return `http://127.0.0.1:${port}/` + path.relative(work, album.dir).split(path.sep).map(encodeURIComponent).join('/') + '/';
}

const nameOf = (listedName) => listedName.slice(0, -4);

async function openTab(viewport) {
  const tab = await browser.newPage();
  await tab.setViewportSize(viewport);
  return tab;
}

async function load(tab, url) {
  const response = await tab.goto(url, { waitUntil: 'load', timeout: 20000 });
  assert.ok(!response || response.ok(), `${url} answers ${response?.status()}`);
}

// Scrolls through the index so every lazy thumbnail is asked for, then reads the grid.
async function readIndex(tab) {
  return tab.evaluate(async () => {
    const images = [...document.querySelectorAll('main img')];
    for (const image of images) {
      image.scrollIntoView();
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    await Promise.all(images.map((image) => (image.complete ? null : new Promise((resolve) => {
      image.addEventListener('load', resolve);
      image.addEventListener('error', resolve);
    }))));
    window.scrollTo(0, 0);
    const firstTop = images[0]?.getBoundingClientRect().top;
    return {
      title: document.title,
      heading: document.querySelector('h1')?.textContent,
      horizontalScroll: document.documentElement.scrollWidth > window.innerWidth,
      firstRow: images.filter((image) => image.getBoundingClientRect().top === firstTop).length,
      cells: images.map((image) => {
        const box = image.getBoundingClientRect();
        return {
          href: image.closest('a').href,
          alt: image.alt,
          lazy: image.loading === 'lazy',
          natural: [image.naturalWidth, image.naturalHeight],
          shown: [box.width, box.height],
        };
      }),
    };
  });
}

// What a picture page shows without scrolling.
async function readPicturePage(tab) {
  await tab.evaluate(() => document.images[0]?.decode().catch(() => null));
  return tab.evaluate(() => {
    const inView = (box) => box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight && box.width > 0;
    const image = document.images[0];
    const links = Object.fromEntries([...document.querySelectorAll('nav a')].map((a) => [a.textContent, { href: a.href, visible: inView(a.getBoundingClientRect()) }]));
    return {
      title: document.title,
      natural: [image.naturalWidth, image.naturalHeight],
      fits: inView(image.getBoundingClientRect()),
      scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
      counter: document.querySelector('nav span')?.textContent,
      links,
    };
  });
}

for (const album of ALBUMS) {
  describe(`modern album "${album.id}"`, () => {
    for (const viewport of VIEWPORTS) {
      for (const mode of ['file', 'charset', 'bare']) {
        test(`${viewport.width} x ${viewport.height}, ${mode === 'file' ? 'from disk' : `over http (${mode === 'charset' ? 'with' : 'without'} a charset)`}`, async () => {
          const base = albumBase(album, mode);
          const tab = await openTab(viewport);
          try {
            await load(tab, base + 'index.html');
            const index = await readIndex(tab);
            assert.equal(index.title, TITLE);
            assert.equal(index.heading, TITLE);
            assert.equal(index.horizontalScroll, false, 'the index scrolls sideways');
            const count = album.included.length;
            if (viewport.width >= 1280) assert.equal(index.firstRow, Math.min(album.perRow, count), 'columns on a wide screen');
            else assert.ok(index.firstRow >= 2 && index.firstRow <= 3, `${index.firstRow} columns on a phone`);
            assert.deepEqual(index.cells.map((c) => c.alt), album.included.map((e) => nameOf(e.name)));
            for (const cell of index.cells) {
              assert.ok(cell.lazy, `${cell.alt} loads eagerly`);
              assert.deepEqual(cell.natural, [120, 100], `the thumbnail of ${cell.alt} loads at 120 x 100`);
              assert.deepEqual(cell.shown, [120, 100], `the thumbnail of ${cell.alt} shows at 120 x 100`);
            }

            // The first cell, then the right arrow key through every page and back with the left.
            await load(tab, index.cells[0].href);
            const pages = [];
            for (let i = 0; i < count; ++i) {
              const entry = album.included[i];
              const shown = await readPicturePage(tab);
              const what = `page ${i + 1} (${entry.name})`;
              assert.equal(shown.title, nameOf(entry.name), `${what} is another picture's`);
              const size = shownSize(entry, album.displaySize);
              assert.deepEqual(shown.natural, [size.width, size.height], `${what}: the picture shown`);
              assert.ok(shown.fits, `${what}: the picture does not fit the screen`);
              assert.equal(shown.scrolls, false, `${what} scrolls`);
              assert.equal(shown.counter, `${i + 1} / ${count}`);
              const expected = ['Back', 'Full size'];
              if (i > 0) expected.push('← Previous');
              if (i + 1 < count) expected.push('Next →');
              assert.deepEqual(Object.keys(shown.links).sort(), expected.sort(), `${what}: links`);
              for (const [text, link] of Object.entries(shown.links)) assert.ok(link.visible, `${what}: "${text}" is off screen`);
              assert.equal(shown.links.Back.href, base + 'index.html');
              pages.push({ url: tab.url(), shown });
              if (i + 1 < count) {
                await Promise.all([tab.waitForURL(shown.links['Next →'].href), tab.keyboard.press('ArrowRight')]);
              }
            }
            if (count > 1) {
              await Promise.all([tab.waitForURL(pages[count - 2].url), tab.keyboard.press('ArrowLeft')]);
              assert.equal(await tab.title(), nameOf(album.included[count - 2].name), 'the left arrow key');
            }

            // The links, followed: Previous and Next as the keys went, the original at full size.
            for (const [i, { shown }] of pages.entries()) {
              if (i > 0) assert.equal(shown.links['← Previous'].href, pages[i - 1].url);
              if (i + 1 < count) assert.equal(shown.links['Next →'].href, pages[i + 1].url);
            }
            if (viewport.width === VIEWPORTS[0].width) {
              for (const [i, { shown }] of pages.entries()) {
                const entry = album.included[i];
                await load(tab, shown.links['Full size'].href);
                const natural = await tab.evaluate(() => [document.images[0]?.naturalWidth, document.images[0]?.naturalHeight]);
                assert.deepEqual(natural, [entry.width, entry.height], `"Full size" of ${entry.name}`);
              }
            }
          } finally {
            await tab.close();
          }
        });
      }
    }

    test('the redirect page leads to the index', { skip: !album.copy }, async () => {
      const tab = await openTab(VIEWPORTS[0]);
      try {
        await tab.goto(albumBase(album, 'file') + 'images/index.html');
        await tab.waitForURL(albumBase(album, 'file') + 'index.html', { timeout: 5000 });
        assert.equal(await tab.title(), TITLE);
      } finally {
        await tab.close();
      }
    });
  });
}

describe('modern pages are accessible and valid', () => {
  const album = ALBUMS[0];
  const pageFiles = () => [
    ['index page', 'index.html'],
    ['picture page', fs.readdirSync(album.dir).find((name) => name.endsWith('.html') && name !== 'index.html')],
  ];

  for (const viewport of VIEWPORTS) {
    test(`axe finds no serious or critical violation at ${viewport.width} x ${viewport.height}`, async () => {
      const tab = await openTab(viewport);
      try {
        for (const [kind, file] of pageFiles()) {
          await load(tab, albumBase(album, 'file') + encodeURIComponent(file));
          await tab.addScriptTag({ path: axeSource });
          const violations = await tab.evaluate(async () => (await window.axe.run()).violations);
          const bad = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
          assert.deepEqual(bad.map((v) => `${v.id}: ${v.help} (${v.nodes.length})`), [], `the ${kind}`);
        }
      } finally {
        await tab.close();
      }
    });
  }

  test('html-validate passes both page kinds', async () => {
    const validator = new HtmlValidate({ extends: ['html-validate:recommended'] });
    for (const [kind, file] of [...pageFiles(), ['redirect page', 'images/index.html']]) {
      const report = await validator.validateString(fs.readFileSync(path.join(album.dir, file), 'utf8'), file);
      const messages = report.results.flatMap((r) => r.messages.map((m) => `${m.line}:${m.column} ${m.ruleId}: ${m.message}`));
      assert.deepEqual(messages, [], `the ${kind}`);
    }
  });
});
