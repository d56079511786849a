/* Browser mode for the plain pages (no custom element): a stand-in for the editor's relays, made
   from the plug-in's description, so every control works as it does in the plug-in. The stand-in
   echoes each change at once like the editor does, answers getUiState with an empty theme list and
   "browser sim", offers and applies the described factory presets (getPresetNames, applyPreset),
   answers every other native with nothing, and never delivers an event (no meters, no curves). */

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
    const { start, end, skew } = this.properties;
    const t = Math.min(1, Math.max(0, Number(normalised) || 0));
    this.setPlain(start + Math.pow(t, 1 / skew) * (end - start));
  }

  /** A plain value, in range and on the parameter's step. */
  setPlain(v) {
    const { start, end, interval } = this.properties;
    let x = Math.min(end, Math.max(start, Number(v) || 0));
    if (interval > 0) x = Math.min(end, Math.max(start, start + interval * Math.round((x - start) / interval)));
    this.scaledValue = x;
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

  setPlain(index) {
    this.setChoiceIndex(index);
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

  setPlain(v) {
    this.setValue(v > 0.5);
  }
}

const JX_SIM_STATES = { slider: JxSimSliderState, combo: JxSimComboState, toggle: JxSimToggleState };

/**
 * The simulator bus: the shape makeJuceBus gives ({getSliderState, getComboBoxState,
 * getToggleState, callNative, on, emit}) over `description` ({parameters: [{id, relay, start, end,
 * interval, skew, default, choices}], presets: [{name, values: [[id, value]...]}], presetKeepList}).
 * A state asked for a parameter the description lacks, or of another kind, is null: the control
 * stays unbound, as it would without its relay.
 */
function jxSimulatorBus(description, { uiState = { themes: [], build: "browser sim" } } = {}) {
  const parameters = description && Array.isArray(description.parameters) ? description.parameters : [];
  const presets = description && Array.isArray(description.presets) ? description.presets : [];
  const keep = new Set((description && description.presetKeepList) || []);
  const states = new Map();
  for (const p of parameters) if (JX_SIM_STATES[p.relay]) states.set(p.id, { relay: p.relay, state: new JX_SIM_STATES[p.relay](p) });
  const state = (id, relay) => {
    const s = states.get(id);
    return s && s.relay === relay ? s.state : null;
  };

  // Like the editor: everything a preset may move back to its default, then the preset's values.
  const applyPreset = (index) => {
    const preset = presets[Math.trunc(Number(index))];
    if (!preset) return;
    for (const p of parameters) if (!keep.has(p.id) && states.has(p.id)) states.get(p.id).state.setPlain(p.default);
    for (const [id, value] of preset.values || []) if (states.has(id)) states.get(id).state.setPlain(value);
  };
  const natives = {
    getUiState: () => uiState,
    getPresetNames: () => presets.map((p) => p.name),
    applyPreset,
  };

  return {
    simulated: true,
    getSliderState: (id) => state(id, "slider"),
    getComboBoxState: (id) => state(id, "combo"),
    getToggleState: (id) => state(id, "toggle"),
    callNative: (name, ...args) => Promise.resolve(natives[name] ? natives[name](...args) : undefined),
    on: () => undefined,
    emit: () => undefined,
  };
}
