/* The versatile EQ faceplate module: <jx-vz>. */

const VZ_TAG = "jx-vz";

const VZ_TOKENS = [
  "--panel", "--panel-hi", "--chassis", "--well", "--well-hi", "--ink", "--ink-dim", "--ink-faint", "--line",
  "--line-soft", "--accent", "--accent-hi", "--accent-deep", "--knob-track", "--cap-a", "--cap-b", "--pointer",
  "--display-line", "--display-ink", "--display-dim", "--band1", "--band2", "--band3", "--band4",
];
/** Tokens the house palette sets beside the table's: the text on lit buttons. */
const VZ_EXTRA_TOKENS = ["--on-accent"];

/* The palettes, their colours in VZ_TOKENS order. */
const VZ_PALETTES = {
  vz: ["VZ Cyan", "#141721 #1d2230 #0d1018 #090c13 #111725 #edf4ff #9da9bc #566176 #30384a #242b3a #43d5e9 #8be9f4 #4859d2 #343d51 #465168 #151a25 #f1f7ff #1c2638 #c7d6ef #71809a #43d5e9 #7c8cff #c57aff #58d6a1"],
  graphite: ["JX Graphite", "#17181B #1E2024 #121316 #101114 #17191D #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #F2A93C #F7BC62 #C07F28 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #E8E6E1 #8B8D93 #F2A93C #6F9BC8 #B58ED0 #7FBF8F"],
  indigo: ["Deep Indigo", "#121327 #1e2040 #0a0b19 #070815 #11142b #f0f0ff #aaa9d1 #5d5b86 #35365d #292a4a #61dff0 #9af2f8 #665ee7 #3b3b66 #4b4b75 #15152b #f4f2ff #202044 #d4d3fa #7777a5 #61dff0 #7789ff #d47cff #5bd7ad"],
  paper: ["Lab Paper", "#c9ced7 #e0e4eb #8c939e #151b25 #202a38 #18202d #414b5b #687386 #929ba9 #aeb5c0 #007f98 #20abc2 #4658bc #7c8795 #646f7d #242c37 #f5f8fa #2c3849 #dbe9f5 #8495aa #38c9dd #7789ff #d47cff #50ce9c"],
  solar: ["Solarized", "#073642 #0a4150 #002b36 #00242d #073642 #eee8d5 #93a1a1 #586e75 #155366 #104858 #2aa198 #5fcac1 #268bd2 #155366 #15505d #052c35 #eee8d5 #10424f #eee8d5 #839496 #2aa198 #268bd2 #6c71c4 #859900"],
  mocha: ["Mocha", "#1e1e2e #29293d #11111b #0e0e18 #181827 #cdd6f4 #a6adc8 #6c7086 #3b3d55 #313244 #89dceb #b4eff4 #89b4fa #45475a #45475a #181825 #cdd6f4 #252536 #cdd6f4 #7f849c #89dceb #89b4fa #cba6f7 #a6e3a1"],
};
/* The lit buttons' text where the house colour would not read on the palette's accent. */
const VZ_ON_ACCENT = { paper: "#ffffff" };

function vzPaletteTokens(column) {
  const colours = column.split(" ");
  return Object.fromEntries(VZ_TOKENS.map((token, i) => [token, colours[i]]));
}

const VZ_THEMES = Object.fromEntries(
  Object.entries(VZ_PALETTES).map(([id, [name, column]]) => {
    const tokens = vzPaletteTokens(column);
    if (VZ_ON_ACCENT[id]) tokens["--on-accent"] = VZ_ON_ACCENT[id];
    return [id, { name, swatch: { panel: tokens["--panel"], accent: tokens["--accent"] }, tokens: id === "vz" ? {} : tokens }];
  })
);

const VZ_CSS_TEMPLATE = `/* JX VZ custom faceplate: every colour on the module comes from these tokens. */
jx-vz, .module { ${Object.entries(vzPaletteTokens(VZ_PALETTES.vz[1])).map(([k, v]) => `${k}: ${v};`).join(" ")} }
`;

/** The controls the compare slots capture through their relays; the EQ banks go by value. */
const VZ_AB_PARAMS = [
  ...["input", "output", "mix", "drive", "unit", "draw", "pair", "listen"].map((id) => [id, "slider"]),
  ...["model", "channelmode"].map((id) => [id, "combo"]),
  ...["coloron", "eqin", "delta"].map((id) => [id, "toggle"]),
];

/** Bank A's EQ surface: what a slot from before the banks were kept by value held flat. */
const VZ_BANK_A_IDS = [
  "hpon", "hpfreq", "hpslope", "lpon", "lpfreq", "lpslope",
  ...[1, 2, 3, 4].flatMap((n) => ["on", "freq", "gain", "q", "shape", "dyn", "thresh"].map((k) => `b${n}${k}`)),
];

/** Every parameter the page mirrors, at its default. */
const VZ_DEFAULTS = {
  input: 0, output: 0, cal: 1, draw: 1, unit: 1, pair: 0, mix: 100, drive: 25, chassis: 1, power: 1, coloron: 1,
  eqin: 1, model: 0, delta: 0, listen: 0, channelmode: 0, bank: 0, hpon: 0, hpfreq: 80, hpslope: 1, lpon: 0,
  lpfreq: 20000, lpslope: 1,
  b1on: 1, b1freq: 100, b1gain: 0, b1q: 0.707, b1shape: 2, b1dyn: 0, b1thresh: -30,
  b2on: 1, b2freq: 500, b2gain: 0, b2q: 1, b2shape: 1, b2dyn: 0, b2thresh: -30,
  b3on: 1, b3freq: 2000, b3gain: 0, b3q: 1, b3shape: 1, b3dyn: 0, b3thresh: -30,
  b4on: 1, b4freq: 10000, b4gain: 0, b4q: 0.707, b4shape: 3, b4dyn: 0, b4thresh: -30,
};

/** What a preset keeps (the editor's keep list). */
const VZ_PRESET_KEEP = ["chassis", "cal", "power"];

const VZ_KNOB_HINT = " Drag vertically; double-click resets.";
const VZ_HELP = {
  hpfreq: "High-pass corner. Precision takes any slope; Console E/G fix 18 dB/oct between 16 and 350 Hz; Inductor 73 steps 50/80/160/300 Hz; Discrete 550 has none.",
  lpfreq: "Low-pass corner. Precision takes any slope; Console E/G fix 12 dB/oct from 3 kHz; Discrete 550 and Inductor 73 have none.",
  freq: "Band frequency. Console models limit each band's range; Discrete 550 and Inductor 73 step through their switch positions.",
  gain: "Band boost or cut. Console models stop at ±18 dB; Discrete 550 steps from -12 to +12 dB. A dynamic band reaches this gain 9 dB over its threshold.",
  q: "Band width. Free in Precision; Console E/G set it on the mid bands only (G narrows it as the gain grows); Discrete 550 and Inductor 73 set it themselves.",
  thresh: "Where a dynamic band starts to act: flat below, its full gain 9 dB above.",
  input: "Level into the EQ and its line stage.",
  drive: "How hard the model's line stage is pushed (Precision adds no colour).",
  mix: "Blend of the processed and dry signal, aligned with the line stage.",
  output: "Output trim after the mix.",
  cal: "Drive calibration: scales the level into the line stage and back out, so clean models keep their level.",
  draw: "How much supply current this unit draws in a rack frame; more draw sags the shared supply.",
  unit: "Which unit of the batch: each has its own small tolerances.",
  pair: "Drift of the right (or side) channel towards its partner unit's tolerances.",
  chassis: "Which rack frame this unit joins: units in one frame share a power supply.",
  model: "Response family: each model reshapes the bands the way its hardware would.",
  eqin: "EQ in: out leaves the line stage and the trims.",
  coloron: "The model's line stage: its drive, iron and saturation.",
  delta: "Delta: hear only what the unit changes.",
  power: "Power. Off passes the input untouched after a short fade.",
  listen: "Listen: hear only this band's region (the mix goes fully wet, delta off).",
  dyn: "Dynamic: the band's gain follows the level around its frequency.",
  on: "Switches this section in or out.",
  shape: "Band shape. Console models turn outer bands into shelves or bells and mids into bells; Inductor 73 fixes every shape.",
  slope: "Filter slope: free in Precision, fixed by the other models.",
  channelmode: "Linked runs bank A on both channels; Dual Mono and Mid-Side give the right (or side) channel bank B.",
  bank: "Which bank the controls edit; only in Dual Mono and Mid-Side.",
  presets: "Factory settings: everything except power, Drive Cal and the chassis frame is reset first, bank B included.",
  abc: "A/B/C: press a letter to recall, SET then a letter to store. Both banks are kept.",
  scope: "The exact response of the bank on view. Drag a handle for frequency and gain, scroll it for width, double-click the empty graph to wake a sleeping band.",
};

/** The page's knobs: [param, label, min, max, default, size, law, readout, extra]. */
const VZ_KNOBS = [
  ["hpfreq", "Frequency", 20, 2000, 80, 64, "log", "freq", { help: VZ_HELP.hpfreq }],
  ["lpfreq", "Frequency", 1000, 30000, 20000, 64, "log", "freq", { help: VZ_HELP.lpfreq }],
  ...[1, 2, 3, 4].flatMap((n) => [
    [`b${n}freq`, "Frequency", 20, 20000, VZ_DEFAULTS[`b${n}freq`], 64, "log", "freq", { help: VZ_HELP.freq }],
    [`b${n}gain`, "Gain", -24, 24, 0, 64, "lin", "db", { bipolar: true, help: VZ_HELP.gain }],
    [`b${n}q`, "Q", 0.1, 20, VZ_DEFAULTS[`b${n}q`], 58, "log", "q", { help: VZ_HELP.q }],
    [`b${n}thresh`, "Thresh", -60, 0, -30, 54, "lin", "thresh", { help: VZ_HELP.thresh }],
  ]),
  ["input", "Input", -18, 18, 0, 54, "lin", "db", { bipolar: true }],
  ["drive", "Drive", 0, 100, 25, 54, "lin", "percent", {}],
  ["mix", "Mix", 0, 100, 100, 54, "lin", "percent", {}],
  ["output", "Output", -24, 12, 0, 54, "lin", "db", { bipolar: true }],
  ["cal", "Drive Cal", 1, 3, 1, 62, "log", "times", {}],
  ["draw", "Supply Draw", 0.5, 2, 1, 62, "log", "times", {}],
  ["unit", "Unit", 1, 8, 1, 62, "lin", "number", { whole: true }],
  ["pair", "Pair Drift", 0, 1, 0, 62, "lin", "pair", {}],
  ["chassis", "Frame", 1, 4, 1, 62, "lin", "number", { whole: true }],
];

const VZ_KNOB_TRAVEL = 155;

/**
 * A knob with the versatile EQ's laws: logarithmic or linear travel, whole numbers, and the
 * stepped tables of the selected model (shown and dragged on the steps; a value between two steps
 * shows the nearest one, and the parameter keeps its value until the knob is touched).
 */
class VzKnob extends JxKnob {
  /** The model's steps for this knob, or null. */
  steps() {
    return this.host.stepsFor(this.def.param);
  }

  /** A value as this knob may hold it: in range, whole when whole, on the model's steps. */
  land(v) {
    let x = clampValue(Number.isFinite(v) ? v : this.def.def, this.def.min, this.def.max);
    if (this.def.whole) x = Math.round(x);
    const table = this.steps();
    return table ? vzNearest(table, x) : x;
  }

  show(v) {
    this.raw = Number.isFinite(v) ? v : this.def.def;
    this.value = this.land(this.raw);
    this.face.setAttribute("aria-valuenow", String(this.value));
    this.host.onKnobValue(this.def.param, this.raw);
    this.format();
    this.draw();
  }

  /** Shows the held value again on the current model's steps (never sends). */
  reland() {
    this.show(this.raw);
  }

  set(v) {
    this.show(this.land(v));
    if (this.state) this.state.setNormalisedValue(sliderNormalised(this.state.properties, this.value));
  }

  /** A change as one host gesture. */
  setInGesture(v) {
    this.beginGesture();
    this.set(v);
    this.endGesture();
  }

  reset() {
    this.setInGesture(this.def.def);
  }

  wheel(e) {
    if (!this.host.knobActive(this.def.param)) return;
    e.preventDefault();
    e.stopPropagation();
    this.step(e.deltaY < 0, e.shiftKey, true);
  }

  keyStep(up, fine) {
    this.step(up, fine, false);
  }

  /** One step of the keys or (`wheel`) the wheel, up or down; `fine` with Shift. */
  step(up, fine, wheel) {
    const table = this.steps();
    const dir = up ? 1 : -1;
    if (table) return this.set(vzNextStep(table, this.value, dir));
    const { min, max } = this.def;
    if (this.def.taper === "log") return this.set(this.value * Math.pow(max / min, dir / (wheel ? 60 : 80)));
    const parts = wheel ? (fine ? 240 : 60) : fine ? 200 : 50;
    return this.set(this.value + (dir * (max - min)) / parts);
  }
}

/** A slope selector that, while the model fixes the slope, shows the fixed one instead. */
class VzSlopeChoice extends JxChoice {
  constructor(param, fixedIndex, host) {
    super(param, VZ_SLOPES, VZ_DEFAULTS[param], host);
    this.fixedIndex = fixedIndex;
    this.fixed = false;
  }

  show(i) {
    this.index = i;
    this.paint();
    for (const fn of this.listeners) fn(i);
  }

  fix(fixed) {
    this.fixed = fixed;
    this.paint();
  }

  paint() {
    this.segment.light(this.fixed ? this.fixedIndex : this.index);
  }
}

/** The `listen` relay (0 none, 1..4 a band) behind the bands' listen buttons. */
class VzListen extends JxInteger {
  constructor(host) {
    super("listen", 0, 4, 0);
    this.host = host;
    this.buttons = [];
  }

  set(v) {
    const next = clampValue(Math.round(v), 0, 4);
    this.show(next);
    if (!this.state) return;
    this.state.sliderDragStarted();
    this.state.setNormalisedValue(sliderNormalised(this.state.properties, next));
    this.state.sliderDragEnded();
  }

  /** A band's button: listen to it, or to nothing when it is already listened to. */
  press(n) {
    this.set(this.value === n ? 0 : n);
  }

  paint() {
    this.buttons.forEach((b, i) => {
      b.classList.toggle("on", this.value === i + 1);
      b.setAttribute("aria-pressed", String(this.value === i + 1));
    });
  }
}

/** Compare slots with both banks by value; older slots held bank A's surface flat. */
class VzAbSlots extends JxBankAbSlots {
  legacyBankA(slot) {
    const bank = {};
    for (const id of VZ_BANK_A_IDS) if (id in slot) bank[id] = slot[id];
    return Object.keys(bank).length ? bank : null;
  }
}

const VZ_STRIPS = ["hp", "b1", "b2", "b3", "b4", "lp"];

class JxVzModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.p = { ...VZ_DEFAULTS };
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.selected = "b1";
    this.response = null;
    this.dyn = [0, 0, 0, 0];
    this.lastDyn = [0, 0, 0, 0];
    this.vu = { in: makeVu(0), out: makeVu(0) };
    this.lastMeters = null;
    this.handleDrag = null;

    this.buildShell(VZ_STYLE, VZ_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildStrips();
    this.buildRail();
    this.buildRear();
    this.buildGraph();

    this.installThemes(bus, {
      tag: VZ_TAG, themes: VZ_THEMES, house: "vz", houseColours: { panel: "#141721", accent: "#43d5e9" },
      template: VZ_CSS_TEMPLATE, tokens: [...VZ_TOKENS, ...VZ_EXTRA_TOKENS], cssSwatch: false,
      editorTitle: "Custom faceplate CSS", storageKeys: { skin: "jxvz-theme", css: "jxvz-css" },
    });
    const showFolder = this.themes.setHint.bind(this.themes);
    this.themes.setHint = (folder) => {
      showFolder(folder);
      this.$(".theme-hint").textContent = `Theme files in ${folder} appear here when the editor opens.`;
    };
    this.$(".css-open").addEventListener("click", () => this.themes.openEditor());
    this.$(".css-clear").addEventListener("click", () => this.themes.clearCss());

    for (const knob of Object.values(this.knobs)) knob.bind(bus);
    for (const t of Object.values(this.toggles)) t.bind(bus);
    for (const c of Object.values(this.choices)) c.bind(bus);
    this.banks.bind(bus);
    this.listen.bind(bus);

    this.renderMeters({ in: -70, out: -70, color: 0, rail: 1, dyn: [0, 0, 0, 0] });
    this.connect(bus, { ab: { params: VZ_AB_PARAMS, title: VZ_HELP.abc, slots: VzAbSlots }, onMeters: (m) => this.renderMeters(m) });
    if (bus) {
      bus.on("response", (r) => this.takeResponse(r));
      bus.emit("uiReady", {});
    } else {
      this.$(".ab-host").hidden = true;
    }
    this.applyModel();
    this.selectStrip("b1");
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    this.drawGraph();
  }

  /* ---- controls ---- */

  buildKnobs() {
    for (const [param, label, min, max, def, size, taper, readout, extra] of VZ_KNOBS) {
      const knobDef = {
        param, label, min, max, def, size, taper, bipolar: !!extra.bipolar, whole: !!extra.whole, travel: VZ_KNOB_TRAVEL,
        fmt: VZ_READOUTS[readout], help: (extra.help || VZ_HELP[param] || "") + VZ_KNOB_HINT,
      };
      const knob = new VzKnob(knobDef, this);
      this.knobs[param] = knob;
      this.$(`[data-slot="${param}"]`).append(knob.el);
    }
  }

  /** The table the selected model snaps a knob to, or null. */
  stepsFor(param) {
    const tables = VZ_STEPS[this.model()];
    return (tables && tables[param]) || null;
  }

  model() {
    return clampValue(Math.round(this.p.model), 0, 4);
  }

  /** Whether a knob takes the wheel and the pointer under the selected model. */
  knobActive(param) {
    const band = /^b(\d)(q|thresh)$/.exec(param);
    if (band && band[2] === "q") return vzAvailable.q(this.model(), Number(band[1]));
    if (band) return this.p[`b${band[1]}dyn`] > 0.5;
    return true;
  }

  onKnobValue(param, v) {
    this.p[param] = v;
    if (param === "unit") this.$(".plate-unit").textContent = `JX-VZ-${String(Math.round(v)).padStart(2, "0")}`;
    if (param === "chassis") this.$(".plate-frame").textContent = String(Math.round(v));
    this.changed();
  }

  /** Something the graph depends on changed: browser mode computes its own response. */
  changed() {
    if (this.bus || this.simPending || !this.mounted || !this.inner) return;
    this.simPending = true;
    requestAnimationFrame(() => {
      this.simPending = false;
      this.takeResponse(vzSimResponse(this.p));
    });
  }

  toggle(param, initial) {
    const t = new JxToggle(param, initial, this);
    t.onChange((v) => {
      this.p[param] = v ? 1 : 0;
      this.onToggle(param);
    });
    this.toggles[param] = t;
    return t;
  }

  /** A toggle's button in a slot: `text`, class, tooltip. */
  toggleButton(param, text, className, help, slot) {
    const b = makeButton(text, className, help);
    b.dataset.param = param;
    this.toggles[param].addView(b);
    this.$(slot).append(b);
    return b;
  }

  buildToggles() {
    for (const id of ["power", "coloron", "eqin", "delta", "hpon", "lpon", ...[1, 2, 3, 4].flatMap((n) => [`b${n}on`, `b${n}dyn`])]) {
      this.toggle(id, VZ_DEFAULTS[id] > 0.5);
    }
    this.toggleButton("eqin", "EQ", "sw", VZ_HELP.eqin, ".slot-switches");
    this.toggleButton("coloron", "Color", "sw", VZ_HELP.coloron, ".slot-switches");
    this.toggleButton("delta", "Δ", "sw delta", VZ_HELP.delta, ".slot-switches");
    const power = this.toggleButton("power", "", "power", VZ_HELP.power, ".slot-switches");
    power.setAttribute("aria-label", "Power");
    this.toggleButton("hpon", "On", "sw", VZ_HELP.on, '[data-slot="hpon"]');
    this.toggleButton("lpon", "On", "sw", VZ_HELP.on, '[data-slot="lpon"]');
    for (let n = 1; n <= 4; n++) {
      this.toggleButton(`b${n}dyn`, "DYN", "sw", VZ_HELP.dyn, `[data-slot="b${n}dyn"]`);
      this.toggleButton(`b${n}on`, "On", "sw", VZ_HELP.on, `[data-slot="b${n}on"]`);
    }
  }

  onToggle(param) {
    if (param === "power") this.inner.classList.toggle("off", !this.p.power);
    if (/^b\d(on|dyn)$|^hpon$|^lpon$/.test(param)) this.applyModel();
    this.changed();
  }

  choice(param, labels, slot, help) {
    const c = new JxChoice(param, labels, VZ_DEFAULTS[param], this);
    c.el.title = help;
    c.el.dataset.param = param;
    c.onChange((i) => {
      this.p[param] = i;
      if (param === "model" || /^b\dshape$/.test(param)) this.applyModel();
      this.changed();
    });
    this.choices[param] = c;
    this.$(slot).append(c.el);
    return c;
  }

  buildChoices() {
    const tabs = this.choice("model", VZ_MODELS.map((m) => m.name), ".slot-model", VZ_HELP.model);
    tabs.el.classList.add("model-tabs");
    tabs.segment.buttons.forEach((b, i) => {
      const badge = document.createElement("span");
      badge.className = "badge";
      badge.textContent = VZ_MODELS[i].badge;
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = VZ_MODELS[i].name;
      b.replaceChildren(badge, name);
    });
    for (let n = 1; n <= 4; n++) this.choice(`b${n}shape`, VZ_SHAPES, `[data-slot="b${n}shape"]`, VZ_HELP.shape);
    for (const [param, fixed] of [["hpslope", 2], ["lpslope", 1]]) {
      const c = new VzSlopeChoice(param, fixed, this);
      c.el.title = VZ_HELP.slope;
      c.el.dataset.param = param;
      c.onChange((i) => {
        this.p[param] = i;
        this.changed();
      });
      this.choices[param] = c;
      this.$(`[data-slot="${param}"]`).append(c.el);
    }

    this.banks = new JxBankSwitch(this, {
      help: VZ_HELP,
      onChange: (mode, bank) => {
        this.p.channelmode = mode;
        this.p.bank = bank;
      },
    });
    this.$(".slot-mode").append(this.banks.modeChoice.el);
    this.$(".slot-bank").append(this.banks.bankChoice.el);
  }

  buildStrips() {
    this.listen = new VzListen(this);
    for (let n = 1; n <= 4; n++) {
      const b = makeButton("◉", "listen", VZ_HELP.listen);
      b.setAttribute("aria-label", `Listen to band ${n}`);
      b.addEventListener("click", () => this.listen.press(n));
      this.listen.buttons.push(b);
      this.$(`[data-slot="b${n}listen"]`).append(b);
    }
    this.listen.onChange((v) => {
      this.p.listen = v;
      this.changed();
    });
    this.listen.paint();

    for (const id of VZ_STRIPS) {
      const tab = this.$(`.tab[data-strip="${id}"]`);
      tab.addEventListener("click", () => {
        if (!tab.classList.contains("na")) this.selectStrip(id);
      });
    }
    // Over a band strip the wheel sets the band's width.
    for (let n = 1; n <= 4; n++) {
      this.$(`.strip[data-strip="b${n}"]`).addEventListener("wheel", (e) => this.wheelQ(n, e), { passive: false });
    }
  }

  selectStrip(id) {
    this.selected = id;
    for (const el of this.$$(".tab, .strip")) {
      const on = el.dataset.strip === id;
      if (el.classList.contains("tab")) {
        el.classList.toggle("on", on);
        el.setAttribute("aria-selected", String(on));
      } else el.hidden = !on;
    }
    for (const knob of Object.values(this.knobs)) knob.draw();
  }

  /** Whether a strip lives under the selected model. */
  stripLive(id) {
    const model = this.model();
    if (id === "hp") return vzAvailable.highPass(model);
    if (id === "lp") return vzAvailable.lowPass(model);
    return vzAvailable.band(model, Number(id.slice(1)));
  }

  /** Dims what the model lacks, fixes the slopes, re-lands the stepped knobs, lights the tab dots,
      and moves the selection off a strip that died. */
  applyModel() {
    const model = this.model();
    for (const id of VZ_STRIPS) {
      const live = this.stripLive(id);
      setAvailable(this.$(`.tab[data-strip="${id}"]`), live);
      setAvailable(this.$(`.strip[data-strip="${id}"]`), live);
      const lit = id === "hp" ? this.p.hpon > 0.5 : id === "lp" ? this.p.lpon > 0.5
        : this.p[`${id}on`] > 0.5 && Math.round(this.p[`${id}shape`]) !== 0;
      this.$(`.tab[data-strip="${id}"]`).classList.toggle("lit", lit);
    }
    for (let n = 1; n <= 4; n++) {
      setAvailable(this.knobs[`b${n}q`].el, this.knobActive(`b${n}q`));
      setAvailable(this.knobs[`b${n}thresh`].el, this.knobActive(`b${n}thresh`));
    }
    const slopesFree = vzAvailable.slopes(model);
    for (const id of ["hpslope", "lpslope"]) {
      this.choices[id].fix(!slopesFree);
      setAvailable(this.choices[id].el, slopesFree);
    }
    for (const knob of Object.values(this.knobs)) if (knob.raw !== undefined) knob.reland();
    const info = VZ_MODELS[model];
    this.$(".model-note").textContent = info.note;
    this.$(".topo-badge").textContent = info.badge;
    this.$(".topo-name").textContent = info.name;
    this.$(".topo-line").textContent = info.topology;
    if (!this.stripLive(this.selected)) this.selectStrip(VZ_STRIP_FALLBACK.find((id) => this.stripLive(id)));
  }

  buildRail() {
    const select = this.$(".presets");
    select.title = VZ_HELP.presets;
    this.fillPresetMenu(select, VZ_PRESET_LABELS);
    select.options[0].hidden = true;
    select.addEventListener("change", () => {
      const index = Number(select.value);
      select.value = "-1";
      this.choosePreset(index);
    });
    this.$(".slot-switches").append(this.$(".to-rear"));
    this.installFlip(".to-rear", ".to-front");
  }

  choosePreset(index) {
    const presets = jxPresets();
    if (!(index >= 0 && index < presets.length) || this.sendPreset(index)) return;
    // Browser mode: the page resets its own controls and applies the preset's values.
    const values = { ...VZ_DEFAULTS, ...presets[index].values };
    for (const [id, v] of Object.entries(values)) {
      if (VZ_PRESET_KEEP.includes(id)) continue;
      if (this.knobs[id]) this.knobs[id].set(v);
      else if (this.toggles[id]) this.toggles[id].send(v > 0.5);
      else if (this.choices[id]) this.choices[id].choose(v);
    }
    this.banks.modeChoice.choose(0);
    this.banks.bankChoice.show(0);
    this.listen.set(0);
  }

  buildRear() {
    for (const [name, info] of VZ_MODELS.map((m) => [m.name, m])) {
      const row = document.createElement("div");
      row.className = "family-row";
      const title = document.createElement("span");
      title.className = "family-name";
      title.textContent = name;
      const text = document.createElement("span");
      text.className = "family-text";
      text.textContent = info.family;
      row.append(title, text);
      this.$(".families").append(row);
    }
  }

  /* ---- graph ---- */

  buildGraph() {
    const canvas = this.$(".graph");
    canvas.title = VZ_HELP.scope;
    canvas.addEventListener("pointerdown", (e) => this.graphDown(e));
    canvas.addEventListener("pointermove", (e) => this.graphMove(e));
    canvas.addEventListener("pointerup", () => this.graphUp());
    canvas.addEventListener("pointercancel", () => this.graphUp());
    canvas.addEventListener("dblclick", (e) => this.graphDoubleClick(e));
    canvas.addEventListener("wheel", (e) => {
      const { x, y } = this.graphPoint(e);
      const h = vzHandleAt(this.handles || [], x, y, VZ_HANDLE_WHEEL);
      if (h) this.wheelQ(h.band, e);
    }, { passive: false });
    if (typeof ResizeObserver !== "undefined") new ResizeObserver(() => this.drawGraph()).observe(canvas);
  }

  takeResponse(r) {
    const accepted = vzAcceptResponse(r);
    if (!accepted) return;
    this.response = accepted;
    this.range = vzRange(accepted);
    this.$(".range").textContent = `±${this.range} dB`;
    this.drawGraph();
  }

  /** The page's own node for band n, for a payload without one. */
  fallbackNode(n) {
    const shape = Math.round(this.p[`b${n}shape`]);
    return {
      band: n, enabled: this.p[`b${n}on`] > 0.5 && shape !== 0, frequency: this.p[`b${n}freq`], gain: this.p[`b${n}gain`],
      q: this.p[`b${n}q`], shape: VZ_SHAPE_TYPE[shape] ?? 0, dynamic: this.p[`b${n}dyn`] > 0.5, qactive: vzAvailable.q(this.model(), n),
    };
  }

  geometry() {
    const canvas = this.$(".graph");
    return vzGeometry(canvas.clientWidth, canvas.clientHeight, this.range || 12);
  }

  drawGraph() {
    const canvas = this.$(".graph");
    const c = canvas && canvasContext(canvas, this);
    if (!c) return;
    const g = vzGeometry(c.w, c.h, this.range || 12);
    this.handles = vzHandles(this.response, g, (n) => this.fallbackNode(n));
    vzDrawGraph(c.ctx, g, vzGraphColours(this), {
      response: this.response, handles: this.handles, dyn: this.dyn, listening: Math.round(this.p.listen) !== 0,
    });
  }

  /** A pointer event's point in the graph's own pixels. */
  graphPoint(e) {
    const rect = this.$(".graph").getBoundingClientRect();
    const k = this.viewScale || 1;
    return { x: (e.clientX - rect.left) / k, y: (e.clientY - rect.top) / k };
  }

  graphDown(e) {
    if (e.button !== 0) return;
    const { x, y } = this.graphPoint(e);
    const h = vzHandleAt(this.handles || [], x, y, VZ_HANDLE_GRAB);
    if (!h) return;
    e.preventDefault();
    const n = h.band;
    this.selectStrip(`b${n}`);
    const knobs = [this.knobs[`b${n}freq`]];
    if (h.node.shape !== VZ_TYPE.notch) knobs.push(this.knobs[`b${n}gain`]);
    for (const knob of knobs) knob.beginGesture();
    this.handleDrag = { band: n, knobs, gain: knobs.length > 1 };
    try {
      this.$(".graph").setPointerCapture(e.pointerId);
    } catch (_) {
      /* capture is a nicety */
    }
  }

  graphMove(e) {
    if (!this.handleDrag) return;
    const { x, y } = this.graphPoint(e);
    const g = this.geometry();
    const n = this.handleDrag.band;
    this.knobs[`b${n}freq`].set(20 * Math.pow(1000, g.fx(x)));
    if (this.handleDrag.gain) this.knobs[`b${n}gain`].set(24 - 48 * g.fy(y));
  }

  graphUp() {
    if (!this.handleDrag) return;
    for (const knob of this.handleDrag.knobs) knob.endGesture();
    this.handleDrag = null;
  }

  graphDoubleClick(e) {
    const { x, y } = this.graphPoint(e);
    const g = this.geometry();
    const hit = vzHandleAt(this.handles || [], x, y, VZ_HANDLE_GRAB);
    if (hit) return this.selectStrip(`b${hit.band}`);
    if (!g.inside(x, y)) return;
    const f = 20 * Math.pow(1000, g.fx(x));
    const sleeping = [1, 2, 3, 4].filter(
      (n) => (this.p[`b${n}on`] <= 0.5 || Math.round(this.p[`b${n}shape`]) === 0) && vzAvailable.band(this.model(), n)
    );
    if (sleeping.length === 0) {
      const nearest = vzHandleAt(this.handles || [], x, y, Infinity);
      if (nearest) this.selectStrip(`b${nearest.band}`);
      return;
    }
    const octaves = (n) => Math.abs(Math.log2(f / this.p[`b${n}freq`]));
    const n = sleeping.reduce((best, m) => (octaves(m) < octaves(best) ? m : best));
    this.knobs[`b${n}freq`].setInGesture(f);
    const shape = Math.round(this.p[`b${n}shape`]);
    if (shape !== VZ_SHAPE_NOTCH) this.knobs[`b${n}gain`].setInGesture((this.range || 12) * (1 - 2 * g.fy(y)));
    if (shape === 0) this.choices[`b${n}shape`].choose(1);
    this.toggles[`b${n}on`].send(true);
    this.selectStrip(`b${n}`);
  }

  /** The wheel on a band's handle or strip widens or narrows it, where the model lets its Q move. */
  wheelQ(n, e) {
    e.preventDefault();
    if (!this.knobActive(`b${n}q`)) return;
    const knob = this.knobs[`b${n}q`];
    knob.set(knob.value * Math.pow(20 / 0.1, (e.deltaY < 0 ? 1 : -1) / 60));
  }

  /* ---- meters ---- */

  renderMeters(m, now = performance.now()) {
    const dt = this.lastMeters === null ? 1 / 30 : Math.min(0.1, Math.max(0, (now - this.lastMeters) / 1000));
    this.lastMeters = now;
    const num = (v, fallback) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
    for (const key of ["in", "out"]) {
      const target = Math.pow(10, Math.max(-70, num(m[key], -70)) / 20);
      const level = 20 * Math.log10(Math.max(1e-6, vuStep(this.vu[key], target, dt)));
      this.$(`.meter-${key} .fill`).style.width = `${clampValue(((level + 60) / 66) * 100, 0, 100)}%`;
      this.$(`.meter-${key} .num`).textContent = vzLevelText(level);
    }
    const colour = clampValue(num(m.color, 0), 0, 1);
    this.$(".meter-line .fill").style.width = `${colour * 100}%`;
    this.$(".meter-line .num").textContent = `${Math.round(colour * 100)}%`;
    const rail = num(m.rail, 1);
    this.$(".rail-value").textContent = rail.toFixed(3);
    this.$(".rail-bar .fill").style.width = `${clampValue(((rail - 0.8) / 0.2) * 100, 0, 100)}%`;

    const dyn = [0, 1, 2, 3].map((i) => num(Array.isArray(m.dyn) ? m.dyn[i] : 0, 0));
    this.dyn = dyn;
    const moved = dyn.some((v, i) => Math.abs(v - this.lastDyn[i]) > 0.12);
    const anyDynamic = [1, 2, 3, 4].some((n) => this.p[`b${n}dyn`] > 0.5);
    this.lastDyn = dyn;
    if (moved && anyDynamic) this.drawGraph();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    this.takeResponse(vzSimResponse(this.p));
    const s = { raw: -40, phraseLeft: 0, phraseLevel: -40 };
    const frame = (dt) => {
      jxSimProgram(s, dt);
      const level = s.raw + 2 * Math.random() - 1;
      const out = level + this.p.output + this.p.input;
      const dyn = [1, 2, 3, 4].map((n) => {
        if (this.p[`b${n}dyn`] <= 0.5) return 0;
        return this.p[`b${n}gain`] * clampValue((level + this.p.input - this.p[`b${n}thresh`]) / 9, 0, 1);
      });
      const colour = this.p.coloron > 0.5 && this.model() !== 0 ? (this.p.drive / 100) * clampValue((level + 40) / 40, 0, 1) : 0;
      this.renderMeters({ in: level + this.p.input, out, color: colour, rail: 1, dyn });
    };
    if (jxReducedMotion()) frame(1 / 30);
    else jxAnimate(frame);
  }
}

const VZ_STYLE = `
:host {
  ${Object.entries(vzPaletteTokens(VZ_PALETTES.vz[1])).map(([k, v]) => `${k}: ${v};`).join(" ")}
  --on-accent: #071015;
  --sans: "Segoe UI", system-ui, sans-serif;
  --mono: "Cascadia Mono", "Cascadia Code", Consolas, monospace;
  font-family: var(--sans);
  color: var(--ink);
}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 712px; height: 606px; position: relative; perspective: 2000px; color: var(--ink); }
${JX_FLIP_CSS}
.flipper { transition: transform 0.55s cubic-bezier(.55, 0, .2, 1); }
.face { transition: visibility 0s linear 0.275s; background: var(--panel); padding: 7px 9px; gap: 5px; }
@media (prefers-reduced-motion: reduce) { .flipper, .face { transition: none; } }
.module.off .front .graph-shell, .module.off .front .strips, .module.off .front .master { opacity: 0.55; }

button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--ink); white-space: nowrap; }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(150)}
/* The menu sits in a display well: its text takes the display's ink, which reads on every palette's well. */
select.presets { color: var(--display-ink); width: 150px;
  background-image: linear-gradient(45deg, transparent 50%, var(--display-ink) 50%), linear-gradient(135deg, var(--display-ink) 50%, transparent 50%); }
select.presets option { color: var(--display-ink); }
.cap, .knob-label { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--ink-dim); }
.num, .knob-readout, .readout { font-family: var(--mono); font-variant-numeric: tabular-nums; }

.rail { display: flex; align-items: center; gap: 8px; min-height: 59px; }
.brand { flex: 0 0 auto; }
.wordmark { font-size: 21px; font-weight: 800; letter-spacing: 0.06em; line-height: 1; }
.wordmark span { color: var(--accent); }
.family { font-size: 9px; letter-spacing: 0.1em; color: var(--ink-dim); margin-top: 4px; white-space: nowrap; }
.slot-model { flex: 1; display: flex; justify-content: center; }
.model-tabs > button { display: flex; flex-direction: column; align-items: center; gap: 1px; padding: 4px 6px; min-width: 58px; }
.model-tabs .badge { font-family: var(--mono); font-size: 12px; font-weight: 700; }
.model-tabs .name { font-size: 9px; }
.slot-switches { display: flex; align-items: center; gap: 4px; }
.sw { min-width: 30px; }
.power { width: 22px; height: 22px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #27303c, #0d1117); }
.power.on { background: radial-gradient(circle at 40% 35%, #c9f6ff, var(--accent) 60%, var(--accent-deep)); border-color: var(--accent-hi);
  box-shadow: 0 0 8px var(--accent); }

.graph-shell { display: grid; grid-template-columns: 1fr 98px; gap: 6px; height: 266px; }
.scope { position: relative; background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; overflow: hidden; }
canvas { display: block; }
canvas.graph { width: 100%; height: 264px; cursor: crosshair; touch-action: none; }
.scope-head { position: absolute; left: 42px; right: 12px; top: 5px; display: flex; align-items: center; gap: 8px;
  font-size: 9px; color: var(--display-ink); pointer-events: none; }
.scope-tag { flex: 1; letter-spacing: 0.08em; white-space: nowrap; }
.range { font-family: var(--mono); }
.legend { display: flex; gap: 6px; font-family: var(--mono); }
.legend span::before { content: ""; display: inline-block; width: 8px; height: 2px; margin-right: 3px; vertical-align: middle;
  background: currentColor; }
.legend .l-total::before { background: var(--accent); height: 3px; }
.legend .l1::before { background: var(--band1); }
.legend .l2::before { background: var(--band2); }
.legend .l3::before { background: var(--band3); }
.legend .l4::before { background: var(--band4); }
.telemetry { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 6px 6px;
  display: flex; flex-direction: column; gap: 7px; color: var(--display-ink); }
.meter .meter-head { display: flex; justify-content: space-between; font-size: 9px; letter-spacing: 0.08em; }
.meter .num { font-size: 9px; letter-spacing: 0; }
${JX_BAR_CSS}
.telemetry .bar { margin-top: 2px; }
.model-note { margin-top: auto; font-size: 9px; line-height: 1.35; color: var(--display-ink); }

.tabs { display: flex; gap: 3px; }
.tab { flex: 1; display: flex; align-items: center; justify-content: center; gap: 5px; height: 22px; }
.tab.pass { flex: 0 0 86px; }
.tab .dot { width: 6px; height: 6px; border-radius: 50%; border: 1px solid var(--ink-dim); }
.tab.lit .dot { background: var(--accent-hi); border-color: var(--accent-hi); }
.tab.on .dot { border-color: var(--on-accent); }
.tab.on.lit .dot { background: var(--on-accent); }
.tab .swatch-bar { width: 10px; height: 3px; border-radius: 1px; }
.strips { flex: 1; min-height: 104px; border: 1px solid var(--line); border-radius: 4px; padding: 4px 10px; }
.strip { display: flex; align-items: center; gap: 14px; height: 100%; }
.strip[hidden] { display: none; }
.strip-side { flex: 1; display: flex; flex-direction: column; gap: 6px; min-width: 0; }
.strip-head { display: flex; align-items: center; gap: 6px; }
.strip-title { font-size: 11px; font-weight: 700; letter-spacing: 0.14em; border-left: 4px solid var(--accent); padding-left: 6px; }
.strip[data-strip="b1"] .strip-title { border-left-color: var(--band1); }
.strip[data-strip="b2"] .strip-title { border-left-color: var(--band2); }
.strip[data-strip="b3"] .strip-title { border-left-color: var(--band3); }
.strip[data-strip="b4"] .strip-title { border-left-color: var(--band4); }
.tab[data-strip="b1"] .swatch-bar { background: var(--band1); }
.tab[data-strip="b2"] .swatch-bar { background: var(--band2); }
.tab[data-strip="b3"] .swatch-bar { background: var(--band3); }
.tab[data-strip="b4"] .swatch-bar { background: var(--band4); }
.caption { font-size: 9px; color: var(--ink-dim); }
.listen { font-size: 11px; padding: 0 6px; }
.strip-knobs { display: flex; align-items: flex-end; gap: 6px; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 0; min-width: 62px; }
${JX_KNOB_CSS}
.knob-label { line-height: 11px; }
.knob-readout { line-height: 12px; }

.master { display: flex; align-items: center; gap: 10px; min-height: 70px; }
.staging { width: 112px; }
.staging .title { font-size: 10px; font-weight: 700; letter-spacing: 0.14em; }
.staging .hint { font-size: 9px; color: var(--ink-dim); margin-top: 3px; line-height: 1.3; }
.master-knobs { display: flex; gap: 2px; }
.master-knobs .knob { min-width: 58px; }
.compare { display: flex; flex-direction: column; gap: 6px; align-items: flex-start; }
.topology { flex: 1; min-width: 0; background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 5px 7px;
  color: var(--display-ink); align-self: stretch; display: flex; flex-direction: column; justify-content: center; gap: 2px; }
.topo-head { display: flex; align-items: baseline; gap: 6px; }
.topo-badge { font-family: var(--mono); font-weight: 700; font-size: 12px; color: var(--display-ink); }
.topo-name { font-size: 10px; font-weight: 700; }
.topo-line { font-size: 9px; line-height: 1.3; }

.foot { display: flex; align-items: center; gap: 8px; font-size: 9px; color: var(--ink-dim); }
.foot .module-line { flex: 1; letter-spacing: 0.06em; }

.rear-rail { display: flex; align-items: center; gap: 10px; min-height: 50px; }
.rear-rail .titles { flex: 1; }
.rear-sub { font-size: 9px; letter-spacing: 0.12em; color: var(--ink-dim); text-transform: uppercase; margin-top: 4px; }
.build { font-family: var(--mono); font-size: 9px; color: var(--ink-dim); }
.cards { flex: 1; display: grid; grid-template-columns: 1.1fr 1.25fr 1fr; grid-template-rows: auto 1fr; gap: 8px; min-height: 0; }
.card.service-card { grid-column: 1 / -1; }
.card { border: 1px solid var(--line); border-radius: 4px; padding: 7px 9px; display: flex; flex-direction: column; gap: 6px; min-height: 0; }
.card-title { font-size: 10px; font-weight: 700; letter-spacing: 0.14em; text-transform: uppercase; }
.card-text { font-size: 10px; line-height: 1.4; color: var(--ink-dim); }
.service { display: flex; gap: 18px; justify-content: center; }
.service .knob { min-width: 86px; }
.live-rail { display: grid; grid-template-columns: auto 1fr auto; margin: 0 60px; gap: 8px; align-items: center; font-size: 9px; letter-spacing: 0.1em;
  color: var(--ink-dim); }
.live-rail .rail-value { font-family: var(--mono); color: var(--ink); letter-spacing: 0; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; }
${JX_SWATCH_CSS}
.css-buttons { display: flex; gap: 6px; }
.families { display: flex; flex-direction: column; gap: 8px; }
.family-row { display: grid; grid-template-columns: 1fr; gap: 2px; font-size: 10px; line-height: 1.35; }
.family-name { font-weight: 700; }
.family-text { color: var(--ink-dim); }
.plate { background: var(--well); border: 1px solid var(--line); border-radius: 3px; padding: 7px 9px; display: grid;
  grid-template-columns: 1fr; gap: 3px; font-size: 10px; letter-spacing: 0.08em; color: var(--display-ink); }
.plate .v { font-family: var(--mono); margin-bottom: 7px; }
${jxCssOverlayStyle(560)}`;

const VZ_BAND_STRIP = (n) => `
   <div class="strip" data-strip="b${n}" hidden>
    <div class="strip-side">
     <div class="strip-head"><span class="strip-title">BAND ${n}</span><span data-slot="b${n}listen"></span><span data-slot="b${n}dyn"></span><span data-slot="b${n}on"></span></div>
     <div data-slot="b${n}shape"></div>
     <div class="caption">Drag handle ${n} on the graph; scroll it (or this strip) for width.</div>
    </div>
    <div class="strip-knobs"><span data-slot="b${n}freq"></span><span data-slot="b${n}gain"></span><span data-slot="b${n}q"></span><span data-slot="b${n}thresh"></span></div>
   </div>`;

const VZ_PASS_STRIP = (id, title, caption) => `
   <div class="strip" data-strip="${id}" hidden>
    <div class="strip-side">
     <div class="strip-head"><span class="strip-title">${title}</span><span data-slot="${id}on"></span></div>
     <div data-slot="${id}slope"></div>
     <div class="caption">${caption}</div>
    </div>
    <div class="strip-knobs"><span data-slot="${id}freq"></span></div>
   </div>`;

const VZ_MARKUP = `
<div class="module">
 <div class="flipper">
 <section class="face front">
  <div class="rail">
   ${jxBrandMarkup("VZ", "console · precision equalizer")}
   <div class="slot-model"></div>
   <div class="slot-switches"><button type="button" class="to-rear">Rear</button></div>
  </div>
  <div class="graph-shell">
   <div class="scope">
    <canvas class="graph"></canvas>
    <div class="scope-head">
     <span class="scope-tag">Exact target response · filter cascade</span>
     <span class="range">±12 dB</span>
     <span class="legend"><span class="l-total">Total</span><span class="l1">1</span><span class="l2">2</span><span class="l3">3</span><span class="l4">4</span></span>
    </div>
   </div>
   <div class="telemetry">
    <div class="meter meter-in"><div class="meter-head"><span>IN</span><span class="num">−∞</span></div><div class="bar"><div class="fill"></div></div></div>
    <div class="meter meter-out"><div class="meter-head"><span>OUT</span><span class="num">−∞</span></div><div class="bar"><div class="fill"></div></div></div>
    <div class="meter meter-line"><div class="meter-head"><span>LINE</span><span class="num">0%</span></div><div class="bar"><div class="fill"></div></div></div>
    <div class="model-note"></div>
   </div>
  </div>
  <div class="tabs" role="tablist">
   <button type="button" class="tab pass" data-strip="hp" role="tab"><span class="dot"></span>HPF</button>
   ${[1, 2, 3, 4].map((n) => `<button type="button" class="tab" data-strip="b${n}" role="tab"><span class="dot"></span>Band ${n}<span class="swatch-bar"></span></button>`).join("")}
   <button type="button" class="tab pass" data-strip="lp" role="tab"><span class="dot"></span>LPF</button>
  </div>
  <div class="strips">
   ${VZ_PASS_STRIP("hp", "HIGH-PASS", "20 Hz — 2 kHz · model-aware slope")}
   ${[1, 2, 3, 4].map(VZ_BAND_STRIP).join("")}
   ${VZ_PASS_STRIP("lp", "LOW-PASS", "1 kHz — 30 kHz · model-aware slope")}
  </div>
  <div class="master">
   <div class="staging"><div class="title">GAIN STAGING</div><div class="hint">Trims and blend sit outside the graph.</div></div>
   <div class="master-knobs"><span data-slot="input"></span><span data-slot="drive"></span><span data-slot="mix"></span><span data-slot="output"></span></div>
   <div class="compare"><span class="ab-host"></span><select class="presets" aria-label="Presets"></select></div>
   <div class="topology"><div class="topo-head"><span class="topo-badge"></span><span class="topo-name"></span></div><div class="topo-line"></div></div>
  </div>
  <div class="foot">
   <span class="module-line">Module 05 · ordinary plug-in · coordinator-aware chassis socket</span>
   <span class="slot-mode"></span><span class="slot-bank"></span>
  </div>
 </section>
 <section class="face rear">
  <div class="rear-rail">
   <div class="titles">
    <div class="wordmark">JX <span>VZ</span></div>
    <div class="rear-sub">rear service panel</div>
   </div>
   <div class="build"></div>
   <button type="button" class="to-front">Front</button>
  </div>
  <div class="cards">
   <div class="card service-card">
    <div class="card-title">Service trims · supply</div>
    <div class="card-text">Drive Cal sets how hard full scale drives the line stage; the unit, its pair drift and the rack frame pick the hardware it behaves like and the supply it shares.</div>
    <div class="service"><span data-slot="cal"></span><span data-slot="draw"></span><span data-slot="unit"></span><span data-slot="pair"></span><span data-slot="chassis"></span></div>
    <div class="live-rail"><span>LIVE RAIL</span><div class="bar rail-bar"><div class="fill"></div></div><span class="rail-value">1.000</span></div>
   </div>
   <div class="card">
    <div class="card-title">Faceplate theme</div>
    <div class="card-text theme-hint">Pick a palette, or restyle the faceplate with your own CSS.</div>
    <div class="swatches"></div>
    <div class="css-buttons"><button type="button" class="css-open">Custom CSS…</button><button type="button" class="css-clear">Clear CSS</button></div>
   </div>
   <div class="card">
    <div class="card-title">Five response families</div>
    <div class="families"></div>
   </div>
   <div class="card">
    <div class="card-title">Calibration plate</div>
    <div class="plate">
     <span class="k">FILTER ENGINE</span><span class="v">64-BIT TARGET</span>
     <span class="k">LINE STAGE</span><span class="v">MODEL SPECIFIC</span>
     <span class="k">LATENCY</span><span class="v">0 SAMPLES</span>
     <span class="k">RACK DRAW</span><span class="v">0.25 / 0.35 / 0.45</span>
     <span class="k">CHASSIS FRAME</span><span class="v plate-frame">1</span>
     <span class="k">UNIT</span><span class="v plate-unit">JX-VZ-01</span>
    </div>
   </div>
  </div>
  <div class="foot"><span class="module-line">Gravelhorn Labs · topology names describe behavior, not branded affiliation</span></div>
 </section>
 </div>
</div>
`;

if (!customElements.get(VZ_TAG)) customElements.define(VZ_TAG, JxVzModule);
