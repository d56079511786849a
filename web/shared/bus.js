/* JX page bus: the one door between a faceplate page and its editor.
   Classic script; the build concatenates the shared files in front of each page's module script. */

/** Builds the bus over the framework's frontend library, or null when the page runs outside
    the plug-in ("browser mode"). `importLib` exists for tests; pages pass nothing. */
async function makeJuceBus(importLib) {
  const juce = window.__JUCE__;
  if (!juce || !juce.backend) return null;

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
        return Promise.resolve(natives.get(name)(...args));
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
