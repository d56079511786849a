/* The strip page's controls on the shared toolkit: its knob (longer drag, Shift for fine, snap
   tables of the stepped EQ models), its drop-downs, its read-out formats and the preamp's DRIVE
   landing values. */

const STRIP_KNOB_TRAVEL_PX = 220;
const STRIP_FINE_DRAG = 0.2;

/** `v` with `decimals` decimals and its sign, "+" from zero up. */
function stripSigned(v, decimals) {
  const text = jxFixedText(v, decimals);
  return Number(text) < 0 ? text : `+${text}`;
}

/** Hz: whole below 1 kHz, "k" with one decimal below 10 kHz, whole "k" above. */
function stripHzText(v) {
  if (v < 1000) return String(Math.round(v));
  if (v < 10000) return `${(v / 1000).toFixed(1)}k`;
  return `${Math.round(v / 1000)}k`;
}

/** A time in ms: "s" with one decimal from 1 s, whole "µs" below 1 ms, else whole "ms". */
function stripTimeText(ms) {
  if (ms >= 1000) return `${(ms / 1000).toFixed(1)}s`;
  if (ms < 1) return `${Math.round(ms * 1000)}µs`;
  return `${Math.round(ms)}ms`;
}

/** Read-out formats by the name a knob's markup gives (data-fmt). */
const STRIP_FORMATS = {
  db: (v) => stripSigned(v, 1),
  idb: (v) => stripSigned(v, 0),
  pct: (v) => `${Math.round(v)}%`,
  unitpct: (v) => `${Math.round(v * 100)}%`,
  times: (v) => `×${v.toFixed(2)}`,
  num: (v) => `#${Math.round(v)}`,
  int: (v) => String(Math.round(v)),
  one: (v) => jxFixedText(v, 1),
  two: (v) => jxFixedText(v, 2),
  hz: stripHzText,
  time: stripTimeText,
  ratio: (v) => `${v.toFixed(1)}:1`,
  shape: (v) => (v < 0.33 ? "SOFT" : v > 0.66 ? "HARD" : "KNEE"),
};

/**
 * Where the preamp's gain lands in each law (`premodel`), so DRIVE reads what the engine runs:
 * the 73 in 5 dB steps from its floor, the 76 in 6 dB steps between 10 and 76, the 12 and the
 * porta within their ranges, the precision law as set. `mic` is the MIC source.
 */
function stripPreLanding(law, gain, mic) {
  if (law === 1) {
    const lo = mic ? 20 : -10;
    return Math.max(lo, lo + 5 * Math.round((gain - lo) / 5));
  }
  if (law === 3) return Math.min(76, Math.max(10, 10 + 6 * Math.round((gain - 10) / 6)));
  if (law === 2) return mic ? clampValue(gain, 34, 69) : clampValue(gain, 14, 45);
  if (law === 4) return clampValue(gain, 0, 50);
  return gain;
}

/**
 * The strip's knob: 220 px of drag for the whole travel (a fifth with Shift), on double-click the
 * knob's own travel position (`home`) or else the default from the plug-in's description, and, while the host gives the knob a snap table
 * (`host.snapTable(param)`), a read-out on the nearest table value, a release that writes it and
 * a wheel that steps along the table. Every change that is not a drag is one host gesture.
 */
class StripKnob extends JxGestureKnob {
  constructor(def, host) {
    super({ taper: "relay", travel: STRIP_KNOB_TRAVEL_PX, fineDrag: STRIP_FINE_DRAG, ...def }, host);
  }

  table() {
    return this.host.snapTable(this.def.param);
  }

  /** The value the read-out shows: on the table while one applies. */
  landed() {
    const table = this.table();
    return table ? vzNearest(table, this.value) : this.value;
  }

  format() {
    this.readout.textContent = this.def.fmt(this.landed());
  }

  /** A release on a table writes the table value inside the drag's own gesture. */
  dragEnded() {
    if (this.table()) JxKnob.prototype.set.call(this, this.landed());
    this.endGesture();
  }

  reset() {
    const table = this.table();
    const target = this.def.home === undefined ? this.def.def : this.valueAt(this.def.home);
    this.set(table ? vzNearest(table, target) : target);
  }

  wheel(e) {
    const table = this.table();
    if (!table) return super.wheel(e);
    e.preventDefault();
    this.set(vzNextStep(table, this.value, e.deltaY < 0 ? 1 : -1));
  }
}

/** A drop-down on a combo relay, one entry per choice of the parameter as described. */
class StripSelect {
  constructor(param, select) {
    this.param = param;
    this.el = select;
    this.state = null;
    this.listeners = [];
    const choices = jxParam(param).choices || [];
    this.count = choices.length;
    choices.forEach((label, i) => {
      const o = document.createElement("option");
      o.value = String(i);
      o.textContent = label;
      select.append(o);
    });
    this.show(jxDefault(param));
    select.addEventListener("change", () => {
      const i = Number(select.value);
      this.show(i);
      if (this.state) this.state.setChoiceIndex(i);
    });
  }

  bind(bus) {
    const state = bus ? bus.getComboBoxState(this.param) : null;
    if (!state) return;
    this.state = state;
    const n = Math.max(0, this.count - 1);
    const index = () => clampValue(Math.round((Number(state.value) || 0) * n), 0, n);
    state.valueChangedEvent.addListener(() => this.show(index()));
    this.show(index());
  }

  show(i) {
    this.index = i;
    this.el.value = String(i);
    for (const fn of this.listeners) fn(i);
  }

  onChange(fn) {
    this.listeners.push(fn);
  }
}
