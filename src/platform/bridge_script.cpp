#include "platform/bridge_script.h"

#include "app/column_json.h"
#include "app/paths.h"
#include "util/json.h"

namespace trevanto::platform {

namespace {

constexpr std::string_view kScript = R"JS(
(function () {
  'use strict';
  if (window.__TRVN__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trvn;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const kColumnsType = __COLUMNS_TYPE__;
  const listeners = new Map();

  function send(cmd, args, onFirstPart) {
    const called = performance.now();
    return new Promise(function (resolve, reject) {
      let message;
      try {
        message = { cmd: String(cmd), args: args === undefined || args === null ? {} : args };
      } catch (e) {
        reject(String(e));
        return;
      }
      // The back end answers with the envelope as the reply's message text, so the promise of
      // postMessage rejects with an Error carrying it; any other outcome is a failure of the transport.
      post(message).then(function () {
        reject('invalid answer of the back end');
      }, function (error) {
        const text = error && typeof error.message === 'string' ? error.message : String(error);
        let answer = null;
        try {
          answer = parse(text);
        } catch (e) {
          answer = null;
        }
        if (!answer || typeof answer !== 'object' || Array.isArray(answer)) reject(text);
        else if (hasOwn(answer, 'err')) reject(answer.err);
        else if (Array.isArray(answer.fetch)) {
          measure('trvn:answer-list', called, now() - called);
          fetchAnswer(answer.fetch, answer.join, called, onFirstPart).then(resolve, reject);
        }
        else if (hasOwn(answer, 'ok')) resolve(answer.ok);
        else reject(text);
      });
    });
  }
  function hasOwn(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }
  // A large answer is fetched from the scheme in parts, side by side, each served once. The parts of an
  // array are arrays themselves, read as each arrives and joined; other parts are joined, then parsed.
  // An array's part comes as JSON or in the column form (app/column_json.h), by its content type.
  const nativeFetch = window.fetch.bind(window);
  const concat = Array.prototype.concat;
  const defineProperty = Object.defineProperty;
  // (a string's leading U+FEFF is kept)
  const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
  const unsignedArrays = { 1: Uint8Array, 2: Uint16Array, 4: Uint32Array, 8: Float64Array };
  const signedArrays = { 1: Int8Array, 2: Int16Array, 4: Int32Array };
  function invalid() { return new Error('invalid column form'); }
  // A part in the column form: each slot's values are read as one list, a slot of objects or arrays
  // after the slots of their values; objects take their values key by key (each store the same for all
  // objects of a key list, which the engine does fast).
  function readColumns(buffer) {
    const bytes = new Uint8Array(buffer);
    if (bytes.length < 8 || utf8.decode(bytes.subarray(0, 4)) !== 'TRVC') throw invalid();
    const size = new Uint32Array(buffer, 4, 1)[0];
    const header = parse(utf8.decode(bytes.subarray(8, 8 + size)));
    const base = Math.ceil((8 + size) / 8) * 8;
    const shapes = header.shapes;
    const slots = header.slots;
    function view(range, signed) {
      const Type = (signed ? signedArrays : unsignedArrays)[range[2] || 8];
      if (!Type) throw invalid();
      return new Type(buffer, base + range[0], range[1]);
    }
    // A slot's strings: its UTF-8 decoded at once, cut by their lengths in UTF-16 units.
    function strings(slot) {
      const text = utf8.decode(bytes.subarray(base + slot.t[0], base + slot.t[0] + slot.t[1]));
      const units = view(slot.u);
      const out = new Array(units.length);
      let at = 0;
      for (let i = 0; i < units.length; ++i) {
        const end = at + units[i];
        out[i] = text.substring(at, end);
        at = end;
      }
      if (at !== text.length) throw invalid();
      return out;
    }
    // `count` objects of the slot, the j-th of key list c[lists[j]] (of c[0] without `lists`).
    function objects(slot, count, lists) {
      const c = slot.c || [];
      const built = c.map(function (entry) {
        const keys = shapes[entry[0]];
        if (!keys || keys.length !== entry[1].length) throw invalid();
        const own = keys.indexOf('__proto__') < 0;
        return { keys: keys, kids: entry[1], values: entry[1].map(column), own: own };
      });
      const out = new Array(count);
      if (!lists && built.length === 1 && built[0].own) {
        const keys = built[0].keys;
        const values = built[0].values;
        const template = {};
        for (let i = 0; i < keys.length; ++i) {
          if (values[i].length !== count) throw invalid();
          template[keys[i]] = null;
        }
        for (let j = 0; j < count; ++j) out[j] = { ...template };
        for (let i = 0; i < keys.length; ++i) {
          const key = keys[i];
          const value = values[i];
          for (let j = 0; j < count; ++j) out[j][key] = value[j];
        }
        return out;
      }
      // Key lists sharing their first keys share those keys' slots: each slot is read on in turn.
      const taken = new Map();
      for (let j = 0; j < count; ++j) {
        const list = built[lists ? lists[j] : 0];
        if (!list) throw invalid();
        const o = {};
        for (let i = 0; i < list.keys.length; ++i) {
          const kid = list.kids[i];
          const at = taken.get(kid) || 0;
          taken.set(kid, at + 1);
          const v = list.values[i][at];
          // "__proto__" is an own key in JSON.parse's result, never the prototype.
          const key = list.keys[i];
          if (list.own) o[key] = v;
          else defineProperty(o, key, { value: v, writable: true, enumerable: true, configurable: true });
        }
        out[j] = o;
      }
      built.forEach(function (list) {
        list.kids.forEach(function (kid, i) {
          if ((taken.get(kid) || 0) !== list.values[i].length) throw invalid();
        });
      });
      return out;
    }
    // The arrays of the slot, of the given lengths, cut from its elements' values.
    function arrays(slot, lengths) {
      const elements = column(slot.e);
      const out = new Array(lengths.length);
      let at = 0;
      for (let i = 0; i < lengths.length; ++i) {
        out[i] = elements.slice(at, at + lengths[i]);
        at += lengths[i];
      }
      if (at !== elements.length) throw invalid();
      return out;
    }
    const seen = new Uint8Array(slots.length);
    // The slot's values, in order.
    function column(index) {
      const slot = slots[index];
      if (!slot || seen[index]) throw invalid();
      seen[index] = 1;
      const m = slot.m;
      const d = slot.d ? view(slot.d, slot.k === 'i') : null;
      if (d && d.length !== m) throw invalid();
      const out = new Array(m);
      switch (slot.k) {
        case 'n':
          out.fill(null);
          return out;
        case 'b':
          for (let i = 0; i < m; ++i) out[i] = d[i] === 1;
          return out;
        case 'i':
          for (let i = 0; i < m; ++i) out[i] = d[i];
          return out;
        case 'f':
          for (let i = 0; i < m; ++i) {
            const v = d[i];
            out[i] = v === v ? v : null;
          }
          return out;
        case 's': {
          const s = strings(slot);
          for (let i = 0; i < m; ++i) {
            const k = d[i];
            if (k > s.length) throw invalid();
            out[i] = k === 0 ? null : s[k - 1];
          }
          return out;
        }
        case 'q': {
          const s = strings(slot);
          if (!d) {
            if (s.length !== m) throw invalid();
            return s;
          }
          let n = 0;
          for (let i = 0; i < m; ++i) out[i] = d[i] === 0 ? null : s[n++];
          if (n !== s.length) throw invalid();
          return out;
        }
        case 'a':
          return arrays(slot, d);
        case 'o':
          return objects(slot, m, d);
        case 'x': {
          // Tagged values: numbers from f; strings, arrays and objects by their payloads.
          const f = view(slot.f);
          const payloads = view(slot.p);
          const s = slot.t ? strings(slot) : [];
          const lengths = [];
          const lists = [];
          let np = 0;
          for (let i = 0; i < m; ++i) {
            const tag = d[i];
            if (tag === 5) lengths.push(payloads[np]);
            else if (tag === 6) lists.push(payloads[np]);
            if (tag >= 4) ++np;
          }
          const made = slot.e !== undefined ? arrays(slot, lengths) : [];
          const built = slot.c ? objects(slot, lists.length, lists) : [];
          let nf = 0;
          let na = 0;
          let no = 0;
          np = 0;
          for (let i = 0; i < m; ++i) {
            switch (d[i]) {
              case 0: out[i] = null; break;
              case 1: out[i] = false; break;
              case 2: out[i] = true; break;
              case 3: out[i] = f[nf++]; break;
              case 4: {
                const k = payloads[np++];
                if (k >= s.length) throw invalid();
                out[i] = s[k];
                break;
              }
              case 5: out[i] = made[na++]; ++np; break;
              case 6: out[i] = built[no++]; ++np; break;
              default: throw invalid();
            }
          }
          if (nf !== f.length || np !== payloads.length || na !== made.length || no !== built.length) {
            throw invalid();
          }
          return out;
        }
      }
      throw invalid();
    }
    const out = column(0);
    if (out.length !== header.n) throw invalid();
    return out;
  }
  // Each fetched answer leaves its stages as performance measures (the latest of each name kept):
  // "trvn:answer" from the call to the joined value, "trvn:answer-list" until the list of its parts,
  // "trvn:answer-fetch" until the last part's bytes were read and parsed, "trvn:answer-build" the summed
  // time of reading parts in the column form.
  const now = performance.now.bind(performance);
  function measure(name, start, duration) {
    try {
      performance.clearMeasures(name);
      performance.measure(name, { start: start, duration: duration });
    } catch (e) {
      // an engine without measure options: no stage figures
    }
  }
  // A part's text, or for an array its value (the engine parses a JSON body itself, faster than
  // JSON.parse of its text; a part in the column form is read from its bytes).
  function fetchPart(id, join) {
    return nativeFetch('trvn://localhost/__answer/' + encodeURIComponent(id), { cache: 'no-store' })
      .catch(function () { throw 'answer of the back end is gone'; })
      .then(function (response) {
        if (!response.ok) throw 'answer of the back end is gone';
        if (join === 'text') return response.text();
        if (join === 'columns' && response.headers.get('Content-Type') === kColumnsType) {
          return response.arrayBuffer().then(function (buffer) { return { columns: buffer }; });
        }
        return response.json();
      });
  }
  function readPart(value, join, times) {
    const fetched = now();
    times.fetched = fetched;
    if (!value || !value.columns) return value;
    const out = readColumns(value.columns);
    times.build += now() - fetched;
    return out;
  }
  // `onFirstPart`, when given, gets the elements of an array's first part as soon as they are read,
  // before the whole array (when it comes in more than one part): the first part is fetched alone (side
  // by side with the others it would come with them), the others once it is in; they are read once the
  // page has had a frame to show it.
  function fetchAnswer(ids, join, called, onFirstPart) {
    const times = { fetched: 0, build: 0 };
    let parts;
    if (onFirstPart && join !== 'text' && ids.length > 1) {
      const head = fetchPart(String(ids[0]), join);
      const rest = head.then(function () {
        return ids.slice(1).map(function (id) { return fetchPart(String(id), join); });
      });
      const bodies = [head].concat(ids.slice(1).map(function (id, i) {
        return rest.then(function (fetches) { return fetches[i]; });
      }));
      const first = head.then(function (text) {
        const elements = readPart(text, join, times);
        try { onFirstPart(elements); } catch (e) { setTimeout(function () { throw e; }); }
        return elements;
      });
      const shown = first.then(function () {
        // A hidden view gets no frames: at most 100 ms then.
        return new Promise(function (ok) {
          requestAnimationFrame(function () { setTimeout(ok, 0); });
          setTimeout(ok, 100);
        });
      });
      parts = [first].concat(bodies.slice(1).map(function (body) {
        return Promise.all([body, shown]).then(function (got) { return readPart(got[0], join, times); });
      }));
    } else {
      parts = ids.map(function (id) {
        return fetchPart(String(id), join).then(function (v) { return readPart(v, join, times); });
      });
    }
    return Promise.all(parts)
      .then(function (parts) {
        const value = join === 'text' ? parse(parts.join('')) : concat.apply([], parts);
        const end = now();
        measure('trvn:answer', called, end - called);
        measure('trvn:answer-fetch', called, times.fetched - called);
        measure('trvn:answer-build', called, times.build);
        return value;
      })
      .catch(function (error) {
        throw typeof error === 'string' ? error : 'invalid answer of the back end';
      });
  }
  const op = function (name, args) { return send('__trvn:' + name, args); };

  function listen(event, cb) {
    let set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    set.add(cb);
    return function () { unlisten(event, cb); };
  }
  function unlisten(event, cb) {
    const set = listeners.get(event);
    if (set) set.delete(cb);
  }
  function deliver(event, payloadText) {
    const set = listeners.get(event);
    if (!set) return;
    let payload = null;
    try { payload = parse(payloadText); } catch (e) { payload = null; }
    Array.from(set).forEach(function (cb) {
      try { cb(payload); } catch (e) { setTimeout(function () { throw e; }); }
    });
  }

  const bridge = Object.freeze({
    label: __LABEL__,
    version: __VERSION__,
    // options.onFirstPart(elements): see fetchAnswer.
    invoke: function (cmd, args, options) {
      const onFirstPart = options && typeof options.onFirstPart === 'function' ? options.onFirstPart : null;
      return send(cmd, args, onFirstPart);
    },
    listen: listen,
    unlisten: unlisten,
    emitTo: function (label, event, payload) {
      return op('emit_to', { label: label, event: event, payload: payload === undefined ? null : payload });
    },
    ready: function () { return op('ready', {}); },
    openDialog: function (opts) { return op('dialog_open', opts || {}); },
    saveDialog: function (opts) { return op('dialog_save', opts || {}); },
    message: function (text, opts) {
      return op('dialog_message', Object.assign({}, opts || {}, { text: String(text), buttons: 'ok' }));
    },
    ask: function (text, opts) {
      return op('dialog_message', Object.assign({}, opts || {}, { text: String(text), buttons: 'yes_no' }));
    },
    confirm: function (text, opts) {
      return op('dialog_message', Object.assign({}, opts || {}, { text: String(text), buttons: 'ok_cancel' }));
    },
    openUrl: function (url) { return op('open_url', { url: String(url) }); },
    openPath: function (path) { return op('open_path', { path: String(path) }); },
    revealItemInDir: function (path) { return op('reveal', { path: String(path) }); },
    appVersion: function () { return op('app_version', {}); },
    __deliver: deliver,
  });
  Object.defineProperty(window, '__TRVN__', { value: bridge, writable: false, configurable: false });

  window.alert = function (text) {
    return bridge.message(text === undefined ? '' : String(text)).catch(function () {});
  };
  window.confirm = function (text) {
    return bridge.confirm(text === undefined ? '' : String(text)).catch(function () { return false; });
  };

  const externalSchemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = e.composedPath ? e.composedPath() : [];
    let link = null;
    for (const node of path) {
      if (node && node.tagName && node.tagName.toLowerCase() === 'a' && node.href) { link = node; break; }
    }
    if (!link) return;
    const base = document.querySelector('base');
    const target = link.getAttribute('target') || (base && base.getAttribute('target')) || '';
    if (target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch (err) { return; }
    if (externalSchemes.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    bridge.openUrl(url.href).catch(function () {});
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view label) {
  std::string script(kScript);
  std::string quoted = json_string(std::string(label));
  script.replace(script.find("__LABEL__"), 9, quoted);
  script.replace(script.find("__VERSION__"), 11, json_string(app::kAppVersion));
  script.replace(script.find("__COLUMNS_TYPE__"), 16, json_string(app::kColumnsContentType));
  return script;
}

}  // namespace trevanto::platform
