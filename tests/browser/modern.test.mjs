// Modern-style albums made by the real ombrel-album, shown by Debian's Chromium on a phone-sized
// and a desktop-sized screen, from disk and over http with and without a charset header.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  checkRows, checkRowThumbnail, closeSuite, HTML_PLAIN, HTML_UTF8, htmlValidator, launchBrowser,
  listingOrder, makePictures, openTab as openTabOn, readIndex, rgb, ROW_HEIGHT, runAlbum,
  screenshot, startServer, stopServer, suiteFolder, VIEWPORTS,
} from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const axeSource = path.join(here, 'node_modules/axe-core/axe.min.js');

const TITLE = "Tom & Jerry's Café — Müller, 日本 #1 100% <3";
const DISPLAY_SIZE = 1200; // the portrait copy is taller than both screens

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

// The size a picture page shows: the display copy's when the picture is larger.
function shownSize({ width, height }, displaySize) {
  const longer = Math.max(width, height);
  if (!displaySize || longer <= displaySize) return { width, height };
  const shorter = Math.min(width, height);
  const scaled = Math.max(1, Math.floor((2 * shorter * displaySize + longer) / (2 * longer)));
  return width >= height ? { width: displaySize, height: scaled } : { width: scaled, height: displaySize };
}

// One album in chosen colours and face, one in the defaults.
const ALBUMS = [
  {
    id: 'copied', copy: true, convert: true, perRow: 4, displaySize: DISPLAY_SIZE, excluded: [2, 7],
    face: 'Georgia, Times New Roman, Times, serif', text: '#FFCC00', background: '#1E1E28',
  },
  {
    id: 'in-place', copy: false, convert: false, perRow: 6, displaySize: 0, excluded: [0],
    face: 'Verdana, Arial, Helvetica, sans-serif', text: '#000000', background: '#FFFFFF',
  },
];

// A computed font-family list as typed in the settings: no quotes.
const faceOf = (family) => family.replaceAll('"', '');

let work;
let browser;
const servers = {};

before(async () => {
  let configHome;
  ({ work, configHome } = suiteFolder('modern'));
  const jpegs = makePictures(work, PICTURES);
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
    const args = ['--style', 'modern', '--title', TITLE, '--per-row', String(album.perRow),
      '--font-face', album.face, '--text-color', album.text, '--background', album.background];
    if (album.displaySize) args.push('--display-size', String(album.displaySize));
    if (album.copy) args.push('--album', album.dir);
    else args.push('--no-copy');
    if (!album.convert) args.push('--keep-spaces');
    for (const name of album.excludedNames) args.push('--exclude', name);
    runAlbum([...args, source], configHome);
  }
  servers.charset = await startServer(work, HTML_UTF8);
  servers.bare = await startServer(work, HTML_PLAIN);
  browser = await launchBrowser(work);
});

after(() =>
  closeSuite(work, browser, { close: () => Promise.all(Object.values(servers).map(stopServer)) }));

function albumBase(album, mode) {
  if (mode === 'file') return pathToFileURL(album.dir + '/').href;
  const port = servers[mode].address().port;
  return `http://127.0.0.1:${port}/` + path.relative(work, album.dir).split(path.sep).map(encodeURIComponent).join('/') + '/';
}

const nameOf = (listedName) => listedName.slice(0, -4);

const openTab = (viewport) => openTabOn(browser, viewport);

// One finger from `from` to `to` (CSS pixels in the window) in a few moves, as real touches.
async function swipe(tab, from, to) {
  const touch = (type, points) => tab.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [{ x: from[0], y: from[1] }]);
  const steps = 6;
  for (let s = 1; s <= steps; ++s) {
    await touch('touchMove', [{ x: from[0] + ((to[0] - from[0]) * s) / steps, y: from[1] + ((to[1] - from[1]) * s) / steps }]);
  }
  await touch('touchEnd', []);
}

// Lets a gesture or key that should not move the page have its chance to, then says where it is.
async function stays(tab) {
  await tab.waitForTimeout(400);
  return tab.url();
}

// Whether the cell with `id` is in the window.
async function cellInView(tab, id) {
  await tab.waitForTimeout(200);
  return tab.evaluate((cell) => {
    const box = document.getElementById(cell).getBoundingClientRect();
    return box.top >= -1 && box.bottom <= innerHeight + 1 ? '' : `the cell is at ${box.top}..${box.bottom} of ${innerHeight}`;
  }, id);
}

async function load(tab, url) {
  const response = await tab.goto(url, { waitUntil: 'load', timeout: 20000 });
  assert.ok(!response || response.ok(), `${url} answers ${response?.status()}`);
}

// What a picture page shows without scrolling.
async function readPicturePage(tab) {
  await tab.evaluate(() => document.images[0]?.decode().catch(() => null));
  return tab.evaluate(() => {
    const inView = (box) => box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight && box.width > 0;
    const image = document.images[0];
    const links = Object.fromEntries([...document.querySelectorAll('nav a')].map((a) => [a.textContent, { href: a.href, visible: inView(a.getBoundingClientRect()) }]));
    const box = image.getBoundingClientRect();
    // The srcset's candidates by width, as absolute addresses.
    const candidates = (image.getAttribute('srcset') ?? '').split(',').filter((c) => c.trim()).map((c) => {
      const [url, width] = c.trim().split(/\s+/);
      return { url: new URL(url, document.baseURI).href, width: parseInt(width, 10) };
    });
    // The picture within its box, as object-fit places it.
    const ratio = image.naturalWidth / image.naturalHeight;
    const picture = [Math.min(box.width, box.height * ratio), Math.min(box.height, box.width / ratio)];
    return {
      title: document.title,
      scale: devicePixelRatio,
      background: getComputedStyle(document.body).backgroundColor,
      source: image.currentSrc,
      src: image.src,
      candidates,
      shown: picture,
      attributes: [image.getAttribute('width'), image.getAttribute('height')].map(Number),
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
            assert.equal(index.heading, TITLE, 'the title is the heading');
            assert.equal(faceOf(index.headingFace), album.face, 'the heading\'s face');
            assert.equal(index.headingColour, rgb(album.text), 'the heading\'s colour');
            assert.equal(index.background, rgb(album.background), 'the index\'s background');
            const count = album.included.length;
            assert.deepEqual(index.cells.map((c) => c.alt), album.included.map((e) => nameOf(e.name)));
            for (const [i, cell] of index.cells.entries()) {
              const entry = album.included[i];
              if (i === 0) assert.ok(!cell.lazy, `${cell.alt}, the first, waits to load`);
              checkRowThumbnail(cell, entry, viewport, cell.alt);
            }
            const rows = checkRows(index, viewport);
            if (viewport.width >= 1280) assert.ok(rows[0].length >= 3, `${rows[0].length} pictures in a desktop row`);
            if (mode === 'file') await screenshot(tab, viewport, `${album.id}-index`, true);

            // The first cell, then the right arrow key through every page. Over http each page,
            // once shown, fetches the next one's picture ahead, as that page picks it for this
            // screen, and the next page shows it from the cache.
            const server = servers[mode];
            const requested = server?.requests.length;
            await load(tab, index.cells[0].href);
            const pages = [];
            let ahead = null;
            for (let i = 0; i < count; ++i) {
              const entry = album.included[i];
              const shown = await readPicturePage(tab);
              const what = `page ${i + 1} (${entry.name})`;
              assert.equal(shown.title, nameOf(entry.name), `${what} is another picture's`);
              assert.equal(shown.scale, viewport.scale, `${what}: the screen's scale`);
              assert.equal(shown.background, rgb(album.background), `${what}: the background`);
              const size = shownSize(entry, album.displaySize);
              assert.deepEqual(shown.attributes, [size.width, size.height], `${what}: its box before it loads`);
              if (shown.candidates.length) {
                // By width: the natural width in CSS pixels is what the sizes say, never less
                // than the picture is shown at; the file is the smallest one sharp at that width
                // on this screen, or the largest there is.
                assert.ok(shown.natural[0] >= shown.shown[0] - 1, `${what}: the sizes say ${shown.natural[0]} px for ${shown.shown[0]}`);
                const needed = shown.natural[0] * viewport.scale;
                const widths = shown.candidates.map((c) => c.width).sort((a, b) => a - b);
                const wanted = widths.find((w) => w >= needed) ?? widths.at(-1);
                assert.equal(shown.source, shown.candidates.find((c) => c.width === wanted).url, `${what}: the file shown for ${needed} px`);
              } else {
                assert.deepEqual(shown.natural, [size.width, size.height], `${what}: the picture shown`);
              }
              // Within 1 %, or the rounding of a low natural height.
              const height = (shown.natural[0] * entry.height) / entry.width;
              assert.ok(Math.abs(shown.natural[1] - height) <= Math.max(1, height / 100), `${what}: shown at ${shown.natural}, off its proportion`);
              assert.ok(shown.fits, `${what}: the picture does not fit the screen`);
              assert.equal(shown.scrolls, false, `${what} scrolls`);
              assert.equal(shown.counter, `${i + 1} / ${count}`);
              const expected = ['Back', 'Full size'];
              if (i > 0) expected.push('← Previous');
              if (i + 1 < count) expected.push('Next →');
              assert.deepEqual(Object.keys(shown.links).sort(), expected.sort(), `${what}: links`);
              for (const [text, link] of Object.entries(shown.links)) assert.ok(link.visible, `${what}: "${text}" is off screen`);
              assert.equal(shown.links.Back.href, `${base}index.html#${index.cells[i].id}`);
              if (ahead) {
                assert.equal(shown.source, ahead, `${what} shows another file than the one fetched ahead`);
                const wanted = new URL(ahead).pathname;
                const times = server.requests.slice(requested).filter((p) => p === wanted).length;
                assert.equal(times, 1, `${what}: its picture was asked for ${times} times`);
              }
              if (i === 0 && mode === 'file') await screenshot(tab, viewport, `${album.id}-picture`, false);
              pages.push({ url: tab.url(), shown });
              if (i + 1 < count) {
                if (server) {
                  ahead = await (await tab.waitForFunction(() => performance.getEntriesByType('resource').find((e) => e.initiatorType === 'img' && e.name !== document.images[0].currentSrc && e.responseEnd > 0)?.name, null, { timeout: 10000 })).jsonValue();
                }
                await Promise.all([tab.waitForURL(shown.links['Next →'].href), tab.keyboard.press('ArrowRight')]);
              }
            }

            // Back with the left arrow key; then swipes: a finger moved right goes to the
            // previous picture, one moved left to the next; a short move, a tap and a move up
            // stay.
            if (count > 1) {
              await Promise.all([tab.waitForURL(pages[count - 2].url), tab.keyboard.press('ArrowLeft')]);
              assert.equal(await tab.title(), nameOf(album.included[count - 2].name), 'the left arrow key');
            }
            const middle = [viewport.width / 2, viewport.height / 2];
            const across = Math.min(200, viewport.width * 0.6);
            if (count > 2) {
              await Promise.all([tab.waitForURL(pages[count - 3].url), swipe(tab, [middle[0] - across / 2, middle[1]], [middle[0] + across / 2, middle[1] + 10])]);
              assert.equal(await tab.title(), nameOf(album.included[count - 3].name), 'a swipe to the right');
              await Promise.all([tab.waitForURL(pages[count - 2].url), swipe(tab, [middle[0] + across / 2, middle[1]], [middle[0] - across / 2, middle[1] - 10])]);
              assert.equal(await tab.title(), nameOf(album.included[count - 2].name), 'a swipe to the left');
            }
            const stayAt = tab.url();
            for (const [what, to] of [['a short move', [middle[0] - 20, middle[1]]], ['a tap', middle], ['a move up', [middle[0] - across / 3, middle[1] - across]]]) {
              await swipe(tab, middle, to);
              assert.equal(await stays(tab), stayAt, `${what} moved the page`);
            }

            // Escape goes back to the index, landing on the picture's cell; so does Back.
            const current = count > 1 ? count - 2 : 0;
            await Promise.all([tab.waitForURL(`${base}index.html#${index.cells[current].id}`), tab.keyboard.press('Escape')]);
            assert.equal(await cellInView(tab, index.cells[current].id), '', 'Escape lands on the picture');
            await load(tab, pages[count - 1].url);
            await Promise.all([tab.waitForURL(`${base}index.html#${index.cells[count - 1].id}`), tab.click('text=Back')]);
            assert.equal(await cellInView(tab, index.cells[count - 1].id), '', 'Back lands on the picture');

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
    const validator = htmlValidator();
    for (const [kind, file] of [...pageFiles(), ['redirect page', 'images/index.html']]) {
      const report = await validator.validateString(fs.readFileSync(path.join(album.dir, file), 'utf8'), file);
      const messages = report.results.flatMap((r) => r.messages.map((m) => `${m.line}:${m.column} ${m.ruleId}: ${m.message}`));
      assert.deepEqual(messages, [], `the ${kind}`);
    }
  });
});

// A tree where the layout's edges show: a square picture between two very wide ones, that is
// alone in its row on a narrow screen; eight albums down, with long titles; a folder whose name
// is longer than a tile has room for.
describe('modern rows, the way up and tile names', () => {
  const LEVELS = Array.from({ length: 8 }, (_, i) => `Level ${i + 1} of the trip`);
  const LONG_NAME = 'A folder whose name goes on and on '.repeat(5).trim();
  const TOP = [
    ['a wide.jpg', 2400, 300],
    ['b square.jpg', 500, 500],
    ['c wide.jpg', 2400, 300],
    ['d.jpg', 400, 300],
  ].map(([name, width, height]) => ({ name, width, height }));
  let dir;

  before(() => {
    const folder = fs.mkdtempSync(path.join(work, 'edges-'));
    const configHome = path.join(folder, 'config');
    fs.mkdirSync(configHome);
    const source = path.join(folder, 'pictures');
    const jpegs = makePictures(folder, [...TOP, { name: 'e.jpg', width: 300, height: 400 }]);
    const put = (relative, name) => {
      fs.mkdirSync(path.join(source, relative), { recursive: true });
      fs.writeFileSync(path.join(source, relative, name), jpegs.get(name));
    };
    for (const picture of TOP) put('', picture.name);
    put(LONG_NAME, 'e.jpg');
    for (let depth = 1; depth <= LEVELS.length; ++depth) put(path.join(...LEVELS.slice(0, depth)), 'e.jpg');
    dir = path.join(folder, 'album');
    runAlbum(['--style', 'modern', '--recursive', '--title', 'Top', '--album', dir, source], configHome);
  });

  for (const viewport of VIEWPORTS) {
    test(`${viewport.width} x ${viewport.height} at ${viewport.scale}x`, async () => {
      const tab = await openTab(viewport);
      try {
        await load(tab, pathToFileURL(path.join(dir, 'index.html')).href);
        const index = await readIndex(tab);
        checkRows(index, viewport);
        // The square picture is never drawn past its natural size on a dense screen, where its
        // 2x file holds exactly that.
        const square = index.cells.find((cell) => cell.alt === 'b square');
        if (viewport.scale >= 2) assert.ok(square.shown[0] <= ROW_HEIGHT + 1, `the square is drawn ${square.shown} px`);
        if (viewport.width === 320) {
          const alone = index.cells.filter((cell) => Math.abs(cell.box[1] - square.box[1]) < 1);
          assert.equal(alone.length, 1, 'the square shares its row: the case is not shown');
          assert.deepEqual(square.shown.map(Math.round), [ROW_HEIGHT, ROW_HEIGHT], 'the lone square keeps its natural size');
        }

        // A tile's name takes at most three lines, and its count still shows below it.
        const tile = await tab.evaluate((name) => {
          const p = [...document.querySelectorAll('li.album p')].find((e) => e.textContent.startsWith(name.slice(0, 20)));
          const span = p.querySelector('span');
          const lineHeight = parseFloat(getComputedStyle(span).lineHeight) || 1.2 * parseFloat(getComputedStyle(span).fontSize);
          const range = document.createRange();
          range.selectNodeContents(p.lastChild);
          return { lines: span.getBoundingClientRect().height / lineHeight, wraps: span.scrollHeight > span.clientHeight + 1, count: range.getBoundingClientRect().height > 0, text: p.lastChild.textContent };
        }, LONG_NAME);
        assert.ok(tile.lines <= 3.05, `the long name takes ${tile.lines} lines`);
        assert.ok(tile.wraps, 'the long name fits in three lines: the case is not shown');
        assert.equal(tile.text, '1 picture');
        assert.ok(tile.count, 'the count is not shown');

        // Eight albums down, the way up reads as text: its links side by side, wrapping only
        // where the line is full.
        for (const level of LEVELS) {
          const href = await tab.evaluate((name) => [...document.querySelectorAll('li.album a')].find((a) => a.textContent.startsWith(name))?.href, level);
          assert.ok(href, `no tile leads to "${level}"`);
          await load(tab, href);
        }
        const way = await tab.evaluate(() => {
          const nav = document.querySelector('main>nav');
          const parts = [...nav.children];
          const lineHeight = parseFloat(getComputedStyle(nav).lineHeight) || 1.2 * parseFloat(getComputedStyle(nav).fontSize);
          return { links: parts.length, lines: Math.round(nav.getBoundingClientRect().height / lineHeight) };
        });
        assert.equal(way.links, LEVELS.length + 1, 'the way up names every album above and this one');
        assert.ok(way.lines <= Math.ceil(way.links / 2), `the way up takes ${way.lines} lines for ${way.links} albums`);
        if (viewport.width >= 1920) assert.equal(way.lines, 1, 'the way up wraps on a wide screen');
      } finally {
        await tab.close();
      }
    });
  }
});
