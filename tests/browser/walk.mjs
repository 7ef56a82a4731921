// How the link-walking suites reach an album: from disk and from two static servers, one that
// names no charset and one that names UTF-8; and the walk itself, page after page in one tab,
// noting each fault and going on, so that one run shows every link that breaks.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { HTML_PLAIN, HTML_UTF8, startServer, stopServer } from './support.mjs';

// Each way of reaching an album, and how a test names it.
export const PLACES = [
  ['file', 'disk'],
  ['http', 'a web server that names no charset'],
  ['utf-8', 'a web server that names charset=utf-8'],
];

// Serves `work` over http; `base(dir, place)` is the address of the folder `dir` below it.
export async function serveAlbums(work) {
  const servers = {
    http: await startServer(work, HTML_PLAIN),
    'utf-8': await startServer(work, HTML_UTF8),
  };
  return {
    base(dir, place) {
      if (place === 'file') return pathToFileURL(dir + '/').href;
      const folder = path.relative(work, dir).split(path.sep).map(encodeURIComponent).join('/');
      return `http://127.0.0.1:${servers[place].address().port}/${folder}/`;
    },
    close: () => Promise.all(Object.values(servers).map(stopServer)),
  };
}

// One address however its path is escaped ("&" and "%26" name the same file).
export function sameAddress(url) {
  const u = new URL(url);
  return `${u.protocol}//${u.host}${u.pathname.split('/').map(decodeURIComponent).join('/')}`;
}

export class LinkWalk {
  constructor(browser) {
    this.browser = browser;
    this.tab = null;
    this.faults = [];
    this.seen = new Map(); // address -> what it was seen to open
  }

  // Loads an address in the tab. A failed load comes back as { loaded: false }: a file that is
  // not there, or an http status other than 200. The tab of a failed load is replaced, as
  // Chromium may still be showing its error page there when the next load starts.
  async visit(url) {
    this.tab ??= await this.browser.newPage();
    try {
      const response = await this.tab.goto(url, { waitUntil: 'load', timeout: 20000 });
      if (!response || response.ok()) return { loaded: true, page: this.tab };
      await this.replaceTab();
      return { loaded: false, why: `HTTP ${response.status()}` };
    } catch (error) {
      await this.replaceTab();
      return { loaded: false, why: error.message.split('\n')[0] };
    }
  }

  async replaceTab() {
    await this.tab.close();
    this.tab = await this.browser.newPage();
  }

  // Follows every link below `root` and loads every image, from `start` on, each address once.
  // `onPage(url, shown)` hears what each page shows (title, images, links, text); a page or
  // image that does not load, and an image shown on a page that did not load, are faults.
  async crawl(start, root, onPage) {
    const queue = [start];
    while (queue.length) {
      const url = queue.shift();
      if (this.seen.has(sameAddress(url))) continue;
      this.seen.set(sameAddress(url), 'loaded');
      const result = await this.visit(url);
      if (!result.loaded) {
        this.faults.push(`${url} does not load: ${result.why}`);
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
        if (!image.loaded && !image.lazy) this.faults.push(`${url}: ${image.src} does not load`);
        queue.push(image.src);
      }
      onPage(url, shown);
      for (const link of shown.links) if (link.href.startsWith(root)) queue.push(link.href);
    }
  }

  async close() {
    await this.tab?.close();
  }
}
