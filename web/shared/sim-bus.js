/* Browser mode for the plain pages (no custom element): a stand-in for the editor's relays, made
   from the plug-in's description, so every control works as it does in the plug-in. The stand-in
   echoes each change at once like the editor does, answers getUiState with an empty theme list and
   "browser sim", every other native with nothing, and never delivers an event (no meters, no
   curves). */

class JxSimListeners {
  constructor() {
    this.listeners = new Map();
    this.next = 0;
  }

  addListener(fn) {
    const id = this.next++;
    this.listeners.set(id, fn);
    return id;
  }

  removeListener(id) {
    this.listeners.delete(id);
  }

  callListeners(payload) {
    for (const fn of this.listeners.values()) fn(payload);
  }
}

/** The part every simulated state shares: its parameter's properties and the two events. */
class JxSimState {
  constructor(properties) {
    this.properties = properties;
    this.valueChangedEvent = new JxSimListeners();
    this.propertiesChangedEvent = new JxSimListeners();
  }

  changed() {
    this.valueChangedEvent.callListeners();
  }
}

/** A slider relay over the parameter's plain range, skew and step, starting at its default. */
class JxSimSliderState extends JxSimState {
  constructor(p) {
    const interval = p.interval > 0 ? p.interval : 0;
    const numSteps = interval > 0 ? Math.floor((p.end - p.start) / interval) + 1 : 100;
    super({ start: p.start, end: p.end, skew: p.skew > 0 ? p.skew : 1, name: p.name, label: p.label || "", numSteps, interval });
    this.scaledValue = p.default;
  }

  getScaledValue() {
    return this.scaledValue;
  }

  getNormalisedValue() {
    return sliderNormalised(this.properties, this.scaledValue);
  }

  setNormalisedValue(normalised) {
    const { start, end, skew, interval } = this.properties;
    const t = Math.min(1, Math.max(0, Number(normalised) || 0));
    let v = start + Math.pow(t, 1 / skew) * (end - start);
    if (interval > 0) v = Math.min(end, Math.max(start, start + interval * Math.round((v - start) / interval)));
    this.scaledValue = v;
    this.changed();
  }

  sliderDragStarted() {}

  sliderDragEnded() {}
}

/** A combo-box relay: the value is the choice index over (choices - 1), as the editor sends it. */
class JxSimComboState extends JxSimState {
  constructor(p) {
    super({ name: p.name, choices: [...(p.choices || [])] });
    this.value = this.normalisedIndex(p.default);
  }

  normalisedIndex(index) {
    const n = this.properties.choices.length;
    return n > 1 ? Math.min(n - 1, Math.max(0, Math.round(index))) / (n - 1) : 0;
  }

  getChoiceIndex() {
    return Math.round(this.value * Math.max(0, this.properties.choices.length - 1));
  }

  setChoiceIndex(index) {
    this.value = this.normalisedIndex(index);
    this.changed();
  }
}

/** A toggle relay. */
class JxSimToggleState extends JxSimState {
  constructor(p) {
    super({ name: p.name });
    this.value = p.default > 0.5;
  }

  getValue() {
    return this.value;
  }

  setValue(v) {
    this.value = !!v;
    this.changed();
  }
}

/**
 * The simulator bus: the shape makeJuceBus gives ({getSliderState, getComboBoxState,
 * getToggleState, callNative, on, emit}) over `description` ({parameters: [{id, relay, start, end,
 * interval, skew, default, choices}]}). A state asked for a parameter the description lacks, or of
 * another kind, is null: the control stays unbound, as it would without its relay.
 */
function jxSimulatorBus(description, { uiState = { themes: [], build: "browser sim" } } = {}) {
  const byId = new Map((description && Array.isArray(description.parameters) ? description.parameters : []).map((p) => [p.id, p]));
  const made = new Map();
  const state = (id, relay, Kind) => {
    const p = byId.get(id);
    if (!p || p.relay !== relay) return null;
    if (!made.has(id)) made.set(id, new Kind(p));
    return made.get(id);
  };
  return {
    simulated: true,
    getSliderState: (id) => state(id, "slider", JxSimSliderState),
    getComboBoxState: (id) => state(id, "combo", JxSimComboState),
    getToggleState: (id) => state(id, "toggle", JxSimToggleState),
    callNative: (name) => Promise.resolve(name === "getUiState" ? uiState : undefined),
    on: () => undefined,
    emit: () => undefined,
  };
}
