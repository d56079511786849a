/* Control toolkit: knobs, toggles, segmented switches and integer controls bound to relays. */

const KNOB_TRAVEL_PX = 160;
const KNOB_ARC_START = 0.75 * Math.PI;
const KNOB_ARC_END = 2.25 * Math.PI;

/** Proportions of a knob face, in CSS pixels; a knob def may bring its own `look`. A pair holds
    the value for small knobs, then for knobs larger than `bigAbove`. */
const JX_KNOB_LOOK = {
  bigAbove: 60,
  inset: [3, 4],        // canvas edge to the ring's centre line
  ring: [2.5, 3.5],     // ring width
  cap: [5.5, 6.5],      // ring's centre line to the cap's edge
  pointer: [2, 2.5],    // pointer width
  pointerFrom: 0.35,    // pointer span, in cap radii from the centre
  pointerTo: 0.92,
  ticks: true,          // end ticks (and a bipolar knob's zero) outside the ring
};

/** Adds `fn` to one event of a relay state and remembers it, so that `unbind()` lets the state go:
    a control that is rebuilt with its view must not go on hearing its relay. */
function jxListen(control, event, fn) {
  const id = event.addListener(fn);
  (control.listening || (control.listening = [])).push(() => event.removeListener(id));
}

/** Removes every listener `jxListen` added for the control; it stops following its relay. */
function jxUnbind(control) {
  for (const remove of (control.listening || []).splice(0)) remove();
  control.state = null;
}

function clampValue(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

/** Knob position 0..1 for a plain value. */
function knobPosition(def, v) {
  if (def.taper === "log") return clampValue(Math.log(v / def.min) / Math.log(def.max / def.min), 0, 1);
  return clampValue((v - def.min) / (def.max - def.min), 0, 1);
}

function knobValueAt(def, t) {
  const u = clampValue(t, 0, 1);
  if (def.taper === "log") return def.min * Math.pow(def.max / def.min, u);
  return def.min + u * (def.max - def.min);
}

/** Colours the canvases use, re-read on every theme change. */
function readCanvasColours(host) {
  const cs = getComputedStyle(host.inner || host);
  const get = (name, fallback) => (cs.getPropertyValue(name) || "").trim() || fallback;
  return {
    track: get("--knob-track", "#2A2C31"),
    accent: get("--accent", "#46688E"),
    accentHi: get("--accent-hi", "#5F87AE"),
    capA: get("--cap-a", "#2E3036"),
    capB: get("--cap-b", "#191A1E"),
    pointer: get("--pointer", "#E8E6E1"),
    ink: get("--ink", "#E8E6E1"),
    inkDim: get("--ink-dim", "#8B8D93"),
    line: get("--display-line", "#1B1D21"),
    displayDim: get("--display-ink-dim", "#8B8D93"),
    displayFaint: get("--display-ink-faint", "#55575D"),
    well: get("--well", "#101114"),
  };
}

/**
 * One knob. `def`: {param, label, min, max, def, home, size, taper, bipolar, fmt, help, micro,
 * travel, fineDrag, look, wheel}. `home`: the travel position (0..1) a double-click restores
 * instead of the default. `taper` is "lin", "log" or "relay": the knob's travel follows the bound
 * relay's range and skew, as the parameter's own normalised value does. `travel`: pixels of drag
 * for the whole sweep; `fineDrag`: the share of it a drag moves with Shift held. `host` supplies
 * bus, viewScale, colours and `onKnobValue(param, v)` for dependent displays.
 */
/** A knob definition with its range and default: those it does not give come from the plug-in's
    description of `def.param`. */
function jxKnobRange(def) {
  if (def.min !== undefined && def.max !== undefined && def.def !== undefined) return def;
  const p = jxParam(def.param);
  return { min: p.start, max: p.end, def: p.default, ...def };
}

class JxKnob {
  constructor(def, host) {
    def = jxKnobRange(def);
    this.def = def;
    this.host = host;
    this.value = def.def;
    this.state = null;
    this.drag = null;

    const el = document.createElement("div");
    el.className = "knob";
    el.dataset.param = def.param;
    el.title = def.help || "";
    const face = document.createElement("div");
    face.className = "knob-face";
    face.style.width = face.style.height = `${def.size}px`;
    face.tabIndex = 0;
    face.setAttribute("role", "slider");
    face.setAttribute("aria-label", def.label);
    const canvas = document.createElement("canvas");
    canvas.style.width = canvas.style.height = `${def.size}px`;
    face.append(canvas);
    const label = document.createElement("div");
    label.className = "knob-label";
    label.textContent = def.label;
    const readout = document.createElement("div");
    readout.className = "knob-readout readout";
    el.append(face, label, readout);
    this.el = el;
    this.face = face;
    this.canvas = canvas;
    this.readout = readout;
    this.bindGestures();
  }

  /** Binds to the slider relay; an unbound knob starts at its default. */
  bind(bus) {
    const state = bus ? bus.getSliderState(this.def.param) : null;
    if (!state) {
      this.show(this.def.def);
      return;
    }
    this.state = state;
    jxListen(this, state.valueChangedEvent, () => this.show(state.getScaledValue()));
    if (this.def.taper === "relay") jxListen(this, state.propertiesChangedEvent, () => this.draw());
    this.show(state.getScaledValue());
  }

  unbind() {
    jxUnbind(this);
  }

  /** Knob position 0..1 for a plain value. */
  position(v) {
    return this.def.taper === "relay" ? sliderNormalised(this.relayRange(), v) : knobPosition(this.def, v);
  }

  /** The plain value at knob position t. */
  valueAt(t) {
    if (this.def.taper !== "relay") return knobValueAt(this.def, t);
    const r = this.relayRange();
    return r.start + Math.pow(clampValue(t, 0, 1), 1 / r.skew) * (r.end - r.start);
  }

  /** The bound relay's range and skew; the def's range, unskewed, while unbound. */
  relayRange() {
    const p = (this.state && this.state.properties) || {};
    return {
      start: Number.isFinite(p.start) ? p.start : this.def.min,
      end: Number.isFinite(p.end) ? p.end : this.def.max,
      skew: Number.isFinite(p.skew) && p.skew > 0 ? p.skew : 1,
    };
  }

  /** Mirror, readout, redraw; never sends (relay echoes come through here). */
  show(v) {
    const value = clampValue(Number.isFinite(v) ? v : this.def.def, this.def.min, this.def.max);
    this.value = value;
    this.face.setAttribute("aria-valuenow", String(value));
    if (this.host.onKnobValue) this.host.onKnobValue(this.def.param, value);
    this.format();
    this.draw();
  }

  format() {
    this.readout.textContent = this.def.fmt ? this.def.fmt(this.value) : String(this.value);
  }

  /** A user change: show it, then send it through the relay. */
  set(v) {
    this.show(v);
    if (this.state) this.state.setNormalisedValue(sliderNormalised(this.state.properties, this.value));
  }

  bindGestures() {
    const def = this.def;
    const face = this.face;
    const travel = def.travel || KNOB_TRAVEL_PX;
    face.addEventListener("pointerdown", (e) => {
      if (e.button !== 0 || e.target.closest(".micro")) return;
      this.drag = { y: e.clientY, t: this.position(this.value) };
      this.beginGesture();
      try {
        face.setPointerCapture(e.pointerId);
      } catch (_) {
        /* capture is a nicety */
      }
      e.preventDefault();
    });
    // Each move adds its own travel, so a knob with `fineDrag` slows down (Shift held) from where
    // it is rather than jumping.
    face.addEventListener("pointermove", (e) => {
      if (!this.drag) return;
      const dy = (this.drag.y - e.clientY) / (this.host.viewScale || 1);
      const fine = e.shiftKey && def.fineDrag ? def.fineDrag : 1;
      this.drag.y = e.clientY;
      this.drag.t += (dy / travel) * fine;
      this.set(this.valueAt(this.drag.t));
    });
    const end = () => {
      if (!this.drag) return;
      this.drag = null;
      this.dragEnded();
    };
    face.addEventListener("pointerup", end);
    face.addEventListener("pointercancel", end);
    face.addEventListener("dblclick", (e) => {
      if (e.target.closest(".micro")) return;
      this.reset();
    });
    // A page may leave the wheel to scrolling (`wheel: false`).
    if (def.wheel !== false) face.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
    face.addEventListener("keydown", (e) => {
      const up = e.key === "ArrowUp" || e.key === "ArrowRight";
      const down = e.key === "ArrowDown" || e.key === "ArrowLeft";
      if (!up && !down) return;
      e.preventDefault();
      this.keyStep(up, e.shiftKey);
    });
  }

  beginGesture() {
    if (this.state) this.state.sliderDragStarted();
  }

  endGesture() {
    if (this.state) this.state.sliderDragEnded();
  }

  /** The pointer let go of the knob: the drag's gesture ends. */
  dragEnded() {
    this.endGesture();
  }

  /** Double-click: back to the default, or to travel position `home` when the knob has one. */
  reset() {
    this.set(this.def.home === undefined ? this.def.def : this.valueAt(this.def.home));
  }

  /** The wheel: a 60th of the travel a notch. */
  wheel(e) {
    e.preventDefault();
    const step = e.deltaY < 0 ? 1 : -1;
    this.set(this.valueAt(this.position(this.value) + step / 60));
  }

  /** An arrow key: 6 % on log knobs, else a 40th (`fine`: a 200th) of the travel. */
  keyStep(up, fine) {
    if (this.def.taper === "log") this.set(up ? this.value * 1.06 : this.value / 1.06);
    else {
      const step = 1 / (fine ? 200 : 40);
      this.set(this.valueAt(this.position(this.value) + (up ? step : -step)));
    }
  }

  /** Adds a micro-toggle riding on the knob; pressing it never starts a drag. */
  addMicro(button) {
    button.classList.add("micro");
    this.face.append(button);
  }

  draw() {
    const c = canvasContext(this.canvas, this.host);
    if (!c) return;
    const { ctx, w } = c;
    const colours = this.host.colours || readCanvasColours(this.host);
    const def = this.def;
    const look = { ...JX_KNOB_LOOK, ...def.look };
    const big = def.size > look.bigAbove;
    const pick = (v) => (Array.isArray(v) ? v[big ? 1 : 0] : v);
    const cx = w / 2;
    const cy = w / 2;
    const r = w / 2 - pick(look.inset);
    const lineW = pick(look.ring);
    const angle = (t) => KNOB_ARC_START + t * (KNOB_ARC_END - KNOB_ARC_START);
    const t = this.position(this.value);
    const zeroT = def.bipolar ? this.position(0) : 0;

    ctx.lineCap = "round";
    ctx.lineWidth = lineW;
    ctx.strokeStyle = colours.track;
    ctx.beginPath();
    ctx.arc(cx, cy, r, KNOB_ARC_START, KNOB_ARC_END);
    ctx.stroke();

    ctx.strokeStyle = colours.accentHi;
    ctx.beginPath();
    ctx.arc(cx, cy, r, angle(Math.min(zeroT, t)), angle(Math.max(zeroT, t)));
    ctx.stroke();

    if (look.ticks) {
      ctx.lineWidth = 1;
      ctx.strokeStyle = colours.inkDim;
      const ticks = def.bipolar ? [0, zeroT, 1] : [0, 1];
      for (const tick of ticks) {
        const a = angle(tick);
        const inner = def.bipolar && tick === zeroT ? r - lineW : r + 1.5;
        ctx.beginPath();
        ctx.moveTo(cx + Math.cos(a) * inner, cy + Math.sin(a) * inner);
        ctx.lineTo(cx + Math.cos(a) * (r + 3), cy + Math.sin(a) * (r + 3));
        ctx.stroke();
      }
    }

    const capR = r - pick(look.cap);
    const grad = ctx.createLinearGradient(0, cy - capR, 0, cy + capR);
    grad.addColorStop(0, colours.capA);
    grad.addColorStop(1, colours.capB);
    ctx.fillStyle = grad;
    ctx.beginPath();
    ctx.arc(cx, cy, capR, 0, 2 * Math.PI);
    ctx.fill();

    const a = angle(t);
    const from = pick(look.pointerFrom) * capR;
    const to = pick(look.pointerTo) * capR;
    ctx.strokeStyle = colours.pointer;
    ctx.lineWidth = pick(look.pointer);
    ctx.beginPath();
    ctx.moveTo(cx + Math.cos(a) * from, cy + Math.sin(a) * from);
    ctx.lineTo(cx + Math.cos(a) * to, cy + Math.sin(a) * to);
    ctx.stroke();
  }
}

/**
 * A toggle parameter with any number of views (buttons). With a relay the views follow the
 * echo; a press sends the inverse of the relay's value. Unbound: flips locally.
 */
class JxToggle {
  constructor(param, initial, host) {
    this.param = param;
    this.value = !!initial;
    this.state = null;
    this.host = host;
    this.views = [];
    this.listeners = [];
  }

  bind(bus) {
    const state = bus ? bus.getToggleState(this.param) : null;
    if (!state) return;
    this.state = state;
    jxListen(this, state.valueChangedEvent, () => this.show(!!state.getValue()));
    this.show(!!state.getValue());
  }

  unbind() {
    jxUnbind(this);
  }

  /** A button that lights when the value equals `onWhen` and, pressed, calls `press`. */
  addView(button, onWhen = true, press = null) {
    this.views.push({ button, onWhen });
    button.addEventListener("click", () => (press ? press() : this.flip()));
    this.paint();
    return button;
  }

  onChange(fn) {
    this.listeners.push(fn);
  }

  flip() {
    this.send(!(this.state ? !!this.state.getValue() : this.value));
  }

  send(v) {
    if (this.state) this.state.setValue(!!v);
    else this.show(!!v);
  }

  show(v) {
    this.value = !!v;
    this.paint();
    for (const fn of this.listeners) fn(this.value);
  }

  paint() {
    for (const { button, onWhen } of this.views) {
      const lit = this.value === onWhen;
      button.classList.toggle("on", lit);
      button.setAttribute("aria-pressed", String(lit));
    }
  }
}

/** A row of buttons for one choice; `onPick(i)` runs on a click. */
/** How buttons show hover and "on", how a segment's buttons join into one bar, and the mark of a
    filled compare slot: the same on every faceplate, whatever its own button sizes. */
const JX_SEGMENT_CSS = `button:hover { color: var(--text); }
button.on { background: var(--accent-fill); border-color: var(--accent-hi); color: var(--on-accent); }
.seg { display: inline-flex; }
.seg > button { border-radius: 0; margin-left: -1px; }
.seg > button:first-child { border-radius: 3px 0 0 3px; margin-left: 0; }
.seg > button:last-child { border-radius: 0 3px 3px 0; }
.abc .ab-slot.filled::after { content: "•"; margin-left: 2px; color: var(--accent-text); }
.abc .ab-slot.on.filled::after { color: var(--on-accent); }`;

/** A knob's face, focus ring and readout, the same on every faceplate whatever the knob sizes. */
const JX_KNOB_CSS = `.knob-face { position: relative; cursor: ns-resize; outline: none; border-radius: 50%; touch-action: none; }
.knob-face:focus-visible { box-shadow: 0 0 0 1px var(--accent-hi); }
.knob-readout { font-size: 10px; color: var(--text); height: 12px; white-space: nowrap; }`;

function makeSegment(labels, onPick, className = "seg") {
  const el = document.createElement("div");
  el.className = className;
  const buttons = labels.map((label, i) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.dataset.index = String(i);
    b.addEventListener("click", () => onPick(i));
    el.append(b);
    return b;
  });
  const light = (index) => buttons.forEach((b, i) => b.classList.toggle("on", i === index));
  return { el, buttons, light };
}

/** A segmented switch on a combo-box relay: button i is choice index i. */
class JxChoice {
  constructor(param, labels, initial, host) {
    this.param = param;
    this.count = labels.length;
    this.index = initial;
    this.state = null;
    this.listeners = [];
    this.segment = makeSegment(labels, (i) => this.choose(i));
    this.segment.light(initial);
  }

  get el() {
    return this.segment.el;
  }

  bind(bus) {
    const state = bus ? bus.getComboBoxState(this.param) : null;
    if (!state) return;
    this.state = state;
    jxListen(this, state.valueChangedEvent, () => this.show(this.indexFromValue(state.value)));
    this.show(this.indexFromValue(state.value));
  }

  unbind() {
    jxUnbind(this);
  }

  indexFromValue(value) {
    const n = this.count - 1;
    return clampValue(Math.round((Number(value) || 0) * n), 0, n);
  }

  choose(i) {
    this.show(i);
    if (this.state) this.state.setChoiceIndex(i);
  }

  show(i) {
    this.index = i;
    this.segment.light(i);
    for (const fn of this.listeners) fn(i);
  }

  onChange(fn) {
    this.listeners.push(fn);
  }
}

/**
 * An integer parameter (min..max) on a slider relay; the value is sent as
 * (v - min) / (max - min). Views extend it and draw the value in `paint()`.
 */
class JxInteger {
  constructor(param, min, max, initial) {
    this.param = param;
    this.min = min;
    this.max = max;
    this.value = initial;
    this.state = null;
    this.listeners = [];
  }

  bind(bus) {
    const state = bus ? bus.getSliderState(this.param) : null;
    if (!state) return;
    this.state = state;
    jxListen(this, state.valueChangedEvent, () => this.show(state.getScaledValue()));
    this.show(state.getScaledValue());
  }

  unbind() {
    jxUnbind(this);
  }

  show(v) {
    this.value = clampValue(Math.round(Number(v) || this.min), this.min, this.max);
    this.paint();
    for (const fn of this.listeners) fn(this.value);
  }

  set(v) {
    const next = clampValue(Math.round(v), this.min, this.max);
    if (next === this.value && this.state) return;
    this.show(next);
    if (this.state) this.state.setNormalisedValue((next - this.min) / (this.max - this.min));
  }

  onChange(fn) {
    this.listeners.push(fn);
  }
}

/** An integer parameter shown with ◂ ▸ buttons; `fmt` makes the label. */
class JxStepper extends JxInteger {
  constructor(param, min, max, initial, fmt, host) {
    super(param, min, max, initial);
    this.fmt = fmt;
    const el = document.createElement("div");
    el.className = "stepper";
    const down = document.createElement("button");
    down.type = "button";
    down.textContent = "◂";
    const label = document.createElement("span");
    label.className = "stepper-value";
    const up = document.createElement("button");
    up.type = "button";
    up.textContent = "▸";
    down.addEventListener("click", () => this.set(this.value - 1));
    up.addEventListener("click", () => this.set(this.value + 1));
    el.append(down, label, up);
    this.el = el;
    this.label = label;
    this.show(initial);
  }

  paint() {
    this.label.textContent = this.fmt(this.value);
  }
}

/** A knob whose changes that are not a drag (double click, wheel, keys) reach the host as one
    gesture each. */
class JxGestureKnob extends JxKnob {
  set(v) {
    const wrap = !this.drag && this.state;
    if (wrap) this.state.sliderDragStarted();
    super.set(v);
    if (wrap) this.state.sliderDragEnded();
  }
}

/** A stepper whose every step reaches the host as one gesture. */
class JxGestureStepper extends JxStepper {
  set(v) {
    const wrap = !!this.state;
    if (wrap) this.state.sliderDragStarted();
    super.set(v);
    if (wrap) this.state.sliderDragEnded();
  }
}

/** An integer parameter shown as a row of buttons, one per value; `fmt` makes their labels. */
class JxIntegerSwitch extends JxInteger {
  constructor(param, min, max, initial, fmt = String, className = "seg") {
    super(param, min, max, initial);
    const labels = [];
    for (let v = min; v <= max; v++) labels.push(fmt(v));
    this.segment = makeSegment(labels, (i) => this.set(min + i), className);
    this.show(initial);
  }

  get el() {
    return this.segment.el;
  }

  paint() {
    this.segment.light(this.value - this.min);
  }
}

/** `v` with `decimals` decimals, never "-0.0": a value that rounds to zero reads as zero. */
function jxFixedText(v, decimals) {
  const text = v.toFixed(decimals);
  return Number(text) === 0 ? (0).toFixed(decimals) : text;
}

/** Availability dressing: a control the selected model lacks is dimmed and ignores the pointer. */
function setAvailable(el, available) {
  if (el) el.classList.toggle("na", !available);
}

function makeButton(text, className, title) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  if (className) b.className = className;
  if (title) b.title = title;
  return b;
}
