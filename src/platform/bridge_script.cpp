#include "platform/bridge_script.h"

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
  // A shaped part is [VALUE, SHAPES]: each object of VALUE an array of its values followed by the
  // 1-based number of its key list in SHAPES, each array its elements followed by 0.
  const nativeFetch = window.fetch.bind(window);
  const concat = Array.prototype.concat;
  const defineProperty = Object.defineProperty;
  function unshape(value, shapes, plain) {
    const n = value.length - 1;
    const tag = value[n];
    if (tag === 0) {
      for (let i = 0; i < n; ++i) {
        const v = value[i];
        if (typeof v === 'object' && v !== null) value[i] = unshape(v, shapes, plain);
      }
      value.length = n;
      return value;
    }
    const keys = shapes[tag - 1];
    if (!keys || keys.length !== n) throw 'invalid answer of the back end';
    const out = {};
    const own = plain[tag - 1];
    for (let i = 0; i < n; ++i) {
      let v = value[i];
      if (typeof v === 'object' && v !== null) v = unshape(v, shapes, plain);
      // "__proto__" is an own key in JSON.parse's result, never the prototype.
      if (own) out[keys[i]] = v;
      else defineProperty(out, keys[i], { value: v, writable: true, enumerable: true, configurable: true });
    }
    return out;
  }
  function unshapePart(part) {
    if (!Array.isArray(part) || part.length !== 2 || !Array.isArray(part[0]) || !Array.isArray(part[1])) {
      throw 'invalid answer of the back end';
    }
    const shapes = part[1];
    const plain = shapes.map(function (keys) { return keys.indexOf('__proto__') < 0; });
    return unshape(part[0], shapes, plain);
  }
  // Each fetched answer leaves its stages as performance measures (the latest of each name kept):
  // "trvn:answer" from the call to the joined value, "trvn:answer-list" until the list of its parts,
  // "trvn:answer-fetch" until the last part's bytes were read and parsed, "trvn:answer-build" the summed
  // time of unshaping.
  const now = performance.now.bind(performance);
  function measure(name, start, duration) {
    try {
      performance.clearMeasures(name);
      performance.measure(name, { start: start, duration: duration });
    } catch (e) {
      // an engine without measure options: no stage figures
    }
  }
  // A part's text, or for an array its value (the engine parses the body itself, faster than
  // JSON.parse of its text).
  function fetchPart(id, join) {
    return nativeFetch('trvn://localhost/__answer/' + encodeURIComponent(id), { cache: 'no-store' })
      .catch(function () { throw 'answer of the back end is gone'; })
      .then(function (response) {
        if (!response.ok) throw 'answer of the back end is gone';
        return join === 'text' ? response.text() : response.json();
      });
  }
  function readPart(value, join, times) {
    const fetched = now();
    times.fetched = fetched;
    if (join !== 'shaped') return value;
    const out = unshapePart(value);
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
  return script;
}

}  // namespace trevanto::platform
