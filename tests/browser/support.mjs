// What the browser suites share: the programs they drive, the pictures they make, the static
// server, the browser and its screens, and how a modern index is read.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { HtmlValidate } from 'html-validate';

const here = path.dirname(fileURLToPath(import.meta.url));
// OMBREL_ALBUM names the built program (ctest passes it); OMBREL_CHROMIUM the browser.
export const albumProgram = process.env.OMBREL_ALBUM ?? path.join(here, '../../build/ombrel-album');
export const chromiumPath = process.env.OMBREL_CHROMIUM ?? '/usr/bin/chromium';
export const keep = Boolean(process.env.OMBREL_KEEP_ALBUMS);
export const HTML_PLAIN = 'text/html';
export const HTML_UTF8 = 'text/html; charset=utf-8';

// The folder listing's order: letters compared upper-cased, ties by bytes.
export function listingOrder(pictures) {
  const key = (name) => Array.from(name.toUpperCase(), (c) => c.codePointAt(0));
  const compare = (a, b) => {
    const ka = key(a.name);
    const kb = key(b.name);
    for (let i = 0; i < Math.min(ka.length, kb.length); ++i) if (ka[i] !== kb[i]) return ka[i] - kb[i];
    return ka.length - kb.length || Buffer.compare(Buffer.from(a.name), Buffer.from(b.name));
  };
  return [...pictures].sort(compare);
}

// One JPEG per picture ({ name, width, height }), each with a gradient and a tint of its own.
export function makePictures(folder, pictures) {
  const ppm = path.join(folder, 'picture.ppm');
  const made = new Map();
  for (const [i, { name, width, height }] of pictures.entries()) {
    const pixels = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x)
        pixels.set([(x * 255) / width, (y * 255) / height, (i * 40) % 256], (y * width + x) * 3);
    fs.writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
    made.set(name, execFileSync('cjpeg', ['-quality', '85', ppm]));
  }
  return made;
}

// A folder of the suite's own for its albums and its browser profile, with an empty
// configuration home, once the programs the suite drives are there.
export function suiteFolder(name) {
  assert.ok(fs.existsSync(albumProgram), `no ombrel-album at ${albumProgram} (set OMBREL_ALBUM)`);
  assert.ok(fs.existsSync(chromiumPath), `no Chromium at ${chromiumPath} (apt-get install chromium)`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `ombrel-${name}-`));
  const configHome = path.join(work, 'config');
  fs.mkdirSync(configHome);
  return { work, configHome };
}

// Closes what the suite opened (each with a close()), then removes its folder, or keeps it and
// says where when OMBREL_KEEP_ALBUMS asks for that.
export async function closeSuite(work, ...opened) {
  for (const thing of opened) await thing?.close();
  if (!work) return;
  if (keep) console.log(`albums kept in ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
}

export function runAlbum(args, configHome) {
  try {
    execFileSync(albumProgram, ['--quiet', ...args], {
      env: { ...process.env, XDG_CONFIG_HOME: configHome },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch (error) {
    throw new Error(`ombrel-album ${args.join(' ')} failed: ${error.stderr ?? error.message}`);
  }
}

// A plain static server: decodes the path's percent escapes strictly, as common servers do (a
// "%" without two hex digits is a bad request), and sends files as they are on disk, pages as
// `htmlType`, cacheable for five minutes as a server set up for an album would send them. It
// keeps the path of every request in `server.requests`, as the browser sent it.
export function startServer(root, htmlType) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url.split('?')[0]);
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
      const type = /\.html$/i.test(file) ? htmlType : /\.jpg$/i.test(file) ? 'image/jpeg' : 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'max-age=300' });
      response.end(content);
    });
  });
  server.requests = requests;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function stopServer(server) {
  return new Promise((resolve) => server.close(resolve));
}

// Headless Chromium with a profile of its own in `work`, talking to nothing but the test.
export function launchBrowser(work) {
  return chromium.launchPersistentContext(path.join(work, 'chromium-profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// "#1E1E28" as the browser computes it: "rgb(30, 30, 40)".
export const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

// The screens the modern index is looked at on: a phone at device scale 3, two desktops, and the
// narrowest phone still in use.
export const VIEWPORTS = [
  { width: 390, height: 844, scale: 3 },
  { width: 1280, height: 900, scale: 1 },
  { width: 1920, height: 1080, scale: 1 },
  { width: 320, height: 568, scale: 2 },
];
export const ROW_HEIGHT = 200; // the 1x row thumbnails' height; taller pictures have a 2x one

// A tab with a screen of `viewport`'s size and a touch screen, its cache empty; `tab.cdp` talks
// to the browser directly (touches).
export async function openTab(browser, viewport) {
  const tab = await browser.newPage();
  await tab.setViewportSize({ width: viewport.width, height: viewport.height });
  tab.cdp = await browser.newCDPSession(tab);
  await emulateScreen(tab, viewport);
  await tab.cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await tab.cdp.send('Network.clearBrowserCache');
  return tab;
}

export async function emulateScreen(tab, viewport) {
  if (viewport.scale === 1) return;
  await tab.cdp.send('Emulation.clearDeviceMetricsOverride');
  await tab.cdp.send('Emulation.setDeviceMetricsOverride', {
    width: viewport.width, height: viewport.height, deviceScaleFactor: viewport.scale, mobile: true,
  });
}

// A screenshot for a reviewer, in the build tree (ctest runs the suites there). Taking it resets
// the screen to the browser's own, so the phone's is set again after it.
export async function screenshot(tab, viewport, name, fullPage) {
  const folder = path.join(process.cwd(), 'browser-screenshots');
  fs.mkdirSync(folder, { recursive: true });
  await tab.screenshot({ path: path.join(folder, `${name}-${viewport.width}x${viewport.height}.png`), fullPage });
  await emulateScreen(tab, viewport);
}

// Scrolls through a modern index so every lazy thumbnail is asked for, then reads the grid: its
// cells (pictures and sub-album tiles) with their images as shown.
export async function readIndex(tab) {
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
    const heading = document.querySelector('h1');
    return {
      title: document.title,
      heading: heading?.textContent,
      headingFace: heading && getComputedStyle(heading).fontFamily,
      headingColour: heading && getComputedStyle(heading).color,
      background: getComputedStyle(document.body).backgroundColor,
      horizontalScroll: document.documentElement.scrollWidth > window.innerWidth,
      // The list's content box, that full rows fill.
      content: (() => {
        const list = document.querySelector('main ul');
        const box = list.getBoundingClientRect();
        const style = getComputedStyle(list);
        return [box.left + parseFloat(style.paddingLeft), box.right - parseFloat(style.paddingRight)];
      })(),
      cells: images.map((image) => {
        const box = image.getBoundingClientRect();
        return {
          href: image.closest('a').href,
          id: image.closest('li').id,
          album: image.closest('li').classList.contains('album'),
          alt: image.alt,
          lazy: image.loading === 'lazy',
          source: image.currentSrc,
          byWidth: image.srcset !== '',
          natural: [image.naturalWidth, image.naturalHeight],
          shown: [box.width, box.height],
          box: [box.left, box.top + scrollY, box.right, box.bottom + scrollY],
        };
      }),
    };
  });
}

// A cell's row thumbnail shows `picture` ({ width, height }) in its own proportion, from the 2x
// file where the picture is taller than a row and the width its sizes give takes more device
// pixels than the 1x file has, else from the 1x one.
export function checkRowThumbnail(cell, picture, viewport, what) {
  assert.ok(cell.natural[0] > 0, `${what}: ${cell.source} does not load`);
  const ratio = (cell.shown[0] / cell.shown[1]) / (picture.width / picture.height);
  assert.ok(Math.abs(ratio - 1) <= 0.01, `${what} shows at ${cell.shown}, off its proportion by ${ratio}`);
  const oneXWidth = Math.round((Math.min(picture.height, ROW_HEIGHT) * picture.width) / picture.height);
  const twoX = picture.height > ROW_HEIGHT && (cell.byWidth ? cell.natural[0] * viewport.scale > oneXWidth : viewport.scale >= 2);
  assert.match(cell.source, twoX ? /\/rows2x\// : /\/rows\//, `${what} loads ${cell.source}`);
  // Offered by width, the natural size is the one its sizes give; else it is the file's own.
  if (!cell.byWidth) assert.equal(cell.natural[1], Math.min(picture.height, ROW_HEIGHT), `the thumbnail of ${what} is ${cell.natural}`);
}

// The index's justified rows: cells of one height side by side, every row but the last filling
// the list's width within 2 px, the last one not stretched. No row is drawn taller than its
// files hold: 2 x ROW_HEIGHT device pixels, and never under ROW_HEIGHT CSS pixels on a dense
// screen; a row that could fill the width only by growing past that (a lone picture that the
// next one did not fit beside) stays at that height, short of the width. Returns the rows.
export function checkRows(index, viewport) {
  assert.equal(index.horizontalScroll, false, 'the index scrolls sideways');
  const rows = [];
  for (const cell of index.cells) {
    const row = rows.at(-1);
    if (row && Math.abs(row[0].box[1] - cell.box[1]) < 1) row.push(cell);
    else rows.push([cell]);
  }
  for (const [r, row] of rows.entries()) {
    for (const cell of row) assert.ok(Math.abs(cell.shown[1] - row[0].shown[1]) <= 1, `row ${r + 1}: ${cell.alt || cell.id} is ${cell.shown[1]} px high, not ${row[0].shown[1]}`);
    const left = row[0].box[0];
    const right = row.at(-1).box[2];
    assert.ok(Math.abs(left - index.content[0]) <= 2, `row ${r + 1} starts at ${left}, not ${index.content[0]}`);
    const tallest = Math.max(ROW_HEIGHT, (2 * ROW_HEIGHT) / viewport.scale);
    const height = row[0].shown[1];
    assert.ok(height <= tallest + 1, `row ${r + 1} is drawn ${height} px high, past the ${tallest} px its files hold`);
    if (r + 1 < rows.length) {
      const full = Math.abs(right - index.content[1]) <= 2;
      assert.ok(full || Math.abs(height - tallest) <= 1, `row ${r + 1} ends at ${right}, not ${index.content[1]}, at ${height} px high`);
      assert.ok(right <= index.content[1] + 2, `row ${r + 1} overflows to ${right}`);
    } else {
      assert.ok(right <= index.content[1] + 0.5, 'the last row overflows');
      // Not stretched: no taller than a row is before it grows to fill the width.
      const target = viewport.width <= 600 ? ROW_HEIGHT * 3 / 5 : ROW_HEIGHT;
      assert.ok(row[0].shown[1] <= target + 1, `the last row is stretched to ${row[0].shown[1]} px high`);
    }
  }
  return rows;
}

// html-validate's recommended rules. Its table of elements predates render blocking until an
// element is parsed (<link rel="expect" blocking="render">), which the HTML standard allows; any
// other use of `blocking` on a link is still an error.
export function htmlValidator() {
  const relOf = (node) => {
    const rel = node.getAttribute('rel');
    return typeof rel === 'string' ? rel : rel?.value;
  };
  const blocking = {
    list: true,
    enum: ['render'],
    allowed: (node) => (['expect', 'stylesheet', 'preload', 'modulepreload'].includes(relOf(node)) ? null : '"rel" attribute must be "expect", "stylesheet", "preload" or "modulepreload"'),
  };
  return new HtmlValidate({ extends: ['html-validate:recommended'], elements: ['html5', { link: { attributes: { blocking } } }] });
}
