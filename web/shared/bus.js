/* JX page bus: the one door between a faceplate page and its editor.
   Classic script, first in every page's bundle: ahead of the module code, whether the bundle is
   served as the page's script or written into a one-document page. */

/* The Linux web view frames each message on its pipe by its length in characters but writes
   UTF-8 bytes, so a message with a non-ASCII character is lost. Both directions therefore carry
   ASCII only, with the same meaning:
   - page to editor: the JSON text handed to window.__JUCE__.postMessage gets \uXXXX escapes
     (JSON text can hold non-ASCII only inside strings, where the escape means the same);
   - editor to page: the editor sends a native result's non-ASCII strings as EDITOR_TEXT_MARK
     followed by the string's ASCII JSON literal; `fromEditor` restores them. */
const EDITOR_TEXT_MARK = "\u0001jx:";

/** JSON text with every non-ASCII UTF-16 unit written as a \uXXXX escape. */
function asciiJson(text) {
  return text.replace(/[\u0080-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
}

/** Makes every message the page posts to the editor ASCII-only; once per page. */
function installAsciiPostMessage(juce) {
  const post = juce.postMessage;
  if (typeof post !== "function" || post.jxAscii) return;
  const wrapped = function (message) {
    return post.call(this, typeof message === "string" ? asciiJson(message) : message);
  };
  wrapped.jxAscii = true;
  juce.postMessage = wrapped;
}

/** A native result as the editor meant it: marked strings restored, in arrays and objects too. */
function fromEditor(value) {
  if (typeof value === "string") {
    if (!value.startsWith(EDITOR_TEXT_MARK)) return value;
    try {
      const text = JSON.parse(value.slice(EDITOR_TEXT_MARK.length));
      return typeof text === "string" ? text : value;
    } catch (_) {
      return value;
    }
  }
  if (Array.isArray(value)) return value.map(fromEditor);
  if (value && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, fromEditor(item)]));
  }
  return value;
}

/** Builds the bus over the framework's frontend library, or null when the page runs outside
    the plug-in ("browser mode"). `importLib` exists for tests; pages pass nothing. */
async function makeJuceBus(importLib) {
  const juce = window.__JUCE__;
  if (!juce || !juce.backend) return null;
  installAsciiPostMessage(juce);

  let lib;
  try {
    lib = await (importLib ? importLib() : import("./juce/index.js"));
  } catch (err) {
    console.warn("JUCE frontend library unavailable:", err);
    return null;
  }

  const backend = juce.backend;
  const natives = new Map();
  const hasToggles = typeof lib.getToggleState === "function";

  return {
    getSliderState: (id) => lib.getSliderState(id),
    getComboBoxState: (id) => lib.getComboBoxState(id),
    getToggleState: (id) => (hasToggles ? lib.getToggleState(id) : null),
    callNative(name, ...args) {
      try {
        if (!natives.has(name)) natives.set(name, lib.getNativeFunction(name));
        return Promise.resolve(natives.get(name)(...args)).then(fromEditor);
      } catch (err) {
        return Promise.reject(err);
      }
    },
    on: (event, callback) => backend.addEventListener(event, callback),
    emit: (event, payload) => backend.emitEvent(event, payload),
  };
}

/** Calls a native and swallows any failure; the page never depends on a native succeeding. */
function callNativeQuietly(bus, name, ...args) {
  if (!bus) return Promise.resolve(undefined);
  return bus.callNative(name, ...args).catch(() => undefined);
}

/** Plain value to the relay's normalised value: clamp((v - start) / span, 0, 1) ^ skew. */
function sliderNormalised(properties, value) {
  const p = properties || {};
  const start = Number.isFinite(p.start) ? p.start : 0;
  const end = Number.isFinite(p.end) ? p.end : 1;
  const skew = Number.isFinite(p.skew) && p.skew > 0 ? p.skew : 1;
  const span = end - start || 1;
  const t = Math.min(1, Math.max(0, (value - start) / span));
  return Math.pow(t, skew);
}

/** The embedded browser swallows window activation, so every press asks the editor to raise the
    host window; at most once per 400 ms. */
function installRaise(bus, clock) {
  const now = clock || (() => performance.now());
  let last = -Infinity;
  document.addEventListener(
    "pointerdown",
    () => {
      const t = now();
      if (t - last <= 400) return;
      last = t;
      callNativeQuietly(bus, "bringToFront");
    },
    true
  );
}
