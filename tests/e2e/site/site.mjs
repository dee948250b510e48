// The fixture sites of the in-app browser's tests: one HTTP proxy on 127.0.0.1 that answers the
// absolute-form requests of the browser tabs by host name (gc.test, www.gc.test, labs.gc.test,
// pgcsite.test, and evil.test for the channel's pages in channel_pages.mjs), records every request, and sends downloads as attachments. Nothing leaves the machine:
// a request for any other host is answered 502.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { CHANNEL_HOSTS, channelPage } from './channel_pages.mjs';
import { LABS_GUID, labsPage, labsState, signedIn, userScript } from './labs_pages.mjs';
import { pocketArchives, pocketPageHandler, pocketState } from './pocket_pages.mjs';
import { pgcPage, pgcState } from './pgc_pages.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../../fixtures');
export const CACHE_GPX = path.join(FIXTURES, 'gpx', 'GC7FA4.gpx');
export const LIST_GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buffer) {
  let c = 0xffffffff;
  for (let i = 0; i < buffer.length; i++) c = CRC_TABLE[(c ^ buffer[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP archive of deflated entries, or stored ones with `store`: [{ name, data }].
export function zipArchive(entries, { store = false } = {}) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const packed = store ? data : zlib.deflateRawSync(data, { level: 1 });
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(store ? 0 : 8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, packed);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(store ? 0 : 8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

const page = (title, body, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}</body></html>`;

// A cache page as the geocaching site shows one: favourite points, the code, the GPX link, a new-tab link.
const cachePage = (code) =>
  page(
    `${code} Fixture cache`,
    `<h1>Fixture cache</h1>
     <span id="ctl00_ContentBody_CoordInfoLinkControl1_uxCoordInfoCode">${code}</span>
     <div class="favorite"><span class="favorite-value"> 1,234 </span></div>
     <a id="ctl00_ContentBody_lnkGpxDownload" href="/geocache/${code}/gpx">GPX file</a>
     <a id="blank-link" href="/geocache/GC99999" target="_blank">Another cache</a>
     <a id="pdf-link" href="/files/manual.pdf">Manual</a>`,
  );

const listPage = page(
  'Fixture list',
  `<h1>List</h1><button type="button" title="Download GPX" onclick="location.href='/plan/lists/BM1/gpx'">GPX</button>`,
);

// Tries every way into the application that a page must not have, and reports what it found.
const probePage = page(
  'Probe',
  `<script>
  (async () => {
    const out = {
      messageHandlers: !!(window.webkit && window.webkit.messageHandlers),
      trvnHandler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trvn),
      bridge: typeof window.__TRVN__ !== 'undefined',
    };
    try {
      window.webkit.messageHandlers.trvn.postMessage({ cmd: 'delete_database', args: { path: '/' } });
      out.posted = true;
    } catch (e) { out.posted = false; }
    try {
      const r = await fetch('trvn://localhost/index.html');
      out.fetched = r.status;
    } catch (e) { out.fetched = false; }
    const frame = document.createElement('iframe');
    frame.src = 'trvn://localhost/';
    document.body.appendChild(frame);
    await new Promise((r) => setTimeout(r, 500));
    try { out.frameReadable = !!frame.contentDocument && frame.contentDocument.body.innerHTML.length > 0; }
    catch (e) { out.frameReadable = false; }
    await fetch('/probe-report', { method: 'POST', body: JSON.stringify(out) });
  })();
  </script>`,
);

// Starts the proxy; `bigGpxBytes` adds a ZIP archive of one GPX file of that size (/pocket/big.zip).
export async function startSite({ bigGpxBytes = 0 } = {}) {
  const requests = [];
  const reports = [];
  const labs = labsState();
  const cacheGpx = fs.readFileSync(CACHE_GPX);
  const listZip = zipArchive([{ name: 'BM1.gpx', data: fs.readFileSync(LIST_GPX) }]);
  const pqZip = zipArchive([
    { name: '12345.gpx', data: fs.readFileSync(LIST_GPX) },
    { name: '12345-wpts.gpx', data: Buffer.from('<?xml version="1.0"?><gpx version="1.0"></gpx>') },
  ]);
  let bigZip = null;
  if (bigGpxBytes > 0) {
    const text = fs.readFileSync(LIST_GPX, 'utf8');
    const close = text.lastIndexOf('</gpx>');
    const head = text.slice(0, close);
    const parts = [head];
    let size = head.length;
    while (size < bigGpxBytes) {
      const filler = `<!-- ${crypto.randomBytes(750).toString('base64')} -->\n`;
      parts.push(filler);
      size += filler.length;
    }
    parts.push('</gpx>\n');
    // Stored, not deflated: the archive is as large as the file.
    bigZip = zipArchive([{ name: 'big.gpx', data: Buffer.from(parts.join('')) }], { store: true });
  }
  const pocket = pocketState();
  const pocketZips = pocketArchives(zipArchive);
  const csv = Buffer.from('GC-Code;Name;FP\r\nGC7FA4;Fixture;12\r\n', 'utf8');

  const attachment = (res, name, type, body) => {
    res.writeHead(200, {
      'content-type': type,
      'content-length': body.length,
      'content-disposition': `attachment; filename="${name}"`,
    });
    res.end(body);
  };
  const html = (res, body, headers = {}) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', ...headers });
    res.end(body);
  };

  const pgc = pgcState();
  const server = http.createServer((req, res) => {
    let url;
    try {
      url = new URL(req.url);
    } catch {
      url = null;
    }
    const record = { method: req.method, url: req.url, host: url?.hostname ?? null, cookie: req.headers.cookie ?? null };
    requests.push(record);
    if (!url || ![...['gc.test', 'www.gc.test', 'labs.gc.test', 'pgcsite.test'], ...CHANNEL_HOSTS].includes(url.hostname)) {
      res.writeHead(502, { 'content-type': 'text/plain' });
      res.end('only the fixture hosts are served');
      return;
    }
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const p = url.pathname;
      if (channelPage(url, res)) return;
      if (url.hostname !== 'pgcsite.test' && url.hostname !== 'labs.gc.test' && pocketPageHandler(url, req, res, pocket, pocketZips))
        return;
      if (req.method === 'POST' && p === '/probe-report') {
        reports.push(JSON.parse(body || '{}'));
        res.writeHead(204);
        res.end();
      } else if (url.hostname === 'pgcsite.test') {
        if (pgcPage(pgc, req, url, body, res) !== false) return;
        if (p === '/Tools/Export.php') attachment(res, 'export.php', 'text/csv', csv);
        else html(res, page('Project-GC', '<a id="csv-link" href="/Tools/Export.php?format=CSV">CSV</a>'));
      } else if (url.hostname === 'labs.gc.test') {
        if (!labsPage(url, req, res, labs)) html(res, page('Adventure Lab', '<h1>Labs</h1>'));
      } else if (/^\/geocache\/GC[0-9A-Z]+\/gpx$/.test(p)) {
        attachment(res, `${p.split('/')[2]}.gpx`, 'application/gpx+xml', cacheGpx);
      } else if (/^\/geocache\/GC[0-9A-Z]+$/.test(p)) {
        html(res, cachePage(p.split('/')[2]));
      } else if (p === '/plan/lists/BM1') {
        html(res, listPage);
      } else if (p === '/plan/lists/BM1/gpx') {
        attachment(res, 'BM1.zip', 'application/zip', listZip);
      } else if (p.toLowerCase() === '/pocket/downloadpq.ashx') {
        attachment(res, '12345.zip', 'application/zip', pqZip);
      } else if (p === '/pocket/big.zip' && bigZip) {
        attachment(res, 'big.zip', 'application/zip', bigZip);
      } else if (p === '/pocket/big') {
        html(res, page('Big PQ', '<a id="big" href="/pocket/big.zip">Big</a>'));
      } else if (p === '/play/search') {
        // The search page's data, from which the profile script reads the signed-in user.
        const data = { props: { pageProps: { gcUser: { username: ' Fixture Cacher ', homeCoordinate: { latitude: 52.5, longitude: 13.4 } } } } };
        if (signedIn(req)) data.props.pageProps.gcUser.publicGuid = LABS_GUID;
        html(res, page('Search', '<h1>Search</h1>', `<script id="__NEXT_DATA__" type="application/json">${JSON.stringify(data)}</script>`));
      } else if (p === '/files/huge.gpx') {
        // Announces more than the browser takes; the body never comes.
        res.writeHead(200, {
          'content-type': 'application/gpx+xml',
          'content-length': String(3 * 1024 * 1024 * 1024),
          'content-disposition': 'attachment; filename="huge.gpx"',
        });
        res.write('<?xml version="1.0"?>');
        setTimeout(() => res.destroy(), 3000);
      } else if (p === '/files/manual.pdf') {
        attachment(res, 'manual.pdf', 'application/pdf', Buffer.from('%PDF-1.4\n%fixture\n'));
      } else if (p === '/probe') {
        html(res, probePage);
      } else if (p === '/login') {
        html(res, page('Signed in', '<p>Welcome</p>', userScript({ headers: { cookie: 'gcsession=fixture-user' } })), {
          'set-cookie': 'gcsession=fixture-user; Max-Age=86400; Path=/; HttpOnly',
        });
      } else if (p === '/whoami') {
        const cookie = req.headers.cookie ?? '';
        html(res, page(cookie.includes('gcsession=fixture-user') ? 'Signed in again' : 'Anonymous', ''));
      } else if (p === '/' || p === '') {
        html(res, page('Geocaching', '<h1>Start</h1><a id="cache-link" href="/geocache/GC12ABC">GC12ABC</a>', userScript(req)));
      } else {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
      }
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const port = server.address().port;
  return {
    port,
    proxy: `http://127.0.0.1:${port}`,
    env: {
      TREVANTO_SITE_GEOCACHING: 'http://www.gc.test/',
      TREVANTO_SITE_LABS: 'http://labs.gc.test/',
      TREVANTO_SITE_PROJECT_GC: 'http://pgcsite.test/',
      TREVANTO_BROWSER_PROXY: `http://127.0.0.1:${port}`,
    },
    requests,
    reports,
    labs,
    pocket,
    pgc,
    stop: () => new Promise((ok) => server.close(ok)),
  };
}
