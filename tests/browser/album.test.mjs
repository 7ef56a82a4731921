// Albums made by the real ombrel-album, opened in Debian's Chromium from disk and over http, with
// and without a charset in the server's Content-Type.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { closeSuite, launchBrowser, listingOrder, makePictures, runAlbum, suiteFolder } from './support.mjs';
import { LinkWalk, PLACES, serveAlbums } from './walk.mjs';

const TITLE = "Été 2025: Tom & Jerry's Café — Müller, 日本 #1 100% <3";

// Names real folders hold; each picture has a size of its own, so a page shows which one it is.
const PICTURES = [
  'Beach day.jpg',
  'Tom & Jerry.jpg',
  'Rock&not.jpg',
  "Mum's party.jpg",
  'Room #5.jpg',
  '100% fun.jpg',
  '50%50.jpg',
  'Sun+Sea.jpg',
  'Café.jpg',
  'Café #1.jpg',
  'Müller.jpg',
  '日本 旅行.jpg',
  'HOLIDAY.JPG',
  'Mixed.JpG',
  'Plain.jpg',
  ' Leading space.jpg',
  'Party 🎉.jpg',
].map((name, i) => ({ name, width: 90 + 17 * i, height: 160 - 5 * i }));

// Every combination of copying and converting, each with 2, 4 and 10 pictures per row, and a
// different run of excluded pictures in each album, so every name is shown in every combination.
const ALBUMS = [];
for (const copy of [true, false]) {
  for (const convert of [true, false]) {
    for (const perRow of [2, 4, 10]) {
      const n = ALBUMS.length;
      const excluded = new Set([n % PICTURES.length, (n + 1) % PICTURES.length, (n + 6) % PICTURES.length]);
      ALBUMS.push({ id: `album${n}`, copy, convert, perRow, excluded });
    }
  }
}

let work;
let browser;
let albums;

before(async () => {
  let configHome;
  ({ work, configHome } = suiteFolder('browser'));
  const jpegs = makePictures(work, PICTURES);
  const ordered = listingOrder(PICTURES);
  for (const album of ALBUMS) {
    const folder = path.join(work, album.id);
    const source = path.join(folder, 'pictures');
    fs.mkdirSync(source, { recursive: true });
    for (const [name, bytes] of jpegs) fs.writeFileSync(path.join(source, name), bytes);
    // Without copying the pages refer to the pictures by bare name, so the album is the source.
    album.dir = album.copy ? path.join(folder, 'album') : source;
    album.entries = ordered.map((picture, i) => ({
      ...picture,
      position: i + 1,
      included: !album.excluded.has(i),
    }));
    const args = ['--title', TITLE, '--per-row', String(album.perRow)];
    if (album.copy) args.push('--album', album.dir);
    else args.push('--no-copy');
    if (!album.convert) args.push('--keep-spaces');
    for (const entry of album.entries) if (!entry.included) args.push('--exclude', entry.name);
    runAlbum([...args, source], configHome);
  }

  albums = await serveAlbums(work);
  browser = await launchBrowser(work);
});

after(() => closeSuite(work, browser, albums));

// What a picture page shows: its picture and the links under it.
async function readPicturePage(page) {
  return page.evaluate(() => {
    const image = document.images[0];
    const links = [...document.querySelectorAll('a')].map((a) => ({ text: a.textContent, href: a.href }));
    return {
      image: image && { complete: image.complete, width: image.naturalWidth, height: image.naturalHeight },
      links,
    };
  });
}

// Follows the links of one album to the pages they should open. An address already seen to open
// the right page is not loaded again.
class AlbumWalk extends LinkWalk {
  async expectIndexPage(url, what) {
    if (this.seen.get(url) === 'index') return;
    const result = await this.visit(url);
    if (!result.loaded) return this.faults.push(`${what} (${url}) does not load: ${result.why}`);
    const title = await result.page.title();
    if (title !== TITLE) return this.faults.push(`${what} (${url}) leads to "${title}", not the index page`);
    this.seen.set(url, 'index');
  }

  // A link opens the page of an included picture, whose picture loads at its own size. Returns
  // what the page shows when it had to be loaded.
  async expectPicturePage(url, entry, what) {
    if (this.seen.get(url) === entry.name) return null;
    const result = await this.visit(url);
    if (!result.loaded) {
      this.faults.push(`${what} (${url}) does not open the page of ${entry.name}: ${result.why}`);
      return null;
    }
    const shown = await readPicturePage(result.page);
    const { image } = shown;
    if (!image?.complete || image.width === 0) {
      this.faults.push(`${what} (${url}): the picture of ${entry.name} does not load`);
    } else if (image.width !== entry.width || image.height !== entry.height) {
      this.faults.push(`${what} (${url}) opens a page with a ${image.width} x ${image.height} picture, not ${entry.name}`);
    } else {
      this.seen.set(url, entry.name);
    }
    return shown;
  }
}

// Pages carry no byte a charset could read two ways.
function checkPagesAreAscii(album) {
  const pages = fs.readdirSync(album.dir, { recursive: true }).filter((name) => /\.html$/.test(name));
  assert.ok(pages.length > 1, 'pages written');
  for (const name of pages) {
    const bytes = fs.readFileSync(path.join(album.dir, name));
    const at = bytes.findIndex((byte) => byte > 0x7f);
    assert.equal(at, -1, `${name} holds byte ${bytes[at]} at ${at}`);
  }
}

async function checkAlbum(album, place) {
  if (place === 'file') checkPagesAreAscii(album);
  const base = albums.base(album.dir, place);
  const walk = new AlbumWalk(browser);
  try {
    await walkAlbum(album, base, walk);
  } finally {
    await walk.close();
  }
  if (walk.faults.length) assert.fail(`${walk.faults.length} faults in ${album.dir}:\n${walk.faults.join('\n')}`);
}

async function walkAlbum(album, base, walk) {
  const index = await walk.visit(base + 'index.html');
  assert.ok(index.loaded, `the index page does not load: ${index.why}`);
  const shown = await index.page.evaluate(() => ({
    title: document.title,
    heading: document.querySelector('font')?.textContent,
    rows: [...document.querySelector('table').rows].slice(1).map((row) =>
      [...row.querySelectorAll('a')].map((a) => {
        const image = a.querySelector('img');
        return {
          href: a.href,
          thumbnail: { complete: image.complete, width: image.naturalWidth, height: image.naturalHeight },
        };
      }),
    ),
  }));
  assert.equal(shown.title, TITLE, 'the window title');
  assert.equal(shown.heading, TITLE, 'the title row');
  walk.seen.set(base + 'index.html', 'index');

  // Rows keep list positions: an excluded entry leaves a gap, no cell moves up.
  const expectedRows = [];
  for (let i = 0; i < album.entries.length; i += album.perRow)
    expectedRows.push(album.entries.slice(i, i + album.perRow).filter((e) => e.included));
  assert.deepEqual(
    shown.rows.map((row) => row.length),
    expectedRows.map((row) => row.length),
    'cells per index row',
  );

  const cells = shown.rows.flat();
  const included = expectedRows.flat();
  const pages = [];
  for (const [i, cell] of cells.entries()) {
    const entry = included[i];
    const { complete, width, height } = cell.thumbnail;
    if (!complete || width !== 120 || height !== 100)
      walk.faults.push(`the thumbnail of ${entry.name} shows at ${width} x ${height}, not 120 x 100`);
    const page = await walk.expectPicturePage(cell.href, entry, `the cell of ${entry.name}`);
    if (page) pages.push({ entry, page });
  }

  // Neighbours are the nearest included pictures: the first has no "<-", the last no "->".
  for (const { entry, page } of pages) {
    const linksTo = (text) => page.links.filter((link) => link.text === text);
    const previous = included[included.indexOf(entry) - 1];
    const next = included[included.indexOf(entry) + 1];
    const on = `on the page of ${entry.name}`;
    assert.equal(linksTo('<-').length, previous ? 1 : 0, `"<-" links ${on}`);
    assert.equal(linksTo('->').length, next ? 1 : 0, `"->" links ${on}`);
    assert.equal(linksTo('Back').length, 1, `"Back" links ${on}`);
    if (previous) await walk.expectPicturePage(linksTo('<-')[0].href, previous, `"<-" ${on}`);
    if (next) await walk.expectPicturePage(linksTo('->')[0].href, next, `"->" ${on}`);
    await walk.expectIndexPage(linksTo('Back')[0].href, `"Back" ${on}`);
    await walk.expectIndexPage(linksTo('')[0].href, `the picture ${on}`);
  }

  if (album.copy) {
    const redirect = await walk.visit(base + 'images/index.html');
    assert.ok(redirect.loaded, `the redirect page does not load: ${redirect.why}`);
    await redirect.page.waitForURL(base + 'index.html', { timeout: 10000 });
    assert.equal(await redirect.page.title(), TITLE, 'the redirect page lands on the index page');
  }
}

for (const album of ALBUMS) {
  const name =
    `${album.copy ? 'copied' : 'not copied'}, ${album.convert ? 'spaces converted' : 'spaces kept'}, ` +
    `${album.perRow} per row`;
  describe(name, () => {
    for (const [place, where] of PLACES)
      test(`works from ${where}`, { timeout: 180000 }, () => checkAlbum(album, place));
  });
}
