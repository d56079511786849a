/* Module element contract shared by every faceplate: shadow root, natural size, scaling, fit. */

const JX_NATURAL_ALLOWANCE = 16;
const JX_SCALE_MIN = 0.25;
const JX_SCALE_MAX = 3;

/** Base of every module element. Subclasses call `buildShell(css, markup)` from `mount` and
    implement `redraw()` (knobs and displays) which the base calls after a rescale. */
class JxModuleBase extends HTMLElement {
  constructor() {
    super();
    this.viewScale = 1;
    this.dpr = 1;
    this._appliedScale = null;
    this._appliedHeight = null;
    this.inner = null;
  }

  /** True on the first mount only: a module mounts once, on `bus` (null in browser mode). */
  beginMount(bus) {
    if (this.mounted) return false;
    this.mounted = true;
    this.bus = bus;
    return true;
  }

  /** Attaches the open shadow root and writes the module's markup and styles into it, then reads
      the canvases' colours. Markup is the module's own constant template, never outside text. */
  buildShell(css, markup) {
    const root = this.shadowRoot || this.attachShadow({ mode: "open" });
    const style = document.createElement("style");
    style.textContent = css + JX_BASE_CSS;
    const tpl = document.createElement("template");
    tpl.innerHTML = markup;
    root.replaceChildren(style, tpl.content);
    this.inner = root.querySelector(".module");
    this.dpr = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
    this.colours = readCanvasColours(this);
    return root;
  }

  /** The first element in the shadow root that matches. */
  $(selector) {
    return this.shadowRoot.querySelector(selector);
  }

  /** Every element in the shadow root that matches. */
  $$(selector) {
    return [...this.shadowRoot.querySelectorAll(selector)];
  }

  /** Says the page has applied its saved look (theme, build): the host element gets a
      `data-ready` attribute and fires "jx-ready". */
  markReady() {
    if (this.hasAttribute("data-ready")) return;
    this.setAttribute("data-ready", "");
    this.dispatchEvent(new Event("jx-ready"));
  }

  /** Shows the build the editor reports on the rear panel. */
  showBuild(build) {
    this.$(".build").textContent = `V ${build}`;
  }

  /** A new theme: the canvases re-read their colours and everything redraws. */
  onThemeApplied() {
    this.colours = readCanvasColours(this);
    this.redraw();
  }

  naturalSize() {
    const el = this.inner;
    if (!el) return { w: 0, h: 0 };
    return { w: el.offsetWidth + JX_NATURAL_ALLOWANCE, h: el.offsetHeight + JX_NATURAL_ALLOWANCE };
  }

  observeNatural(callback) {
    if (!this.inner || typeof ResizeObserver === "undefined") return;
    new ResizeObserver(() => callback()).observe(this.inner);
  }

  setScale(z) {
    const scale = Math.min(JX_SCALE_MAX, Math.max(JX_SCALE_MIN, Number(z) || 1));
    const n = this.naturalSize();
    const rounded = Math.round(scale * 10000) / 10000;
    if (rounded === this._appliedScale && n.h === this._appliedHeight) return;
    this._appliedScale = rounded;
    this._appliedHeight = n.h;
    this.viewScale = scale;
    if (this.inner) {
      this.inner.style.transformOrigin = "0 0";
      this.inner.style.transform = `scale(${scale})`;
    }
    this.style.width = `${(n.w - JX_NATURAL_ALLOWANCE) * scale}px`;
    this.style.height = `${(n.h - JX_NATURAL_ALLOWANCE) * scale}px`;
    if (this.shadowRoot) {
      for (const canvas of this.shadowRoot.querySelectorAll("canvas")) sizeCanvas(canvas, this);
    }
    if (typeof this.redraw === "function") this.redraw();
  }

  /** Makes a knob of class `Knob` for each def, keeps it in `this.knobs` by its parameter and
      puts it in the element `slotOf(def)` selects. */
  placeKnobs(defs, Knob, slotOf) {
    for (const def of defs) {
      const knob = new Knob(def, this);
      this.knobs[def.param] = knob;
      this.$(slotOf(def)).append(knob.el);
    }
  }

  /** Binds the page's knobs, toggles and choices and its unit and frame steppers to their relays
      (with no bus they run on their own). */
  bindControls(bus) {
    for (const knob of Object.values(this.knobs)) knob.bind(bus);
    for (const t of Object.values(this.toggles)) t.bind(bus);
    for (const c of Object.values(this.choices)) c.bind(bus);
    this.unitStepper.bind(bus);
    this.frameStepper.bind(bus);
  }

  /** Fills a preset menu: a heading entry (value -1), then one entry per label, valued by its index.
      A pickable heading lets a page reset the menu to it after every choice. */
  fillPresetMenu(select, labels, { heading = "Preset…", pickable = false } = {}) {
    const placeholder = document.createElement("option");
    placeholder.value = "-1";
    placeholder.textContent = heading;
    placeholder.disabled = !pickable;
    placeholder.selected = true;
    select.append(placeholder);
    labels.forEach((label, i) => {
      const o = document.createElement("option");
      o.value = String(i);
      o.textContent = label;
      select.append(o);
    });
  }

  /** The theme system on the rear panel's swatch row. `opts` as JxThemes takes them, less the bus
      and what runs after a theme applies (the module's own redraw). */
  installThemes(bus, opts) {
    this.themes = new JxThemes(this, { ...opts, bus, onApplied: () => this.onThemeApplied() });
    this.themes.buildSwatches(this.$(".swatches"), this.inner);
  }

  /** Joins the editor: the A/B/C slots (`ab`: {params, title, slots class}) in the rail's
      `.ab-host`, `meters` frames to `onMeters`, the saved theme and the build. With no bus the
      theme comes from local storage and the page's own simulator runs. */
  connect(bus, { ab, onMeters }) {
    if (!bus) {
      this.themes.start().finally(() => this.markReady());
      this.startSimulator();
      return;
    }
    if (ab) {
      const Slots = ab.slots || JxAbSlots;
      this.ab = new Slots(bus, ab.params);
      if (ab.title) this.ab.el.title = ab.title;
      this.$(".ab-host").append(this.ab.el);
      this.ab.load();
    }
    bus.on("meters", (m) => {
      if (m && typeof m === "object") onMeters(m);
    });
    this.themes.start((build) => this.showBuild(build)).finally(() => this.markReady());
  }

  /** The rear panel's unit (1..8) and rack frame (1..4) steppers, titled from `help`, in the
      `slots` they go to. `tagged` marks them with their parameter IDs. */
  buildUnitSteppers({ unitName, frameName = (f) => `Frame ${f}`, help, tagged = false, Stepper = JxStepper,
                      slots = [".slot-unit", ".slot-frame"] }) {
    this.unitStepper = new Stepper("unit", 1, 8, 1, unitName, this);
    this.frameStepper = new Stepper("chassis", 1, 4, 1, frameName, this);
    this.unitStepper.el.title = help.unit;
    this.frameStepper.el.title = help.chassis;
    if (tagged) {
      this.unitStepper.el.dataset.param = "unit";
      this.frameStepper.el.dataset.param = "chassis";
    }
    this.$(slots[0]).append(this.unitStepper.el);
    this.$(slots[1]).append(this.frameStepper.el);
  }

  /** The power button in the rail's `.slot-power`, on the "power" toggle; off dims the module. */
  buildPowerButton(toggle, help) {
    const power = makeButton("", "power", help);
    power.setAttribute("aria-label", "Power");
    toggle.addView(power);
    toggle.onChange((v) => this.inner.classList.toggle("off", !v));
    this.$(".slot-power").append(power);
    return power;
  }

  /** A compressor's preset menu in the rail: each entry with the gain-reduction range it was
      voiced for; a choice goes to the page's `choosePreset(index)`. */
  buildPresetMenu(presets, help) {
    const select = this.$(".presets");
    select.title = help;
    this.fillPresetMenu(select, presets.map((p) => presetMenuLabel(p.label, p.target)));
    select.addEventListener("change", () => this.choosePreset(Number(select.value)));
    return select;
  }

  /** A compressor preset's start: the target zone arms on the preset's range and the aim shows
      it; the editor applies the preset. True when the page must apply it itself (browser mode). */
  startPreset(presets, p) {
    if (!(p >= 0 && p < presets.length)) return false;
    const target = presets[p].target;
    this.zone.arm(target);
    this.$(".gr-aim").textContent = target ? `AIM ${target[0]}–${target[1]}` : "";
    return !this.sendPreset(p);
  }

  /** Hands factory preset `p` to the editor, which applies it; false in browser mode, where the
      page applies it itself. */
  sendPreset(p) {
    if (!this.bus) return false;
    callNativeQuietly(this.bus, "applyPreset", p);
    return true;
  }

  /** Wires the front/rear flip. The face turned away is inert: it takes no pointer, focus or
      assistive-technology reads. `showFace(rear)` turns the module as its buttons do. */
  installFlip(toRear = ".to-rear", toFront = ".to-front") {
    const flip = (rear) => {
      this.inner.classList.toggle("flipped", rear);
      this.$(".front").inert = rear;
      this.$(".rear").inert = !rear;
    };
    flip(false);
    this.showFace = flip;
    this.$(toRear).addEventListener("click", () => flip(true));
    this.$(toFront).addEventListener("click", () => flip(false));
  }
}

const JX_BASE_CSS = `
:host { display: block; position: relative; overflow: hidden; }
/* Text colours until the theme system derives them from the theme (themes.js). */
.module { --text: var(--ink); --text-dim: var(--ink-dim); --text-faint: var(--ink-faint); --well-text: var(--ink);
  --well-dim: var(--display-ink-dim, var(--ink-dim)); --accent-text: var(--accent-hi); --well-accent: var(--accent-hi);
  --accent-fill: var(--accent); --meter-track: var(--well);
  --track-edge: var(--line-soft); --meter-fill: var(--accent); --meter-fill-hi: var(--accent-hi); }
/* Display wells and the data plate may be dark on a light panel: text inside them reads against
   the well. */
.well, .plate, select.presets, .css-text { --text: var(--well-text); --text-dim: var(--well-dim); --text-faint: var(--well-dim);
  --accent-text: var(--well-accent); }
.na { opacity: 0.28; filter: saturate(0.15); pointer-events: none; }
`;

/** A preset's menu entry, with the gain-reduction range it was voiced for when it has one. */
function presetMenuLabel(label, target) {
  return target ? `${label} · ${target[0]}–${target[1]} GR` : label;
}

/** True when the user asks for reduced motion: browser mode then shows one still frame. */
function jxReducedMotion() {
  return !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);
}

/** Browser mode's animation: `onFrame(dt, now)` once per animation frame, `dt` the seconds since
    the frame before (at most 0.1; `firstDt` on the first). */
function jxAnimate(onFrame, firstDt = 1 / 60) {
  let last = null;
  const frame = (now) => {
    const dt = last === null ? firstDt : Math.min(0.1, (now - last) / 1000);
    last = now;
    onFrame(dt, now);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

/** How browser mode's stand-in program phrases: 72 % of the time a phrase at `level` [lowest,
    span] dB lasting `phrase` [shortest, span] ms, else a pause of `pause` ms; `raw` follows the
    phrase level at `rise` (up) or `fall` (down) per second. */
const JX_SIM_PROGRAM = { level: [-22, 16], phrase: [300, 800], pause: [220, 600], rise: 26, fall: 10 };

/** Steps the phrase of a simulator state `s` {phraseLeft, phraseLevel} by `dt` seconds. */
function jxNextPhrase(s, dt, shape = JX_SIM_PROGRAM) {
  s.phraseLeft -= dt * 1000;
  if (s.phraseLeft <= 0) {
    if (Math.random() < 0.72) {
      s.phraseLevel = shape.level[0] + shape.level[1] * Math.random();
      s.phraseLeft = shape.phrase[0] + shape.phrase[1] * Math.random();
    } else {
      s.phraseLevel = -60;
      s.phraseLeft = shape.pause[0] + shape.pause[1] * Math.random();
    }
  }
}

/** One step of the stand-in program: the next phrase, then `s.raw` eases toward its level. */
function jxSimProgram(s, dt, shape = JX_SIM_PROGRAM) {
  jxNextPhrase(s, dt, shape);
  const rate = s.phraseLevel > s.raw ? shape.rise : shape.fall;
  s.raw += (s.phraseLevel - s.raw) * Math.min(1, rate * dt);
}

/** Sizes a canvas to real device pixels for its CSS size, or to `module.minCanvasRatio` pixels
    per CSS pixel when that is more: scaled down, the web view then shrinks a finer drawing. */
function sizeCanvas(canvas, module) {
  const k = Math.max(module.minCanvasRatio || 0, (module.dpr || 1) * (module.viewScale || 1));
  const w = Math.max(1, Math.round(canvas.clientWidth * k));
  const h = Math.max(1, Math.round(canvas.clientHeight * k));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
}

/** A 2-D context that draws in CSS pixels, cleared; null when the canvas is not laid out. */
function canvasContext(canvas, module) {
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (!w || !h) return null;
  if (canvas.width <= 1 || canvas.height <= 1) sizeCanvas(canvas, module);
  const ctx = canvas.getContext("2d");
  ctx.setTransform(canvas.width / w, 0, 0, canvas.height / h, 0, 0);
  ctx.clearRect(0, 0, w, h);
  return { ctx, w, h };
}

/** The fit rule: the module fills the window less the page padding, within 0.25..3. Degenerate
    sizes while loading never commit a scale; the fit retries on the next frame. */
function installFit(module) {
  let retryPending = false;
  const fit = () => {
    const n = module.naturalSize();
    if (n.w < 100 || n.h < 100 || window.innerWidth < 40 || window.innerHeight < 40) {
      if (!retryPending) {
        retryPending = true;
        requestAnimationFrame(() => {
          retryPending = false;
          fit();
        });
      }
      return;
    }
    module.setScale(Math.min((window.innerWidth - 16) / n.w, (window.innerHeight - 16) / n.h));
  };
  window.addEventListener("resize", fit);
  if (typeof ResizeObserver !== "undefined") new ResizeObserver(fit).observe(document.documentElement);
  module.observeNatural(fit);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fit, () => {});
  setTimeout(fit, 250);
  setTimeout(fit, 1000);
  fit();
  return fit;
}

/** Page start-up shared by every page shell. */
async function startJxPage(tag) {
  const bus = await makeJuceBus();
  if (bus) installRaise(bus);
  const module = document.createElement(tag);
  document.body.append(module);
  module.mount(bus);
  installFit(module);
  return module;
}

/* The plug-in as its editor describes it (window.jxPluginDescription, written into the page by the
   editor as it serves it): ranges, defaults and factory presets come from here, no page restates
   them. */
function jxDescription() {
  const d = window.jxPluginDescription;
  if (!d || !Array.isArray(d.parameters)) throw new Error("the page holds no description of its plug-in");
  if (!d.byId) Object.defineProperty(d, "byId", { value: Object.fromEntries(d.parameters.map((p) => [p.id, p])) });
  return d;
}

/** Parameter `id` as described: {id, name, label, relay, start, end, interval, skew, default, choices}. */
function jxParam(id) {
  const p = jxDescription().byId[id];
  if (!p) throw new Error(`the plug-in has no parameter ${id}`);
  return p;
}

/** The default of parameter `id`: plain, a choice's is its index, a toggle's 0 or 1. */
function jxDefault(id) {
  return jxParam(id).default;
}

/** The factory presets in the editor's order: [{name, values: {id: plain value}}]. */
function jxPresets() {
  return jxDescription().presets.map((p) => ({ name: p.name, values: Object.fromEntries(p.values) }));
}

/** Whether toggle `id` is on by default. */
function jxDefaultOn(id) {
  return jxDefault(id) > 0.5;
}

/** The defaults of the parameters named in `ids` (space-separated), by ID. */
function jxDefaults(ids) {
  return Object.fromEntries(ids.split(" ").map((id) => [id, jxDefault(id)]));
}
