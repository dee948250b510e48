// The geocaching site's sign-in and pocket-query pages for the pocket-query job, served by the fixture
// proxy (site.mjs): /account/signin with its form (a POST signs in with a cookie), /pocket/ (a redirect
// to the sign-in while signed out; else the tab of downloadable PQs, whose hidden panel shows a spinner
// for about a second before its table), and the downloads /pocket/downloadpq.ashx?g=... as ZIP archives
// of the fixture GPX files. `state.variant` picks the links: "two" (default), "none", "duplicate" (the
// first link again in other letter case), "vanish" (the second link leaves the page after the table
// shows), "stall-second" (the second download never answers), "broken" (not a ZIP, empty, 404).
import fs from 'node:fs';
import path from 'node:path';

const FIXTURES = path.resolve(import.meta.dirname, '../../fixtures/gpx');
const SESSION = 'gcsession=fixture-user';

const page = (title, body) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;

// A waypoint file whose waypoint belongs to a cache of the second PQ (GCGCA8).
const WPTS_GPX = `<?xml version="1.0" encoding="utf-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/0" version="1.0">
<wpt lat="38.98" lon="-85.7"><name>PKGCA8</name><desc>Parkplatz</desc><type>Waypoint|Parking Area</type></wpt>
</gpx>
`;

// GCGCA8 plus an own cache of "Fixture Cacher" (GCOWN1, a copy of GC7FA4's listing).
function secondPqGpx() {
  const main = fs.readFileSync(path.join(FIXTURES, 'GCGCA8.gpx'), 'utf8');
  const other = fs.readFileSync(path.join(FIXTURES, 'GC7FA4.gpx'), 'utf8');
  const wpt = other.slice(other.indexOf('<wpt'), other.indexOf('</wpt>') + 6);
  const own = wpt.replaceAll('GC7FA4', 'GCOWN1').replaceAll('Sverdrup2', 'Fixture Cacher');
  const close = main.lastIndexOf('</gpx>');
  return main.slice(0, close) + own + '\n' + main.slice(close);
}

export function pocketState() {
  return { variant: 'two', downloads: [] };
}

export function pocketArchives(zipArchive) {
  return {
    a: zipArchive([
      { name: '1001-wpts.gpx', data: Buffer.from(WPTS_GPX) },
      { name: '1001.gpx', data: fs.readFileSync(path.join(FIXTURES, 'GC7FA4.gpx')) },
    ]),
    b: zipArchive([{ name: '1002.gpx', data: Buffer.from(secondPqGpx()) }]),
  };
}

function links(variant) {
  const a = { g: 'a', name: 'Bayern Weekly' };
  const b = { g: 'b', name: 'Hessen' };
  if (variant === 'none') return [];
  if (variant === 'duplicate') return [a, { g: 'A', name: 'Bayern again' }, b];
  if (variant === 'stall-second') return [a, { g: 'stall', name: 'Hängt' }];
  if (variant === 'broken') return [a, { g: 'notzip', name: 'Kein ZIP' }, { g: 'empty', name: 'Leer' }, { g: 'missing', name: 'Fehlt' }];
  return [a, b];
}

function pocketPage(variant) {
  const rows = links(variant)
    .map(
      (l) => `<tr id="row-${l.g}"><td><a href="/pocket/downloadpq.ashx?g=${l.g}&src=web">${l.name}</a></td><td>ready</td></tr>`,
    )
    .join('');
  const vanish = variant === 'vanish' ? "setTimeout(() => document.getElementById('row-b')?.remove(), 200);" : '';
  return page(
    'Pocket Queries',
    `<h1>Pocket Queries</h1>
     <ul class="nav"><li><a id="DownloadablePQs-tab" href="#DownloadablePQs" role="tab" aria-selected="false">Pocket Queries Ready for Download</a></li></ul>
     <div id="DownloadablePQs" style="display:none"></div>
     <script>
       document.getElementById('DownloadablePQs-tab').addEventListener('click', (e) => {
         e.preventDefault();
         const panel = document.getElementById('DownloadablePQs');
         panel.style.display = 'block';
         panel.innerHTML = '<div class="spinner">Loading…</div>';
         setTimeout(() => {
           panel.innerHTML = '<table id="uxOfflinePQTable"><tbody>${rows.replace(/'/g, "\\'")}</tbody></table>';
           ${vanish}
         }, 1000);
       });
     </script>`,
  );
}

const signinPage = page(
  'Sign in',
  `<h1>Sign in</h1>
   <form id="signin" method="post" action="/account/signin">
     <input id="UsernameOrEmail" name="UsernameOrEmail"><input id="Password" name="Password" type="password">
     <button id="SignIn" type="submit">Sign in</button>
   </form>`,
);

// Answers the pocket-query pages; false for any other address.
export function pocketPageHandler(url, req, res, state, archives) {
  const p = url.pathname.toLowerCase();
  const signedIn = (req.headers.cookie ?? '').includes(SESSION);
  if (p === '/account/signin') {
    if (req.method === 'POST') {
      res.writeHead(302, { location: '/pocket/', 'set-cookie': `${SESSION}; Max-Age=86400; Path=/; HttpOnly` });
      res.end();
    } else {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(signinPage);
    }
    return true;
  }
  if (p === '/pocket/' || p === '/pocket') {
    if (!signedIn) {
      res.writeHead(302, { location: '/account/signin?returnUrl=%2Fpocket%2F' });
      res.end();
      return true;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(pocketPage(state.variant));
    return true;
  }
  if (p === '/pocket/downloadpq.ashx') {
    const g = url.searchParams.get('g') ?? '';
    state.downloads.push(g);
    const send = (name, body) => {
      res.writeHead(200, {
        'content-type': 'application/zip',
        'content-length': body.length,
        'content-disposition': `attachment; filename="${name}"`,
      });
      res.end(body);
    };
    const key = g.toLowerCase();
    if (key === 'stall') return true; // never answers
    if (key === 'missing') {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    } else if (key === 'notzip') send('notzip.zip', Buffer.from('<html>Fehler</html>'));
    else if (key === 'empty') send('empty.zip', Buffer.alloc(0));
    else if (archives[key]) send(`${key === 'a' ? 1001 : 1002}.zip`, archives[key]);
    else return false;
    return true;
  }
  return false;
}
