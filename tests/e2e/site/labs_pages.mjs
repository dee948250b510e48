// The Adventure Lab pages of the fixture proxy: the signed-in user's id on the geocaching site's pages,
// the sign-in page, and the log pages on labs.gc.test as the real site builds them in the browser (a
// spinner, then "section.epic" sections, the page-size control with 10, 25 and 50, and the pager).
// `labs` (the object startSite returns) is the test's control: how many sections, the pager's behaviour
// after the last page, a slow first page change, and a detour through the Adventure Lab sign-in.
export const LABS_GUID = '5f0c2a9e-1b3d-4c8e-9f7a-0123456789ab';

export function labsState() {
  return {
    sections: 120, // one adventure per section
    stagesPerSection: 1,
    afterLast: 'stop', // 'stop' (next disabled), 'repeat' (shows the last page again), 'wrap' (back to page 1)
    slowFirstNext: false, // the first page change renders after 3 s
    accountDetour: false, // the next log page request goes through the Adventure Lab sign-in first
    hydrateMs: 600,
    logRequests: 0,
  };
}

const shell = (title, body, { lang = 'en', head = '' } = {}) =>
  `<!doctype html><html lang="${lang}"><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}</body></html>`;

export const signedIn = (req) => (req.headers.cookie ?? '').includes('gcsession=fixture-user');

// The user's data as the geocaching site's pages carry it, for a signed-in request.
export const userScript = (req) =>
  signedIn(req) ? `<script>window.__gcUser = { "publicGuid": "${LABS_GUID}", "username": "Fixture Cacher" };</script>` : '';

// Handles the log pages and the Adventure Lab sign-in; false for any other address.
export function labsPage(url, req, res, labs) {
  const html = (body, headers = {}) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', ...headers });
    res.end(body);
  };
  const p = url.pathname;
  if (p.startsWith('/account/signin')) {
    // Continues by itself after a while, as a sign-in that the site completes on its own.
    html(
      shell('Anmelden', `<form action="/account/signin"><input name="Password" type="password"></form>
        <script>setTimeout(() => { location.href = ${JSON.stringify(url.searchParams.get('returnUrl') ?? '/')}; }, 4000);</script>`),
    );
    return true;
  }
  if (!p.startsWith('/logs/index/')) return false;
  labs.logRequests += 1;
  if (labs.accountDetour) {
    labs.accountDetour = false;
    res.writeHead(302, { location: `http://labs.gc.test/account/signin?returnUrl=${encodeURIComponent(url.href)}` });
    res.end();
    return true;
  }
  const data = [];
  for (let s = 0; s < labs.sections; s++) {
    const stages = [];
    for (let k = 0; k < labs.stagesPerSection; k++) {
      const day = 1 + ((s + k) % 28);
      const month = 1 + (s % 12);
      stages.push({ title: `Station ${k + 1}`, date: `Gefunden: ${String(day).padStart(2, '0')}.${String(month).padStart(2, '0')}.2024` });
    }
    data.push({ title: `Abenteuer ${s + 1}`, stages });
  }
  const config = { afterLast: labs.afterLast, slowFirstNext: labs.slowFirstNext, hydrateMs: labs.hydrateMs };
  html(
    shell(
      'Adventure Lab Logs',
      `<main id="app"><div class="MuiCircularProgress-root" role="progressbar"></div></main>
<script>
(() => {
  const data = ${JSON.stringify(data)};
  const config = ${JSON.stringify(config)};
  const app = document.getElementById('app');
  let size = 10;
  let page = 0;
  let changes = 0;
  const esc = (s) => String(s).replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
  const pages = () => Math.max(1, Math.ceil(data.length / size));
  function render() {
    const shown = data.slice(page * size, page * size + size);
    const last = page >= pages() - 1;
    const nextDisabled = last && config.afterLast === 'stop';
    app.innerHTML =
      '<div id="logs-per-page-select" role="button" class="MuiSelect-select">' + size + '</div>' +
      '<div class="logs-container">' +
      shown.map((a) => '<section class="epic"><h2><span class="adventure-title-text"> ' + esc(a.title) + ' </span></h2><ul>' +
        a.stages.map((s) => '<li><div class="log-body"><div><div>' + esc(s.title) + '</div><small class="log-date">' + esc(s.date) +
          '</small></div></div></li>').join('') + '</ul></section>').join('') +
      '</div><nav>' +
      '<button class="button button-secondary logs-arrow-button" aria-label="previous page"' + (page === 0 ? ' disabled' : '') + '>&lt;</button>' +
      '<button class="button button-secondary logs-arrow-button" aria-label="next page"' + (nextDisabled ? ' disabled' : '') + '>&gt;</button>' +
      '</nav>';
  }
  function change(to) {
    changes += 1;
    const delay = config.slowFirstNext && changes === 1 ? 3000 : 50;
    setTimeout(() => { page = to; render(); }, delay);
  }
  app.addEventListener('click', (event) => {
    const target = event.target.closest('button, #logs-per-page-select, li[data-value]');
    if (!target) return;
    if (target.id === 'logs-per-page-select') {
      const menu = document.createElement('ul');
      menu.setAttribute('role', 'listbox');
      menu.innerHTML = [10, 25, 50].map((v) => '<li class="MuiButtonBase-root MuiMenuItem-root" role="option" data-value="' + v + '">' + v + '</li>').join('');
      app.appendChild(menu);
    } else if (target.dataset && target.dataset.value) {
      size = parseInt(target.dataset.value, 10);
      page = 0;
      app.innerHTML = '<div class="MuiCircularProgress-root" role="progressbar"></div>';
      setTimeout(render, 300);
    } else if (target.getAttribute('aria-label') === 'next page' && !target.disabled) {
      const last = page >= pages() - 1;
      if (!last) change(page + 1);
      else if (config.afterLast === 'wrap') change(0);
      else if (config.afterLast === 'repeat') change(page);
    } else if (target.getAttribute('aria-label') === 'previous page' && !target.disabled) {
      change(page - 1);
    }
  });
  setTimeout(render, config.hydrateMs);
})();
</script>`,
      { lang: 'de-DE' },
    ),
  );
  return true;
}
