// A stand-in for the editor's native side, run in the page before anything else: it speaks the
// framework's wire protocol (window.__JUCE__ backend, relay events, native invocations) and
// keeps the FET parameters like the processor would, echoing every accepted change.
/* eslint-disable no-unused-vars */
function installFakeBridge(opts) {
  const skewFor = (start, end, centre) => Math.fround(Math.log(0.5) / Math.log((centre - start) / (end - start)));
  const slider = (start, end, interval, def, centre) => ({
    kind: "slider", start, end, interval, def, skew: centre === undefined ? 1 : skewFor(start, end, centre),
  });
  const combo = (choices, def = 0) => ({ kind: "combo", choices, def });
  const toggle = (def) => ({ kind: "toggle", def });
  const params = {
    input: slider(-24, 24, 0.1, 0), output: slider(-24, 24, 0.1, 0),
    model: combo(["FET 76", "Crush 760", "Germanium", "Precision"]), rev: combo(["Black (LN)", "Blue"]),
    stage: combo(["Class A", "Push-Pull", "Triode"]),
    r4: toggle(true), r8: toggle(false), r12: toggle(false), r20: toggle(false),
    ratio: slider(1, 20, 0.1, 4, 5), thresh: slider(-60, 0, 0.1, -24), attack: slider(0.02, 30, 0, 0.2, 1),
    atkoff: toggle(false), release: slider(25, 3200, 0, 300, 300), autorel: toggle(false),
    bias: slider(-1, 1, 0.01, 0), knee: slider(1, 6, 1, 3), dirty: toggle(false), limiter: toggle(false),
    gateon: toggle(false), gatemode: combo(["Expander 1:2", "Gate 1:20"]), gatethresh: slider(-80, -20, 0.5, -50),
    gaterel: slider(25, 5000, 0, 25, 500), schpf: slider(0, 300, 1, 0), scemph: toggle(false), sclisten: toggle(false),
    link: slider(0, 100, 1, 100), delta: toggle(false), mix: slider(0, 100, 0.1, 100), drive: slider(0.5, 2, 0, 1, 1),
    coloron: toggle(true), cal: slider(1, 3, 0, 1, 1.732), autogain: combo(["Off", "Drive Comp", "Match Bypass"]),
    power: toggle(true), unit: slider(1, 8, 1, 1), pair: slider(0, 1, 0, 0), draw: slider(0.5, 2, 0, 1, 1),
    chassis: slider(1, 4, 1, 1),
  };
  const presets = [
    [],
    [["input", 4], ["attack", 0.5], ["release", 400]],
    [["r8", 1], ["r12", 1], ["r20", 1], ["input", 6], ["release", 150], ["mix", 65]],
    [["model", 1], ["ratio", 10], ["thresh", -14], ["attack", 0.25], ["release", 100], ["gateon", 1], ["gatethresh", -36], ["limiter", 1]],
    [["model", 2], ["dirty", 1], ["knee", 3], ["ratio", 3], ["thresh", -20], ["schpf", 60]],
    [["rev", 1], ["r8", 1], ["r4", 0], ["bias", 0.4], ["input", 6]],
    [["model", 3], ["ratio", 2], ["thresh", -18], ["knee", 5], ["attack", 10], ["release", 300]],
    [["bias", 1], ["input", 8]],
    [["stage", 2], ["drive", 2], ["input", 6]],
  ];
  const keep = ["chassis", "cal", "power", "autogain"];

  const omit = new Set(opts.omitRelays || []);
  const ids = (kind) => Object.keys(params).filter((id) => params[id].kind === kind && !omit.has(id));
  const values = {};
  for (const [id, p] of Object.entries(params)) {
    values[id] = p.kind === "combo" ? p.def : p.def;
    if (opts.values && id in opts.values) values[id] = opts.values[id];
  }

  const fake = {
    values,
    sent: [],
    rawSent: [],
    calls: [],
    abSlots: typeof opts.abSlots === "string" ? opts.abSlots : "",
    uiState: opts.uiState || {
      themes: [],
      themesFolder: "/home/mix/.local/share/Gravelhorn Labs/JXFet/Themes",
      build: "0.6.0 · built 2025-03-01 10:00",
    },
    listeners: new Map(),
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

  const relayId = (id) => {
    const p = params[id];
    return (p.kind === "slider" ? "__juce__slider" : p.kind === "toggle" ? "__juce__toggle" : "__juce__comboBox") + id;
  };
  const relayValue = (id) => {
    const p = params[id];
    if (p.kind === "combo") return p.choices.length > 1 ? values[id] / (p.choices.length - 1) : 0;
    if (p.kind === "toggle") return !!values[id];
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
    values[id] = p.kind === "slider" ? snap(p, v) : p.kind === "toggle" ? !!v : Math.round(v);
    if (!omit.has(id)) toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
  };
  fake.emit = (eventId, payload) => toPage(eventId, payload);
  fake.writes = (id) => fake.sent.filter((m) => m.eventId === relayId(id) && m.payload.eventType === "valueChanged");
  fake.calls.of = (name) => fake.calls.filter((c) => c.name === name);

  const natives = {
    bringToFront: () => undefined,
    applyPreset: (index) => {
      if (!(index >= 0 && index < presets.length)) return undefined;
      for (const [id, p] of Object.entries(params)) if (!keep.includes(id)) fake.setParam(id, p.def === true ? 1 : p.def === false ? 0 : p.def);
      for (const [id, v] of presets[index]) fake.setParam(id, v);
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
  };

  function handleRelay(id, payload) {
    const p = params[id];
    if (payload.eventType === "requestInitialUpdate") {
      later(() => {
        const props =
          p.kind === "slider"
            ? { start: p.start, end: p.end, skew: p.skew, name: id, label: "", numSteps: 100, interval: p.interval, parameterIndex: 0 }
            : p.kind === "combo"
            ? { name: id, parameterIndex: 0, choices: p.choices }
            : { name: id, parameterIndex: 0 };
        toPage(relayId(id), { eventType: "propertiesChanged", ...props });
        toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
      });
      return;
    }
    if (payload.eventType !== "valueChanged") return;
    let next;
    if (p.kind === "slider") next = snap(p, Number(payload.value));
    else if (p.kind === "toggle") next = !!payload.value;
    else next = Math.min(p.choices.length - 1, Math.max(0, Math.round(Number(payload.value) * (p.choices.length - 1))));
    if (next === values[id]) return;
    values[id] = next;
    later(() => toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) }));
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
      const m = /^__juce__(slider|toggle|comboBox)(.*)$/.exec(eventId);
      if (m && params[m[2]] && !omit.has(m[2])) handleRelay(m[2], payload);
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
