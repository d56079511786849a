// A stand-in for an editor's native side, run in the page before anything else: it speaks the
// framework's wire protocol (window.__JUCE__ backend, relay events, native invocations) and keeps
// the plug-in's parameters like the processor would, echoing every accepted change.
// `plugin` is the plug-in's description (tests/describe): its parameters with the relay the editor
// makes for each, its factory presets and the parameters a preset keeps. A relay the page asks
// for that the editor would not have (no such parameter, or one of another kind) is recorded in
// `unknownRelays`; the harness fails the test on it.
/* eslint-disable no-unused-vars */
function installFakeBridge(plugin, opts) {
  const params = Object.fromEntries(plugin.parameters.map((p) => [p.id, p]));
  const presets = plugin.presets.map((p) => p.values);
  const keep = plugin.presetKeepList;
  const relayPrefix = { slider: "__juce__slider", toggle: "__juce__toggle", combo: "__juce__comboBox" };

  const omit = new Set(opts.omitRelays || []);
  const ids = (relay) => plugin.parameters.filter((p) => p.relay === relay && !omit.has(p.id)).map((p) => p.id);
  const stored = (p, v) => (p.relay === "toggle" ? !!v : v);
  const values = {};
  for (const p of plugin.parameters) values[p.id] = stored(p, opts.values && p.id in opts.values ? opts.values[p.id] : p.default);

  const fake = {
    values,
    sent: [],
    rawSent: [],
    calls: [],
    unknownRelays: [],
    abSlots: typeof opts.abSlots === "string" ? opts.abSlots : "",
    uiState: opts.uiState || {
      themes: [],
      themesFolder: "/home/mix/.local/share/Gravelhorn Labs/JXFet/Themes",
      build: "0.6.0 · built 2025-03-01 10:00",
    },
  };
  window.__fake = fake;

  const later = (fn) => setTimeout(fn, opts.echoDelay || 0);

  // With `linuxPipe` the fake answers natives like the editor shell does for the Linux web view:
  // a string that is not plain ASCII goes as "\u0001jx:" + its ASCII JSON literal.
  const mark = "\u0001jx:";
  const asciiLiteral = (text) =>
    JSON.stringify(text).replace(/[\u0080-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
  const forPage = (value) => {
    if (typeof value === "string") return /^[\x00-\x7f]*$/.test(value) && !value.startsWith(mark) ? value : mark + asciiLiteral(value);
    if (Array.isArray(value)) return value.map(forPage);
    if (value && typeof value === "object") return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, forPage(v)]));
    return value;
  };
  const toPage = (eventId, payload) => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));

  const relayId = (id) => relayPrefix[params[id].relay] + id;
  const relayValue = (id) => {
    const p = params[id];
    if (p.relay === "combo") return p.choices.length > 1 ? values[id] / (p.choices.length - 1) : 0;
    return values[id];
  };
  const snap = (p, v) => {
    let x = Math.min(p.end, Math.max(p.start, v));
    if (p.interval > 0) x = p.start + p.interval * Math.round((x - p.start) / p.interval);
    return Math.fround(Math.min(p.end, Math.max(p.start, x)));
  };
  /** A parameter change from anywhere but the page (host automation, presets). */
  fake.setParam = (id, v) => {
    const p = params[id];
    values[id] = p.relay === "slider" ? snap(p, v) : p.relay === "toggle" ? !!v : Math.round(v);
    if (!omit.has(id)) toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
  };
  fake.emit = (eventId, payload) => toPage(eventId, payload);
  fake.writes = (id) => fake.sent.filter((m) => m.eventId === relayId(id) && m.payload.eventType === "valueChanged");
  fake.calls.of = (name) => fake.calls.filter((c) => c.name === name);

  const bankTwins = () =>
    plugin.parameters.filter((p) => params[p.id + "b"] && params[p.id + "b"].name === `${p.name} (B)`).map((p) => [p.id, p.id + "b"]);

  // Every native an editor of the family offers: the shared ones, the rack's moveSlot and the
  // composites' own.
  const natives = {
    bringToFront: () => undefined,
    applyPreset: (index) => {
      if (!(index >= 0 && index < presets.length)) return undefined;
      for (const p of plugin.parameters) if (!keep.includes(p.id)) fake.setParam(p.id, p.default);
      for (const [id, v] of presets[index]) if (params[id]) fake.setParam(id, v);
      return undefined;
    },
    getUiState: () => {
      if (opts.uiStateFails) throw new Error("no state");
      return fake.uiState;
    },
    saveUiSettings: () => undefined,
    getAbSlots: () => fake.abSlots,
    saveAbSlots: (text) => {
      fake.abSlots = text;
      return undefined;
    },
    moveSlot: () => undefined,
    // The strip's and the three-slot compressor's: preset names, and the face size the window keeps.
    getPresetNames: () => plugin.presets.map((p) => p.name),
    faceSize: () => undefined,
    // The EQ editors' banks: bank B's parameters are bank A's IDs plus "b", keyed by bank A's IDs.
    getFilterBank: (isB) => {
      const bank = {};
      for (const [id, twin] of bankTwins()) bank[id] = Number(values[isB ? twin : id]);
      return JSON.stringify(bank);
    },
    setFilterBank: (isB, text) => {
      let object;
      try {
        object = JSON.parse(text);
      } catch (_) {
        return undefined;
      }
      if (!object || typeof object !== "object") return undefined;
      for (const [id, twin] of bankTwins()) if (typeof object[id] === "number") fake.setParam(isB ? twin : id, object[id]);
      return undefined;
    },
  };

  // What the editor's attachment sends when a relay asks for its first update.
  const properties = (p) => {
    if (p.relay === "toggle") return { name: p.name, parameterIndex: p.index };
    if (p.relay === "combo") return { name: p.name, parameterIndex: p.index, choices: p.choices };
    const numSteps = p.interval > 0 ? Math.floor((p.end - p.start) / p.interval) + 1 : 0x7fffffff;
    return { start: p.start, end: p.end, skew: p.skew, name: p.name, label: p.label, numSteps, interval: p.interval, parameterIndex: p.index };
  };

  function handleRelay(id, payload) {
    const p = params[id];
    if (payload.eventType === "requestInitialUpdate") {
      later(() => {
        toPage(relayId(id), { eventType: "propertiesChanged", ...properties(p) });
        toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
      });
      return;
    }
    if (payload.eventType !== "valueChanged") return;
    let next;
    if (p.relay === "slider") next = snap(p, Number(payload.value));
    else if (p.relay === "toggle") next = !!payload.value;
    else next = Math.min(p.choices.length - 1, Math.max(0, Math.round(Number(payload.value) * (p.choices.length - 1))));
    if (next === values[id]) return;
    values[id] = next;
    later(() => toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) }));
  }

  /** The parameter behind a relay event, or null (recorded) when the editor has no such relay. */
  function relayTarget(eventId) {
    const m = /^__juce__(slider|toggle|comboBox)(.*)$/.exec(eventId);
    if (!m) return null;
    const p = params[m[2]];
    if (p && relayPrefix[p.relay] === `__juce__${m[1]}`) return omit.has(p.id) ? null : p.id;
    if (!fake.unknownRelays.includes(eventId)) fake.unknownRelays.push(eventId);
    return null;
  }

  class Backend {
    constructor() {
      this.listeners = new Map();
      this.next = 0;
    }
    addEventListener(eventId, fn) {
      if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
      const id = this.next++;
      this.listeners.get(eventId).set(id, fn);
      return [eventId, id];
    }
    removeEventListener([eventId, id]) {
      if (this.listeners.has(eventId)) this.listeners.get(eventId).delete(id);
    }
    emitEvent(eventId, object) {
      window.__JUCE__.postMessage(JSON.stringify({ eventId, payload: object }));
    }
    emitByBackend(eventId, text) {
      const payload = JSON.parse(text);
      for (const fn of (this.listeners.get(eventId) || new Map()).values()) fn(payload);
    }
  }

  window.__JUCE__ = {
    postMessage(text) {
      fake.rawSent.push(text);
      const { eventId, payload } = JSON.parse(text);
      fake.sent.push({ eventId, payload, at: performance.now() });
      if (eventId === "__juce__invoke") {
        fake.calls.push({ name: payload.name, params: payload.params, at: performance.now() });
        let result;
        try {
          result = natives[payload.name] ? natives[payload.name](...payload.params) : undefined;
        } catch (_) {
          result = null;
        }
        if (opts.linuxPipe) result = forPage(result);
        later(() => toPage("__juce__complete", { promiseId: payload.resultId, result }));
        return;
      }
      const id = relayTarget(eventId);
      if (id) handleRelay(id, payload);
    },
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: Object.keys(natives),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: ids("slider"),
      __juce__toggles: ids("toggle"),
      __juce__comboBoxes: ids("combo"),
    },
    backend: new Backend(),
  };
}
