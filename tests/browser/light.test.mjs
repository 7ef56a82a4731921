// What a modern album's pages move over http on each screen, and how fast they show: the picture
// page takes the one copy that is sharp at its size, and fetches the next page's the same way
// (nothing on Save-Data); the index's first screen loads at once, the rest lazily; nothing moves
// as images load.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  closeSuite, HTML_UTF8, launchBrowser, listingOrder, makePictures, openTab as openTabOn,
  runAlbum, startServer, stopServer, suiteFolder, VIEWPORTS,
} from './support.mjs';

const DISPLAY_SIZE = 1600;
// Camera-sized pictures (display copies at 1x and 2x), one portrait, and enough small ones that
// the index runs past any first screen.
const BIG = [
  ['A1.jpg', 3400, 2550],
  ['A2.jpg', 2550, 3400],
  ['A3.jpg', 3400, 2550],
];
const SMALL = Array.from({ length: 44 }, (_, i) => [`B${String(i + 10)}.jpg`, 400, 300]);
const PICTURES = [...BIG, ...SMALL].map(([name, width, height]) => ({ name, width, height }));

let work;
let browser;
let server;
let base;

before(async () => {
  let configHome;
  ({ work, configHome } = suiteFolder('light'));
  const source = path.join(work, 'pictures');
  fs.mkdirSync(source);
  for (const [name, bytes] of makePictures(work, PICTURES)) fs.writeFileSync(path.join(source, name), bytes);
  runAlbum(['--style', 'modern', '--display-size', String(DISPLAY_SIZE), '--album', path.join(work, 'album'), source], configHome);
  server = await startServer(work, HTML_UTF8);
  base = `http://127.0.0.1:${server.address().port}/album/`;
  browser = await launchBrowser(work);
});

after(() => closeSuite(work, browser, { close: () => server && stopServer(server) }));

// A tab on `viewport` that counts what crosses the network: each response's path and the bytes
// it took on the wire.
async function openTab(viewport) {
  const tab = await openTabOn(browser, viewport);
  const requests = new Map();
  tab.moved = [];
  await tab.cdp.send('Network.enable');
  tab.cdp.on('Network.requestWillBeSent', (e) => requests.set(e.requestId, new URL(e.request.url).pathname));
  tab.cdp.on('Network.loadingFinished', (e) => {
    // The browser's own ask for an icon is no part of the album.
    if (requests.has(e.requestId) && requests.get(e.requestId) !== '/favicon.ico') tab.moved.push({ path: requests.get(e.requestId), bytes: e.encodedDataLength });
  });
  return tab;
}

// The largest paint's element and how it loads, and the layout shift so far.
function vitals(tab) {
  return tab.evaluate(() => new Promise((resolve) => {
    let largest = null;
    let shift = 0;
    new PerformanceObserver((list) => { largest = list.getEntries().at(-1) ?? largest; })
      .observe({ type: 'largest-contentful-paint', buffered: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) shift += entry.value;
    }).observe({ type: 'layout-shift', buffered: true });
    setTimeout(() => resolve({
      tag: largest?.element?.tagName,
      loading: largest?.element?.loading,
      shift,
    }), 300);
  }));
}

// The page's picture once its file is in: the file, the width the style sheet gives the picture
// within its box, and the width its sizes said (with width descriptors the natural width in CSS
// pixels is the sizes value).
function shownPicture(tab) {
  return tab.evaluate(async () => {
    const image = document.querySelector('main img');
    await image.decode();
    const box = image.getBoundingClientRect();
    const ratio = image.naturalWidth / image.naturalHeight;
    return {
      file: new URL(image.currentSrc).pathname,
      width: Math.min(box.width, box.height * ratio),
      sizes: image.naturalWidth,
      candidates: image.srcset.split(',').map((c) => {
        const [url, width] = c.trim().split(/\s+/);
        return { file: new URL(url, document.baseURI).pathname, width: parseInt(width, 10) };
      }),
    };
  });
}

// Once the page's picture is in, the next page's, fetched ahead.
function waitForAhead(tab) {
  return tab.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.initiatorType === 'img' && e.name !== document.images[0].currentSrc && e.responseEnd > 0), null, { timeout: 10000 });
}

const first = listingOrder(PICTURES)[0];
const stem = (picture) => picture.name.slice(0, -4);

describe('modern pages move what the screen shows', () => {
  const moved = {};
  for (const viewport of VIEWPORTS) {
    const screen = `${viewport.width} x ${viewport.height} at ${viewport.scale}x`;
    test(`the picture page at ${screen} takes the copy its picture's size needs, and the next one ahead`, async () => {
      const tab = await openTab(viewport);
      try {
        await tab.goto(base + `${stem(first)}.html`, { waitUntil: 'load' });
        const shown = await shownPicture(tab);
        assert.ok(shown.sizes >= shown.width - 1 && shown.sizes <= shown.width * 1.25 + 1,
          `the sizes say ${shown.sizes} px for a picture shown ${shown.width} px wide`);
        // The smallest file sharp on this screen: each screen's picture takes the 1x copy here.
        assert.ok(shown.candidates[0].width >= shown.width * viewport.scale, `${shown.candidates[0].width} px for ${shown.width} px at ${viewport.scale}x`);
        assert.equal(shown.file, `/album/images/display/${stem(first)}.jpg`);
        await waitForAhead(tab);
        const second = listingOrder(PICTURES)[1];
        const { loading, shift, tag } = await vitals(tab);
        // Chromium may leave a plain generated picture out of the largest paint for its little
        // content, and name a link instead; whichever it names is not lazy, nor is the picture.
        assert.ok(tag === 'IMG' || tag === 'A', `the largest paint is a ${tag}`);
        assert.notEqual(loading, 'lazy');
        assert.notEqual(await tab.evaluate(() => document.querySelector('main img').loading), 'lazy');
        assert.equal(shift, 0, 'nothing moves as the picture loads');
        await tab.waitForTimeout(200);
        assert.deepEqual(tab.moved.map((m) => m.path).sort(), [
          `/album/${stem(first)}.html`, `/album/${stem(second)}.html`,
          `/album/images/display/${stem(first)}.jpg`, `/album/images/display/${stem(second)}.jpg`,
        ].sort(), 'the page, its picture, and the next page and its picture, once each');
        moved[screen] = tab.moved.reduce((sum, m) => sum + m.bytes, 0);
        console.log(`picture page with the next one ahead at ${screen}: ${moved[screen]} bytes`);
      } finally {
        await tab.close();
      }
    });
  }

  test('a phone moves no more than a desktop', () => {
    const [phone, desktop] = VIEWPORTS.map((v) => moved[`${v.width} x ${v.height} at ${v.scale}x`]);
    assert.ok(phone > 0 && desktop > 0);
    assert.ok(phone <= desktop, `${phone} bytes on the phone, ${desktop} on the desktop`);
  });

  test('with Save-Data the next picture is not fetched ahead', async () => {
    const tab = await openTab(VIEWPORTS[0]);
    try {
      await tab.addInitScript(() => Object.defineProperty(navigator.connection, 'saveData', { get: () => true }));
      await tab.goto(base + `${stem(first)}.html`, { waitUntil: 'load' });
      await shownPicture(tab);
      await tab.waitForTimeout(1000);
      assert.deepEqual(tab.moved.map((m) => m.path).sort(), [`/album/${stem(first)}.html`, `/album/images/display/${stem(first)}.jpg`].sort());
    } finally {
      await tab.close();
    }
  });
});

describe('the index shows its first screen at once', () => {
  for (const viewport of VIEWPORTS) {
    test(`${viewport.width} x ${viewport.height} at ${viewport.scale}x`, async () => {
      const tab = await openTab(viewport);
      try {
        await tab.goto(base + 'index.html', { waitUntil: 'load' });
        const cells = await tab.evaluate(() => [...document.querySelectorAll('main img')].map((image) => {
          const box = image.getBoundingClientRect();
          return { top: box.top, inView: box.top < innerHeight, lazy: image.loading === 'lazy', high: image.fetchPriority === 'high', complete: image.complete && image.naturalWidth > 0 };
        }));
        const firstRow = cells.filter((c) => Math.abs(c.top - cells[0].top) < 1);
        assert.ok(firstRow.every((c) => c.high), 'the first row comes first of all');
        const inView = cells.filter((c) => c.inView);
        assert.ok(inView.every((c) => !c.lazy && c.complete), 'the first screen loads at once');
        assert.ok(cells.at(-1).lazy, 'the last cells wait until the reader comes near');
        const { loading, shift, tag } = await vitals(tab);
        assert.equal(tag, 'IMG');
        assert.notEqual(loading, 'lazy', 'the largest paint is not held back');
        assert.equal(shift, 0, 'nothing moves as the thumbnails load');
      } finally {
        await tab.close();
      }
    });
  }
});

// With --avif the pages offer AVIF first: Chromium takes it, and the next picture fetched ahead
// is the AVIF too; a browser that reads no AVIF takes the JPEG, for the page and ahead.
describe('AVIF where the browser reads it, the JPEG elsewhere', () => {
  let avifBase;
  before(() => {
    runAlbum(['--style', 'modern', '--display-size', String(DISPLAY_SIZE), '--avif', '--album', path.join(work, 'album-avif'), path.join(work, 'pictures')], path.join(work, 'config'));
    avifBase = base.replace('/album/', '/album-avif/');
  });

  const second = listingOrder(PICTURES)[1];
  for (const [reads, folder, extension] of [[true, 'display-avif', 'avif'], [false, 'display', 'jpg']]) {
    test(`a browser that ${reads ? 'reads' : 'refuses'} AVIF takes the ${extension} file, here and ahead`, async () => {
      const tab = await openTab(VIEWPORTS[0]);
      try {
        if (!reads) await tab.cdp.send('Emulation.setDisabledImageTypes', { imageTypes: ['avif'] });
        await tab.goto(avifBase + `${stem(first)}.html`, { waitUntil: 'load' });
        const shown = await shownPicture(tab);
        assert.equal(shown.file, `/album-avif/images/${folder}/${stem(first)}.${extension}`);
        await waitForAhead(tab);
        await tab.waitForTimeout(200);
        const images = tab.moved.map((m) => m.path).filter((p) => !p.endsWith('.html')).sort();
        assert.deepEqual(images, [
          `/album-avif/images/${folder}/${stem(first)}.${extension}`,
          `/album-avif/images/${folder}/${stem(second)}.${extension}`,
        ].sort());
        await tab.goto(avifBase + 'index.html', { waitUntil: 'load' });
        const rows = await tab.evaluate(() => [...document.querySelectorAll('main img')].slice(0, 3).map((image) => new URL(image.currentSrc).pathname));
        for (const row of rows) assert.match(row, reads ? /\/images\/rows2?x?-avif\/[^/]+\.avif$/ : /\/images\/rows2?x?\/[^/]+\.jpg$/);
        const { shift } = await vitals(tab);
        assert.equal(shift, 0, 'nothing moves as the AVIF thumbnails load');
      } finally {
        await tab.close();
      }
    });
  }
});
