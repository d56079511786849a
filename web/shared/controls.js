/* Control toolkit: knobs, toggles, segmented switches and integer steppers bound to relays. */

const KNOB_TRAVEL_PX = 160;
const KNOB_ARC_START = 0.75 * Math.PI;
const KNOB_ARC_END = 2.25 * Math.PI;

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
 * One knob. `def`: {param, label, min, max, def, size, taper, bipolar, fmt, help, micro}.
 * `host` supplies bus, viewScale, colours and `onValue(param, v)` for dependent displays.
 */
class JxKnob {
  constructor(def, host) {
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
    readout.className = "knob-readout";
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
    state.valueChangedEvent.addListener(() => this.show(state.getScaledValue()));
    this.show(state.getScaledValue());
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
    face.addEventListener("pointerdown", (e) => {
      if (e.button !== 0 || e.target.closest(".micro")) return;
      this.drag = { y: e.clientY, value: this.value, t: knobPosition(def, this.value) };
      if (this.state) this.state.sliderDragStarted();
      try {
        face.setPointerCapture(e.pointerId);
      } catch (_) {
        /* capture is a nicety */
      }
      e.preventDefault();
    });
    face.addEventListener("pointermove", (e) => {
      if (!this.drag) return;
      const dy = (this.drag.y - e.clientY) / (this.host.viewScale || 1);
      if (def.taper === "log") this.set(knobValueAt(def, this.drag.t + dy / KNOB_TRAVEL_PX));
      else this.set(this.drag.value + (dy / KNOB_TRAVEL_PX) * (def.max - def.min));
    });
    const end = () => {
      if (!this.drag) return;
      this.drag = null;
      if (this.state) this.state.sliderDragEnded();
    };
    face.addEventListener("pointerup", end);
    face.addEventListener("pointercancel", end);
    face.addEventListener("dblclick", (e) => {
      if (e.target.closest(".micro")) return;
      this.set(def.def);
    });
    face.addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        const step = e.deltaY < 0 ? 1 : -1;
        if (def.taper === "log") this.set(knobValueAt(def, knobPosition(def, this.value) + step / 60));
        else this.set(this.value + (step * (def.max - def.min)) / 60);
      },
      { passive: false }
    );
    face.addEventListener("keydown", (e) => {
      const up = e.key === "ArrowUp" || e.key === "ArrowRight";
      const down = e.key === "ArrowDown" || e.key === "ArrowLeft";
      if (!up && !down) return;
      e.preventDefault();
      if (def.taper === "log") this.set(up ? this.value * 1.06 : this.value / 1.06);
      else {
        const step = (def.max - def.min) / (e.shiftKey ? 200 : 40);
        this.set(this.value + (up ? step : -step));
      }
    });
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
    const cx = w / 2;
    const cy = w / 2;
    const big = def.size > 60;
    const r = w / 2 - (big ? 4 : 3);
    const lineW = big ? 3.5 : 2.5;
    const angle = (t) => KNOB_ARC_START + t * (KNOB_ARC_END - KNOB_ARC_START);
    const t = knobPosition(def, this.value);
    const zeroT = def.bipolar ? knobPosition(def, 0) : 0;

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

    const capR = r - lineW - 3;
    const grad = ctx.createLinearGradient(0, cy - capR, 0, cy + capR);
    grad.addColorStop(0, colours.capA);
    grad.addColorStop(1, colours.capB);
    ctx.fillStyle = grad;
    ctx.beginPath();
    ctx.arc(cx, cy, capR, 0, 2 * Math.PI);
    ctx.fill();

    const a = angle(t);
    ctx.strokeStyle = colours.pointer;
    ctx.lineWidth = big ? 2.5 : 2;
    ctx.beginPath();
    ctx.moveTo(cx + Math.cos(a) * capR * 0.35, cy + Math.sin(a) * capR * 0.35);
    ctx.lineTo(cx + Math.cos(a) * capR * 0.92, cy + Math.sin(a) * capR * 0.92);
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
    state.valueChangedEvent.addListener(() => this.show(!!state.getValue()));
    this.show(!!state.getValue());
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
function makeSegment(labels, onPick, className = "seg") {
  const el = document.createElement("div");
  el.className = className;
  const buttons = labels.map((label, i) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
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
    state.valueChangedEvent.addListener(() => this.show(this.indexFromValue(state.value)));
    this.show(this.indexFromValue(state.value));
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
 * An integer parameter (min..max) on a slider relay, shown with ◂ ▸ buttons; the value is sent
 * as (v - min) / (max - min). `fmt` makes the label.
 */
class JxStepper {
  constructor(param, min, max, initial, fmt, host) {
    this.param = param;
    this.min = min;
    this.max = max;
    this.value = initial;
    this.fmt = fmt;
    this.state = null;
    this.listeners = [];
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

  bind(bus) {
    const state = bus ? bus.getSliderState(this.param) : null;
    if (!state) return;
    this.state = state;
    state.valueChangedEvent.addListener(() => this.show(state.getScaledValue()));
    this.show(state.getScaledValue());
  }

  show(v) {
    this.value = clampValue(Math.round(Number(v) || this.min), this.min, this.max);
    this.label.textContent = this.fmt(this.value);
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
