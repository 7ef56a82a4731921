// Albums of albums made by the real ombrel-album --recursive from a folder tree on disk, walked
// link by link in Debian's Chromium from disk and over http, with and without a charset.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  checkRows, checkRowThumbnail, closeSuite, htmlValidator, launchBrowser, listingOrder, makePictures, openTab,
  readIndex, rgb, runAlbum, screenshot, suiteFolder, VIEWPORTS,
} from './support.mjs';
import { LinkWalk, PLACES, sameAddress as same, serveAlbums } from './walk.mjs';

const axeSource = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules/axe-core/axe.min.js');

// Names that need encoding at every level of the tree; each picture has a size of its own, the
// first few taller than a modern row, the last ones not, from portrait to landscape. Even
// heights: a 2x file's natural height in CSS pixels is then whole.
const PICTURES = [
  'Top pic.jpg',
  'Été #1/a 100%.jpg',
  'Été #1/Tom & Jerry/b&amp;c.jpg',
  'Été #1/Tom & Jerry/日本 旅行/Café #2.jpg',
  'Été #1/Tom & Jerry/日本 旅行/Party 🎉.jpg',
  'Plain/Deeper/d.jpg',
  ' Lead/e.jpg',
  'images/f.jpg',
  'Best? 10:30/g.jpg',
].map((name, i) => ({ name, width: 90 + 53 * i, height: 300 - 28 * i }));
// Left out: no pictures anywhere below, or hidden. A folder named as the image subfolder, in a
// source folder that is not the album folder, is an album like any other.
const LEFT_OUT = ['Empty/Deeper', '.hidden'];

// The folders that become albums, as the album names them: spaces turned into "_", each
// character a folder name cannot hold too, and the image subfolder's name taken by the album.
const working = (name) => {
  const safe = name.replace(/ (?=.)/g, '_').replace(/[\\/:*?"<>|\x00-\x1f]/g, '_');
  return safe === 'images' ? 'images~2' : safe;
};
const FOLDERS = ['', 'Été #1', 'Été #1/Tom & Jerry', 'Été #1/Tom & Jerry/日本 旅行', 'Plain', 'Plain/Deeper', ' Lead', 'images', 'Best? 10:30'];
const count = (folder) => PICTURES.filter((p) => folder === '' || p.name.startsWith(folder + '/')).length;
const subAlbumsOf = (folder) => FOLDERS.filter((f) => f !== folder && path.posix.dirname(f) === (folder || '.'));
// A sub-album's cover: its first picture in the listing's order, else its first sub-album's.
function coverOf(folder) {
  const own = PICTURES.filter((p) => path.posix.dirname(p.name) === folder);
  if (own.length) return listingOrder(own.map((p) => ({ ...p, name: path.posix.basename(p.name) })))[0];
  const subs = listingOrder(subAlbumsOf(folder).map((f) => ({ name: path.posix.basename(f), folder: f })));
  return coverOf(subs[0].folder);
}

let work;
let browser;
let albums;
const STYLES = ['classic', 'modern'];
// A classic album written into the tree itself: each sub-album in its own folder, named as it is,
// and the top's image subfolder its own.
const BESIDE = 'beside';
const own = (name) => name;
const foldersOf = (album) => (album === BESIDE ? FOLDERS.filter((f) => f !== 'images') : FOLDERS);
const namesOf = (album) => (album === BESIDE ? own : working);
// The modern album on a dark background, where a tile's name must not be a link's blue.
const TEXT = '#E8EAED';
const COLOURS = { classic: [], modern: ['--background', '#202124', '--text-color', TEXT] };

before(async () => {
  let configHome;
  ({ work, configHome } = suiteFolder('tree'));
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
  fs.cpSync(source, path.join(work, BESIDE), { recursive: true });
  for (const style of STYLES)
    runAlbum(['--recursive', '--style', style, '--album', path.join(work, style), ...COLOURS[style], source], configHome);
  runAlbum(['--recursive', '--title', 'Tree', path.join(work, BESIDE)], configHome);
  albums = await serveAlbums(work);
  browser = await launchBrowser(work);
});

after(() => closeSuite(work, browser, albums));

// The address of a folder's index page, as the album names the folder.
function indexUrl(root, folder, named = working) {
  const parts = folder === '' ? [] : folder.split('/').map(named);
  return new URL(parts.map(encodeURIComponent).join('/') + (parts.length ? '/' : '') + 'index.html', root).href;
}

// Follows every link and loads every picture of the album from its top, noting each fault.
async function walkAlbum(style, place) {
  const root = albums.base(path.join(work, style), place);
  const walk = new LinkWalk(browser);
  const indexes = new Map(); // address -> what the index shows
  try {
    await walk.crawl(indexUrl(root, '', namesOf(style)), root, (url, shown) => {
      if (/\/index\.html$/.test(url) && !url.includes('/images/')) indexes.set(same(url), shown);
      else {
        // A picture page's Back leads to its own folder's index.
        const back = shown.links.find((link) => link.text === 'Back');
        const own = new URL('index.html', url).href;
        if (!back) walk.faults.push(`${url} has no Back link`);
        else if (same(back.href) !== same(own)) walk.faults.push(`${url}: Back leads to ${back.href}, not ${own}`);
      }
    });
  } finally {
    await walk.close();
  }
  return { root, faults: walk.faults, indexes };
}

for (const style of [...STYLES, BESIDE]) {
  describe(`${style} albums of albums`, () => {
    for (const [place, where] of PLACES)
      test(`every link works from ${where}`, { timeout: 180000 }, async () => {
        const { root, faults, indexes } = await walkAlbum(style, place);
        assert.deepEqual(faults, [], faults.join('\n'));
        const folders = foldersOf(style);
        const urlOf = (folder) => same(indexUrl(root, folder, namesOf(style)));
        // Every folder with pictures is reached through the links, and no other.
        assert.deepEqual([...indexes.keys()].sort(), folders.map(urlOf).sort());
        for (const folder of folders) {
          const url = urlOf(folder);
          const shown = indexes.get(url);
          const name = folder === '' ? 'Tree' : folder.split('/').pop().trim();
          assert.equal(shown.title, name, `the title of ${url}`);
          // The way up: every index below the top links to its parent's index.
          if (folder !== '') {
            const parent = urlOf(folder.split('/').slice(0, -1).join('/'));
            assert.ok(shown.links.some((link) => same(link.href) === parent), `${url} links up to ${parent}`);
          }
          // Each sub-album shows its name and all the pictures it holds.
          for (const sub of subAlbumsOf(folder).filter((f) => folders.includes(f))) {
            const label = `${sub.split('/').pop().trim()}\n${count(sub)} picture${count(sub) === 1 ? '' : 's'}`;
            assert.ok(shown.body.replace(/\s*\n\s*/g, '\n').includes(label), `${url} shows "${label}"`);
          }
        }
      });
  });
}

// In the modern style a sub-album is a tile in the justified rows, shown as its cover picture is
// shown: its row thumbnail, in its proportion, at 2x on a screen that takes it; and it loads.
describe('modern sub-album tiles', () => {
  for (const viewport of VIEWPORTS) {
    for (const [place, where] of PLACES) {
      test(`fill the rows like pictures at ${viewport.width} x ${viewport.height}, from ${where}`, async () => {
        const root = albums.base(path.join(work, 'modern'), place);
        const tab = await openTab(browser, viewport);
        try {
          for (const folder of FOLDERS.filter((f) => subAlbumsOf(f).length)) {
            const url = indexUrl(root, folder);
            const response = await tab.goto(url, { waitUntil: 'load', timeout: 20000 });
            assert.ok(!response || response.ok(), `${url} answers ${response?.status()}`);
            const index = await readIndex(tab);
            const tiles = index.cells.filter((cell) => cell.album);
            assert.deepEqual(
              tiles.map((tile) => same(tile.href)).sort(),
              subAlbumsOf(folder).map((sub) => same(indexUrl(root, sub))).sort(),
              `the tiles of ${url}`,
            );
            for (const sub of subAlbumsOf(folder)) {
              const tile = tiles.find((t) => same(t.href) === same(indexUrl(root, sub)));
              checkRowThumbnail(tile, coverOf(sub), viewport, `the tile of ${sub} on ${url}`);
            }
            checkRows(index, viewport);
            const names = await tab.evaluate(() => [...document.querySelectorAll('li.album p')].map((p) => getComputedStyle(p).color));
            assert.deepEqual(names, tiles.map(() => rgb(TEXT)), `the colour of the tiles' names on ${url}`);
            if (place === 'file' && folder === '') await screenshot(tab, viewport, 'tree-index', true);
          }
        } finally {
          await tab.close();
        }
      });
    }
  }
});

// Every modern index of the tree, tiles and the way up included, on its dark background.
test('axe finds no serious or critical violation on the modern indexes', async () => {
  const root = albums.base(path.join(work, 'modern'), 'file');
  const tab = await openTab(browser, VIEWPORTS[1]);
  try {
    for (const folder of FOLDERS) {
      const url = indexUrl(root, folder);
      await tab.goto(url, { waitUntil: 'load', timeout: 20000 });
      await tab.addScriptTag({ path: axeSource });
      const violations = await tab.evaluate(async () => (await window.axe.run()).violations);
      const bad = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
      assert.deepEqual(bad.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(' ')})`), [], url);
    }
  } finally {
    await tab.close();
  }
});

test('html-validate passes every modern index of the tree', async () => {
  const validator = htmlValidator();
  for (const folder of FOLDERS) {
    const file = path.join(work, 'modern', ...(folder === '' ? [] : folder.split('/').map(working)), 'index.html');
    const report = await validator.validateString(fs.readFileSync(file, 'utf8'), file);
    const messages = report.results.flatMap((r) => r.messages.map((m) => `${m.line}:${m.column} ${m.ruleId}: ${m.message}`));
    assert.deepEqual(messages, [], file);
  }
});
