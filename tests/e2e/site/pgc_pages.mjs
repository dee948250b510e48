// The Project-GC pages of the fixture proxy (host pgcsite.test): the start page signed in and out, a page
// whose jQuery never goes idle, the sign-in and sign-out links, and the VirtualGPS page with its menu, the
// create and add forms (POST, then a reload of the page), the add icon (hidden on request) and the build
// control. Every POST's codes and every build click are recorded in `state`.
const page = (title, body, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}</body></html>`;

const SESSION = 'pgcsession=fixture-user';

export function pgcState() {
  return {
    posts: [], // { action, name, codes: [...] }
    builds: 0,
    lists: [], // { name, codes }
    ignoreFirstMenuClicks: 0, // the create menu shows its form only after this many extra clicks
    startPage: '/', // where "/" sends the browser ("/busy": a page whose requests never end)
    hideAddIcon: false, // the list's add icon is rendered hidden (a script waiting for it waits until it shows)
  };
}

const csvLink = '<a id="csv-link" href="/Tools/Export.php?format=CSV">CSV</a>';
const nav = (signedIn) =>
  signedIn
    ? '<nav><a href="/User/VirtualGPS">Virtual GPS</a> <a href="/User/Settings">Settings</a> <a href="/User/Logout">Logout</a></nav>'
    : '<nav><a href="/User/Login">Log in</a></nav>';

function vgpsPage(state) {
  const list = state.lists[state.lists.length - 1];
  const shown = list
    ? `<section id="vgps-list"><h2 id="vgps-list-name"></h2><p id="vgps-list-count">${list.codes.length}</p>
       <footer><span class="vgps-footer-add"><i class="bi bi-plus-lg" style="display:${state.hideAddIcon ? 'none' : 'inline-block'};width:16px;height:16px">+</i></span></footer>
       <form id="vgps-add-form" method="post" action="/User/VirtualGPS" style="display:none">
         <input type="hidden" name="action" value="add">
         <textarea id="vgps-add-gccodes" name="gccodes"></textarea>
         <button id="vgps-add-submit" type="submit">Add</button>
       </form></section>`
    : '<p>No list yet</p>';
  const script = `<script>
    (function () {
      var list = ${JSON.stringify(list ? list.name : null)};
      if (list !== null) document.getElementById('vgps-list-name').textContent = list;
      var ignore = ${state.ignoreFirstMenuClicks};
      document.getElementById('vgps-menu-new-list').addEventListener('click', function (e) {
        e.preventDefault();
        if (ignore-- > 0) return;
        document.getElementById('vgps-create-form').style.display = 'block';
      });
      var icon = document.querySelector('span.vgps-footer-add i');
      if (icon) icon.addEventListener('click', function () {
        document.getElementById('vgps-add-form').style.display = 'block';
      });
      var build = document.getElementById('vgps-menu-build-gpx');
      if (build) build.addEventListener('click', function (e) {
        e.preventDefault();
        fetch('/User/VirtualGPS/BuildGpx', { method: 'POST' });
      });
    })();
  </script>`;
  return page(
    'Virtual GPS - Project-GC',
    `${nav(true)}
     <ul id="vgps-menu"><li><a id="vgps-menu-new-list" href="#">New list</a></li>
       ${list ? '<li><a id="vgps-menu-build-gpx" href="#">Build GPX</a></li>' : ''}</ul>
     <form id="vgps-create-form" method="post" action="/User/VirtualGPS" style="display:none">
       <input type="hidden" name="action" value="create">
       <input id="vgps-create-name" name="name">
       <textarea id="vgps-create-gccodes" name="gccodes"></textarea>
       <button id="vgps-create-submit" type="submit">Create</button>
     </form>
     ${shown}${script}`,
  );
}

// Answers a request for pgcsite.test; `body` is the request's body.
export function pgcPage(state, req, url, body, res) {
  const p = url.pathname;
  const signedIn = (req.headers.cookie ?? '').includes(SESSION);
  const html = (text, headers = {}) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', ...headers });
    res.end(text);
  };
  const redirect = (to, headers = {}) => {
    res.writeHead(303, { location: to, ...headers });
    res.end();
  };
  if (p === '/User/Login') return redirect('/', { 'set-cookie': `${SESSION}; Max-Age=86400; Path=/` });
  if (p === '/User/Logout') return redirect('/', { 'set-cookie': 'pgcsession=; Max-Age=0; Path=/' });
  if (p === '/User/VirtualGPS/BuildGpx' && req.method === 'POST') {
    state.builds += 1;
    res.writeHead(204);
    return res.end();
  }
  if (p === '/User/VirtualGPS') {
    if (!signedIn) return redirect('/');
    if (req.method === 'POST') {
      const form = new URLSearchParams(body);
      const codes = (form.get('gccodes') ?? '').split(',').filter((c) => c);
      const action = form.get('action');
      state.posts.push({ action, name: form.get('name'), codes });
      if (action === 'create') state.lists.push({ name: form.get('name'), codes: [...codes] });
      else if (state.lists.length) state.lists[state.lists.length - 1].codes.push(...codes);
      return redirect('/User/VirtualGPS');
    }
    return html(vgpsPage(state));
  }
  if (p === '/busy') {
    // jQuery that always reports a request in flight.
    return html(page('Busy - Project-GC', `${nav(signedIn)}`, '<script>window.jQuery = { active: 1 };</script>'));
  }
  if ((p === '/' || p === '') && state.startPage !== '/') return redirect(state.startPage);
  if (p === '/' || p === '') return html(page('Project-GC', `${nav(signedIn)}${csvLink}`));
  return false;
}
