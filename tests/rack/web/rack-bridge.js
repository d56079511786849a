// A stand-in for the rack editor's native side, run in the page before anything else: the
// framework's wire protocol (window.__JUCE__ backend, relay events, native invocations) over the
// seven rack parameters, echoing every accepted change like the processor would.
/* eslint-disable no-unused-vars */
function installRackBridge(opts) {
  const skewFor = (start, end, centre) => Math.fround(Math.log(0.5) / Math.log((centre - start) / (end - start)));
  const slider = (start, end, interval, def, centre) => ({
    kind: "slider", start, end, interval, def, skew: centre === undefined ? 1 : skewFor(start, end, centre),
  });
  const combo = (choices, def = 0) => ({ kind: "combo", choices, def });
  const params = {
    crosstalk: slider(0, 1, 0.001, 0.5), character: combo(["Console", "Broadcast"]), chassis: slider(1, 4, 1, 1),
    sag: slider(0.5, 8, 0, 1, 2), ripple: slider(0, 8, 0, 1, 1), mains: combo(["60 Hz", "50 Hz"]),
    busbar: slider(0, 8, 0, 1, 1),
  };
  const values = {};
  for (const [id, p] of Object.entries(params)) values[id] = opts.values && id in opts.values ? opts.values[id] : p.def;

  const fake = { values, sent: [], calls: [] };
  window.__fake = fake;
  const toPage = (eventId, payload) => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
  const relayId = (id) => (params[id].kind === "slider" ? "__juce__slider" : "__juce__comboBox") + id;
  const relayValue = (id) => {
    const p = params[id];
    return p.kind === "combo" ? values[id] / (p.choices.length - 1) : values[id];
  };
  const snap = (p, v) => {
    let x = Math.min(p.end, Math.max(p.start, v));
    if (p.interval > 0) x = p.start + p.interval * Math.round((x - p.start) / p.interval);
    return Math.fround(x);
  };
  fake.setParam = (id, v) => {
    values[id] = params[id].kind === "slider" ? snap(params[id], v) : Math.round(v);
    toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
  };
  fake.emit = (eventId, payload) => toPage(eventId, payload);
  fake.writes = (id) => fake.sent.filter((m) => m.eventId === relayId(id) && m.payload.eventType === "valueChanged");
  fake.callsOf = (name) => fake.calls.filter((c) => c.name === name).map((c) => c.params);

  const natives = {
    bringToFront: () => null,
    moveSlot: () => null,
    getUiState: () => opts.uiState || { build: "0.6.0 · built 2025-03-01 10:00" },
  };

  function handleRelay(id, payload) {
    const p = params[id];
    if (payload.eventType === "requestInitialUpdate") {
      setTimeout(() => {
        const props = p.kind === "slider"
          ? { start: p.start, end: p.end, skew: p.skew, name: id, label: "", numSteps: 100, interval: p.interval, parameterIndex: 0 }
          : { name: id, parameterIndex: 0, choices: p.choices };
        toPage(relayId(id), { eventType: "propertiesChanged", ...props });
        toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) });
      }, 0);
      return;
    }
    if (payload.eventType !== "valueChanged") return;
    const next = p.kind === "slider"
      ? snap(p, Number(payload.value))
      : Math.min(p.choices.length - 1, Math.max(0, Math.round(Number(payload.value) * (p.choices.length - 1))));
    if (next === values[id]) return;
    values[id] = next;
    setTimeout(() => toPage(relayId(id), { eventType: "valueChanged", value: relayValue(id) }), 0);
  }

  class Backend {
    constructor() { this.listeners = new Map(); this.next = 0; }
    addEventListener(eventId, fn) {
      if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
      const id = this.next++;
      this.listeners.get(eventId).set(id, fn);
      return [eventId, id];
    }
    removeEventListener([eventId, id]) { this.listeners.get(eventId)?.delete(id); }
    emitEvent(eventId, object) { window.__JUCE__.postMessage(JSON.stringify({ eventId, payload: object })); }
    emitByBackend(eventId, text) {
      const payload = JSON.parse(text);
      for (const fn of (this.listeners.get(eventId) || new Map()).values()) fn(payload);
    }
  }

  window.__JUCE__ = {
    postMessage(text) {
      const { eventId, payload } = JSON.parse(text);
      fake.sent.push({ eventId, payload });
      if (eventId === "__juce__invoke") {
        fake.calls.push({ name: payload.name, params: payload.params, at: performance.now() });
        const result = natives[payload.name] ? natives[payload.name](...payload.params) : null;
        setTimeout(() => toPage("__juce__complete", { promiseId: payload.resultId, result }), 0);
        return;
      }
      const m = /^__juce__(slider|comboBox)(.*)$/.exec(eventId);
      if (m && params[m[2]]) handleRelay(m[2], payload);
    },
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: Object.keys(natives),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: Object.keys(params).filter((id) => params[id].kind === "slider"),
      __juce__toggles: [],
      __juce__comboBoxes: Object.keys(params).filter((id) => params[id].kind === "combo"),
    },
    backend: new Backend(),
  };
}
