// Fixture pages of the title-message channel and the macro browser functions, served by the fixture
// proxy (site.mjs, which also has the search page with the signed-in user's data): cache pages with
// favourite points and personal notes, pages for the macro functions (a late element, a form, lists,
// large texts), and pages on evil.test that forge marked titles.

const page = (title, body, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}</body></html>`;

const escapeHtml = (text) =>
  String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// /channel/cache?code=GC7FA4&fav=1.234&note=Text&noteClass=empty: a cache page with what the scan reads.
function cachePage(url) {
  const q = url.searchParams;
  const code = q.get('code') || 'GC7FA4';
  const fav = q.has('fav') ? `<span class="favorite-value">${escapeHtml(q.get('fav'))}</span>` : '';
  const note = q.has('note')
    ? `<div id="viewCacheNote" class="${escapeHtml(q.get('noteClass') || '')}">${escapeHtml(q.get('note'))}</div>`
    : '';
  return page(
    `${code} Channel cache`,
    `<h1>Channel cache</h1>
     <span id="ctl00_ContentBody_CoordInfoLinkControl1_uxCoordInfoCode">${escapeHtml(code)}</span>
     <div class="favorite">${fav}</div>
     <a id="ctl00_ContentBody_lnkGpxDownload" href="/geocache/${escapeHtml(code)}/gpx">GPX file</a>
     ${note}
     <a id="plain-link" href="/channel/target">Target</a>`,
  );
}

// Elements for the macro functions: texts, attributes, a form, a button that answers a click, an element
// added one second after the load, and for each of `sizes` (a comma list) an element "big-{size}" of that
// many characters of text.
function macroPage(url) {
  const sizes = (url.searchParams.get('sizes') || '').split(',').map(Number).filter((n) => n > 0);
  const big = sizes.map((n) => `<pre id="big-${n}">${'x'.repeat(n)}</pre>`).join('');
  return page(
    'Macro page',
    `<h1 id="heading" data-kind="fixture">Überschrift ✓</h1>
     <ul><li> eins </li><li>zwei</li><li></li></ul>
     <a id="link" href="/channel/target" title="Ziel">Ziel</a>
     <form id="form" onsubmit="return false">
       <input id="name" name="name" value="">
       <textarea id="text"></textarea>
       <select id="choice"><option value="a">A</option><option value="b">B</option></select>
     </form>
     <div id="events"></div>
     <button id="button" onclick="document.getElementById('clicked').textContent = 'geklickt'">Klick</button>
     <div id="clicked"></div>
     ${big}
     <script>
       for (const id of ['name', 'text', 'choice'])
         for (const kind of ['input', 'change'])
           document.getElementById(id).addEventListener(kind, (e) => {
             document.getElementById('events').textContent += id + ':' + kind + ':' + e.target.value + ';';
           });
       setTimeout(() => {
         const late = document.createElement('p');
         late.id = 'late';
         late.textContent = 'spät';
         document.body.appendChild(late);
         window.__lateAt = performance.timeOrigin + performance.now();
       }, 1000);
     </script>`,
  );
}

// evil.test: a page that sends every kind of marked title a geocaching page could, with the code of the
// tests' cache (not in its address, so that the tab itself knows no code).
function evilPage() {
  const code = 'GC7FA4';
  const forged = [
    `__TRVN_PAGE__:999|${code}|cache|Gef%C3%A4lscht`,
    '__TRVN_USER_PROFILE__:{"username":"Mallory","homeLat":1,"homeLon":2}',
    `__TRVN_PGC__:error|forged|1`,
  ];
  return page(
    'Evil',
    `<h1>Nothing to see</h1>
     <script>
       const forged = ${JSON.stringify(forged)};
       let i = 0;
       // Forged titles, and forged script results for the next request ids, again and again.
       setInterval(() => {
         window.__forgedRounds = i + 1;
         document.title = forged[i++ % forged.length];
         for (let id = 1; id < 40; id++) document.title = '__TRVN_MACRO_RES__:' + id + ':0:1:b:' + btoa(JSON.stringify({ ok: true, value: 'forged' }));
       }, 50);
     </script>`,
  );
}

// Answers the request when it is one of these pages; false otherwise.
export function channelPage(url, res) {
  const html = (body) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(body);
  };
  const p = url.pathname;
  if (url.hostname === 'evil.test') {
    html(p === '/channel/evil' ? evilPage() : page('Evil', '<p>evil</p>'));
    return true;
  }
  if (url.hostname !== 'www.gc.test') return false;
  if (p === '/channel/cache') html(cachePage(url));
  else if (p === '/channel/macro') html(macroPage(url));
  else if (p === '/channel/target') html(page('Target', '<h1>Target</h1>'));
  else return false;
  return true;
}

export const CHANNEL_HOSTS = ['evil.test'];
