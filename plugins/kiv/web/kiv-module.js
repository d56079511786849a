/* The program-EQ faceplate module: <jx-kiv>. */

const KIV_TAG = "jx-kiv";
const KIV_HOUSE_COLOURS = { panel: "#17181B", accent: "#5B93C8" };

const KIV_THEMES = {
  graphite: { name: "JX Graphite", swatch: KIV_HOUSE_COLOURS, tokens: {} },
  soldark: jxThemeFromColours("Solarized Dark", "#073642 #0a4150 #002b36 #002b36 #eee8d5 #93a1a1 #586e75 #0e4a5a #0c4553 #cb4b16 #e0693a #fdf6e3 #0e4a5a #0a4150 #06333f #eee8d5 #083c4a #93a1a1 #586e75".split(" ")),
  sollight: jxThemeFromColours("Solarized Light", "#eee8d5 #f6f0dd #e2dbc4 #002b36 #073642 #586e75 #93a1a1 #d9d2bc #ded7c1 #b58900 #d1a317 #fdf6e3 #d3cbb4 #fdf6e3 #e6dfc8 #073642 #0a414f #93a1a1 #586e75".split(" ")),
  mocha: jxThemeFromColours("Catppuccin Mocha", "#1e1e2e #242438 #181825 #11111b #cdd6f4 #a6adc8 #6c7086 #313244 #2a2a3c #fab387 #f8c8a8 #11111b #313244 #313244 #1e1e2e #cdd6f4 #1f1f30 #a6adc8 #585b70".split(" ")),
  latte: jxThemeFromColours("Catppuccin Latte", "#eff1f5 #f8f9fb #dce0e8 #11111b #4c4f69 #6c6f85 #9ca0b0 #d8dce4 #e0e4ea #fe640b #ff7f33 #eff1f5 #d5d9e1 #ffffff #dfe3ea #4c4f69 #1f1f30 #a6adc8 #585b70".split(" ")),
};

const KIV_CSS_TEMPLATE = `/* custom CSS — override the faceplate tokens, e.g. */
jx-kiv { --accent: #d08a4a; }
`;

/** Pixels of vertical drag that turn a pot or trim through its whole travel. */
const KIV_KNOB_TRAVEL_PX = 220;
// Shift held: a drag moves a fifth as far.
const KIV_FINE_DRAG = 0.2;

/** The controls the compare slots capture through their relays; the EQ banks go by value. */
const KIV_AB_PARAMS = [
  ...["input", "output", "core", "drive", "unit", "draw", "pair"].map((id) => [id, "slider"]),
  ...["term", "nfb", "channelmode"].map((id) => [id, "combo"]),
  ...["coloron", "delta"].map((id) => [id, "toggle"]),
];

const KIV_POT_IDS = ["eqplowboost", "eqplowatten", "eqphiboost", "eqpbandwidth", "eqphiatten", "meqlowpeak", "meqdip", "meqhipeak"];
const KIV_INDEX_IDS = ["eqplowfreq", "eqphifreq", "eqphiattenfreq", "meqlowfreq", "meqdipfreq", "meqhifreq", "eqpin", "meqin"];

const KIV_CHOICES = {
  eqplowfreq: ["20", "30", "60", "100"],
  eqphifreq: ["3k", "4k", "5k", "8k", "10k", "12k", "16k"],
  eqphiattenfreq: ["5k", "10k", "20k"],
  meqlowfreq: ["200", "300", "500", "700", "1k"],
  meqdipfreq: ["200", "300", "500", "700", "1k", "1.5k", "2k", "3k", "4k", "5k", "7k"],
  meqhifreq: ["1.5k", "2k", "3k", "4k", "5k"],
  term: ["600R Term", "Unterm", "Bridge"],
  nfb: ["-6 dB", "-3 dB", "Cal", "+3 dB", "+6 dB"],
};

const UNDER = "\n\nUnder the hood: ";
const KIV_HELP = {
  eqplowboost: "Low shelf boost at the chosen frequency." + UNDER + "the wiper of the low-boost resistor, which lifts the shunt capacitor off ground.",
  eqplowatten: "Low cut at the same frequency; with boost it makes the famous dip-above-the-bump." + UNDER + "a series resistor across the low capacitor.",
  eqplowfreq: "Frequency of the low boost and cut, in cycles per second." + UNDER + "switches the low capacitor pair.",
  eqphiboost: "Resonant high boost." + UNDER + "the 12 k pot feeding the series LC tuned to the chosen frequency.",
  eqpbandwidth: "Width of the high boost: broad to the right, sharp to the left." + UNDER + "the resistor in series with the resonant branch.",
  eqphifreq: "Centre of the high boost, kilocycles." + UNDER + "switches capacitor and inductor of the resonant branch.",
  eqphiatten: "High shelf cut." + UNDER + "the 1 k pot into a capacitor to the return.",
  eqphiattenfreq: "Where the high cut starts." + UNDER + "switches the attenuation capacitor.",
  meqlowpeak: "Mid-range low peak." + UNDER + "a series L-R-C branch from the low-peak pot's wiper.",
  meqlowfreq: "Frequency of the low peak." + UNDER + "switches the branch's coil and capacitor.",
  meqdip: "Mid-range dip." + UNDER + "a series L-R-C branch to ground from the dip pot.",
  meqdipfreq: "Frequency of the dip." + UNDER + "eleven coil and capacitor pairs.",
  meqhipeak: "Mid-range high peak." + UNDER + "a series L-R-C branch into the output node.",
  meqhifreq: "Frequency of the high peak." + UNDER + "switches the branch's coil and capacitor.",
  eqpin: "Program EQ in circuit." + UNDER + "out, its network and make-up stage leave the path.",
  meqin: "Midrange EQ in circuit." + UNDER + "out, its network leaves the path.",
  input: "Level into the unit." + UNDER + "a clean gain ahead of the networks.",
  output: "Level out of the unit." + UNDER + "a clean gain after the make-up stages.",
  drive: "How hard the circuit works, without changing the level." + UNDER + "lifts the signal into the cores and valves and divides it back out afterwards.",
  core: "Size of the coil cores: small cores saturate early." + UNDER + "scales the field per ampere of every inductor.",
  cal: "Drive calibration: how many volts full scale puts on the circuit." + UNDER + "scales the level in and back out, like Drive.",
  draw: "How much supply current this unit draws in a rack frame." + UNDER + "more draw sags the shared supply for every unit in the frame.",
  unit: "Which physical unit of the batch you are using." + UNDER + "each unit has its own valve drive, core and capacitor tolerances.",
  pair: "Drift of the right channel toward another unit." + UNDER + "moves its tolerances toward the partner unit's.",
  chassis: "Which rack frame this unit joins." + UNDER + "units in one frame share a power supply and hear each other.",
  term: "What the unit sees at its input." + UNDER + "600-ohm terminated, unterminated or bridging: the source resistance of both networks.",
  nfb: "Feedback of the make-up valves: less feedback, more colour." + UNDER + "the loop gain of the recovery amplifiers, calibrated at Cal.",
  meq500mod: "The 500-cycle service modification of the low peak." + UNDER + "gives the 500 position its own 0.47 µF capacitor.",
  coloron: "Valve make-up stages and output transformers." + UNDER + "run at twice the rate; off leaves the passive networks alone.",
  delta: "Delta: hear only what the EQ changes." + UNDER + "the output less the input sent through the same anti-alias filters.",
  power: "Power. Off passes the input untouched." + UNDER + "a 30 ms crossfade to the dry signal.",
  channelmode: "Linked runs bank A on both channels; Dual Mono and Mid-Side give the right (or side) channel bank B.",
  bank: "Which bank the controls edit; only in Dual Mono and Mid-Side.",
  presets: "Factory settings." + UNDER + "everything but power, Drive Cal and the chassis frame is reset first, bank B included.",
  customCss: "Your own faceplate colours: CSS that sets the faceplate's tokens; APPLY uses it and keeps it with the plug-in." + UNDER + ".css files in the themes folder shown here appear as swatches when the window reopens.",
  ab: "Three quick compare slots." + UNDER + "they hold both EQ banks and everything else except the rack frame, Drive Cal and power.",
  scope: "The response of the bank on view, input and output included." + UNDER + "the circuit's networks solved in the frequency domain.",
};

function kivSigned(v) {
  const text = v.toFixed(1);
  return `${Number(text) > 0 ? "+" : Number(text) < 0 ? "" : "+"}${Number(text) === 0 ? "0.0" : text} dB`;
}

/** Readouts of the knobs, in plain parameter units. */
function kivFormat(param, v) {
  switch (param) {
    case "input":
    case "output":
    case "drive":
      return kivSigned(v);
    case "core":
    case "cal":
    case "draw":
      return `×${v.toFixed(2)}`;
    case "unit":
      return `#${Math.round(v)}`;
    case "chassis":
      return `F${Math.round(v)}`;
    case "pair":
      return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
    default:
      return v.toFixed(1);
  }
}

/**
 * A stepped selector on a combo relay: the choice's label between ◂ ▸, the wheel steps it.
 */
class KivStep {
  constructor(param, label, help) {
    this.param = param;
    this.labels = KIV_CHOICES[param] || [];
    this.index = jxDefault(param);
    this.state = null;
    const el = document.createElement("div");
    el.className = "step";
    el.dataset.param = param;
    el.title = help || "";
    const down = makeButton("◂", "step-btn");
    const value = document.createElement("span");
    value.className = "step-value readout";
    const up = makeButton("▸", "step-btn");
    const caption = document.createElement("div");
    caption.className = "knob-label";
    caption.textContent = label;
    const row = document.createElement("div");
    row.className = "step-row";
    row.append(down, value, up);
    el.append(row, caption);
    down.addEventListener("click", () => this.set(this.index - 1));
    up.addEventListener("click", () => this.set(this.index + 1));
    el.addEventListener("wheel", (e) => {
      e.preventDefault();
      this.set(this.index + (e.deltaY > 0 ? -1 : 1));
    }, { passive: false });
    this.el = el;
    this.value = value;
    this.paint();
  }

  bind(bus) {
    const state = bus ? bus.getComboBoxState(this.param) : null;
    if (!state) return;
    this.state = state;
    const read = () => {
      const choices = state.properties && Array.isArray(state.properties.choices) ? state.properties.choices : null;
      if (choices && choices.length) this.labels = choices;
      this.index = clampValue(state.getChoiceIndex(), 0, Math.max(0, this.labels.length - 1));
      this.paint();
    };
    state.valueChangedEvent.addListener(read);
    state.propertiesChangedEvent.addListener(read);
    read();
  }

  set(i) {
    const next = clampValue(Math.round(i), 0, Math.max(0, this.labels.length - 1));
    if (next === this.index) return;
    this.index = next;
    this.paint();
    if (this.state) this.state.setChoiceIndex(next);
  }

  paint() {
    this.value.textContent = this.labels[this.index] ?? "–";
  }
}

/** The compare slots with both EQ banks by value; slots from before the banks kept bank A's
    pots normalised beside the other controls. */
class KivAbSlots extends JxBankAbSlots {
  legacyBankA(slot) {
    const legacy = {};
    for (const id of KIV_POT_IDS) if (id in slot) legacy[id] = slot[id] * 10;
    for (const id of KIV_INDEX_IDS) if (id in slot) legacy[id] = slot[id];
    return Object.keys(legacy).length ? legacy : null;
  }
}

class JxKiv extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.knobs = {};
    this.toggles = {};
    this.steps = {};
    this.response = null;

    this.buildShell(KIV_STYLE, KIV_MARKUP);
    this.buildKnobs();
    this.buildSteps();
    this.buildToggles();
    this.buildHead();
    this.buildMeters();
    this.$(".scope").title = KIV_HELP.scope;

    this.installThemes(bus, {
      tag: KIV_TAG, themes: KIV_THEMES, house: "graphite", houseColours: KIV_HOUSE_COLOURS, template: KIV_CSS_TEMPLATE,
      editor: { area: this.$(".user-css"), apply: this.$(".css-apply"), folder: this.$(".themes-folder") },
    });
    this.$(".user-css").title = KIV_HELP.customCss;
    this.$(".css-apply").title = KIV_HELP.customCss;

    for (const knob of Object.values(this.knobs)) knob.bind(bus);
    for (const t of Object.values(this.toggles)) t.bind(bus);
    for (const s of Object.values(this.steps)) s.bind(bus);
    this.banks.bind(bus);

    this.connect(bus, {
      ab: { params: KIV_AB_PARAMS, title: KIV_HELP.ab, slots: KivAbSlots }, onMeters: (m) => this.renderMeters(m),
    });
    if (bus) {
      bus.on("response", (r) => {
        if (Array.isArray(r)) {
          this.response = r;
          this.drawScope();
        }
      });
      bus.emit("uiReady", {});
    }
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    this.drawScope();
  }

  drawScope() {
    const canvas = this.$(".scope");
    if (canvas) drawKivScope(canvas, this, this.response);
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (slot, param, label, size, taper = "relay") => ({
      slot, param, label, size, taper, wheel: false, travel: KIV_KNOB_TRAVEL_PX, fineDrag: KIV_FINE_DRAG, help: KIV_HELP[param],
      fmt: (v) => kivFormat(param, v),
    });
    return [
      k("drive", "drive", "Drive", 38),
      k("core", "core", "Core", 38),
      k("eqplowboost", "eqplowboost", "Boost", 46),
      k("eqplowatten", "eqplowatten", "Atten", 46),
      k("eqphiboost", "eqphiboost", "Boost", 46),
      k("eqpbandwidth", "eqpbandwidth", "Bandwidth", 46),
      k("eqphiatten", "eqphiatten", "Atten", 46),
      k("input", "input", "Input", 38),
      k("output", "output", "Output", 38),
      k("meqlowpeak", "meqlowpeak", "Peak", 46),
      k("meqdip", "meqdip", "Dip", 46),
      k("meqhipeak", "meqhipeak", "Peak", 46),
      k("cal", "cal", "Drive Cal", 38),
      k("draw", "draw", "Draw", 38),
      k("unit", "unit", "Unit", 38),
      k("pair", "pair", "Pair Drift", 38),
      k("chassis", "chassis", "Frame", 38),
    ];
  }

  onKnobValue() {}

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxKnob, (def) => `[data-slot="${def.slot}"]`);
  }

  buildSteps() {
    const steps = [
      ["eqplowfreq", "Freq"], ["eqphifreq", "Freq"], ["eqphiattenfreq", "Atten Sel"], ["meqlowfreq", "Freq"],
      ["meqdipfreq", "Freq"], ["meqhifreq", "Freq"], ["term", "Term"], ["nfb", "Feedback"],
    ];
    for (const [param, label] of steps) {
      const step = new KivStep(param, label, KIV_HELP[param]);
      this.steps[param] = step;
      this.$(`[data-slot="${param}"]`).append(step.el);
    }
  }

  toggle(param, text, className) {
    const button = makeButton(text, className, KIV_HELP[param]);
    button.dataset.param = param;
    const t = new JxToggle(param, jxDefaultOn(param), this);
    t.addView(button);
    this.toggles[param] = t;
    this.$(`[data-slot="${param}"]`).append(button);
    return t;
  }

  buildToggles() {
    this.toggle("power", "", "power").onChange((v) => this.inner.classList.toggle("off", !v));
    this.$(".power").setAttribute("aria-label", "Power");
    this.toggle("delta", "Δ", "tog delta");
    this.toggle("coloron", "TUBES & IRON", "tog");
    this.toggle("eqpin", "IN", "tog in");
    this.toggle("meqin", "IN", "tog in");
    this.toggle("meq500mod", "500 CPS MOD", "tog");
  }

  buildHead() {
    // The bank buttons name the mode's channels; in Linked they do nothing and are dimmed.
    this.banks = new JxBankSwitch(this, { help: KIV_HELP, dimLinked: true });
    this.$(".slot-mode").append(this.banks.modeChoice.el);
    this.$(".slot-bank").append(this.banks.bankChoice.el);

    const select = this.$(".presets");
    select.title = KIV_HELP.presets;
    this.fillPresetMenu(select, jxPresets().map((p) => p.name), { heading: "PRESET…", pickable: true });
    select.addEventListener("change", () => {
      const index = Number(select.value);
      select.value = "-1";
      if (index >= 0 && index < jxPresets().length) this.choosePreset(index);
    });

    this.installFlip(".flip", ".flip-back");
  }

  choosePreset(index) {
    if (this.sendPreset(index)) return;
    for (const knob of Object.values(this.knobs)) knob.set(knob.def.def);
  }

  /* ---- meters ---- */

  buildMeters() {
    this.bars = {};
    for (const key of ["in", "out"]) {
      const row = this.$(`.bar-${key}`);
      this.bars[key] = { bar: new JxLevelBar(row.querySelector(".fill"), null), vu: makeVu(0), num: row.parentElement.querySelector(".num") };
    }
    this.lastMeters = null;
  }

  renderMeters(m, now = performance.now()) {
    const dt = this.lastMeters === null ? 1 / 30 : Math.min(0.1, (now - this.lastMeters) / 1000);
    this.lastMeters = now;
    for (const key of ["in", "out"]) {
      const db = m[key];
      const target = Math.pow(10, Math.max(-70, typeof db === "number" && Number.isFinite(db) ? db : -70) / 20);
      const level = 20 * Math.log10(Math.max(1e-6, vuStep(this.bars[key].vu, target, dt)));
      this.bars[key].bar.fill.style.width = `${clampValue(((level + 60) / 66) * 100, 0, 100)}%`;
      this.bars[key].num.textContent = kivLevelText(db);
    }
    for (const [key, selector] of [["filt", ".bar-coil"], ["iron", ".bar-iron"]]) {
      const s = kivSaturationPercent(m[key]);
      const row = this.$(selector);
      row.querySelector(".fill").style.width = `${s.width}%`;
      row.parentElement.querySelector(".num").textContent = s.text;
    }
  }

  /* ---- browser mode ---- */

  startSimulator() {
    setTimeout(() => {
      const flat = [];
      for (let i = 0; i < 96; i++) flat.push(15 * Math.pow(24000 / 15, i / 95), 0);
      this.response = flat;
      this.drawScope();
      this.renderMeters({ in: -70, out: -70, filt: 0, iron: 0 });
    }, 50);
  }
}

const KIV_STYLE = `
:host {
  --panel: #17181B; --panel-hi: #1E2024; --chassis: #121316; --well: #101114;
  --ink: #E8E6E1; --ink-dim: #8B8D93; --ink-faint: #55575D; --line: #2A2C31; --line-soft: #222428;
  --accent: #5B93C8; --accent-hi: #7FB0DC; --on-accent: #0D1013; --knob-track: #2A2C31;
  --cap-a: #2E3036; --cap-b: #191A1E; --pointer: #E8E6E1; --display-line: #1B1D21;
  --display-ink-dim: #8B8D93; --display-ink-faint: #55575D;
  --mono: "Cascadia Mono", "Consolas", monospace;
  --sans: "Segoe UI", system-ui, sans-serif;
  font-family: var(--sans);
  color: var(--text);
}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 840px; height: 476px; position: relative; color: var(--text); }
.face {
  position: absolute; inset: 0; background: linear-gradient(180deg, var(--panel-hi), var(--panel) 60px);
  border: 1px solid var(--line); border-radius: 6px; padding: 10px 14px 12px;
  display: flex; flex-direction: column; gap: 7px; box-shadow: 0 0 0 3px var(--chassis), 0 12px 40px rgba(0,0,0,0.55);
}
.module:not(.flipped) .rear, .module.flipped .front { visibility: hidden; }
.knob-label, .group-title, .section-title, .bar-row { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }
.readout, .knob-readout, .num { font-family: var(--mono); font-variant-numeric: tabular-nums; }
.head { display: flex; align-items: center; gap: 4px; }
.brand { flex: 1 0 auto; }
.wordmark { font-size: 20px; font-weight: 800; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent); }
.family { font-size: 9px; letter-spacing: 0.02em; color: var(--text-dim); white-space: nowrap; margin-top: 4px; }
.head button { padding: 2px 5px; }
button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); white-space: nowrap; }
button:hover { color: var(--text); }
button.on { background: var(--accent-fill); border-color: var(--accent-hi); color: var(--on-accent); }
.seg { display: inline-flex; }
.seg > button { border-radius: 0; margin-left: -1px; }
.seg > button:first-child { border-radius: 3px 0 0 3px; margin-left: 0; }
.seg > button:last-child { border-radius: 0 3px 3px 0; }
.seg.linked { opacity: 0.35; }
.seg.linked > button { cursor: default; }
.abc .ab-slot.filled::after { content: "•"; margin-left: 2px; color: var(--accent-text); }
${jxPresetMenuStyle(150)}
.power { width: 26px; height: 26px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #22303a, #0f1418); }
.power.on { background: radial-gradient(circle at 40% 35%, #bfe0ff, #5B93C8 60%, #1d3a57); border-color: #7FB0DC;
  box-shadow: 0 0 8px rgba(91, 147, 200, 0.6); }
.display { display: grid; grid-template-columns: 1fr 190px; gap: 8px; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; }
canvas { display: block; }
canvas.scope { width: 100%; height: 148px; }
.side { display: flex; flex-direction: column; gap: 4px; }
.bar-row { display: grid; grid-template-columns: 34px 1fr 30px; align-items: center; gap: 4px; font-size: 9px; }
.bar-row .num { text-align: right; color: var(--text); font-size: 9px; letter-spacing: 0; }
${JX_BAR_CSS}
.side-knobs { display: flex; justify-content: space-around; margin-top: auto; }
.section { border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 8px; background: rgba(0,0,0,0.08); }
.section-head { display: flex; align-items: center; gap: 8px; margin-bottom: 2px; }
.section-title { font-size: 10px; color: var(--text); }
.groups { display: flex; gap: 8px; justify-content: space-between; }
.group { display: flex; flex-direction: column; align-items: center; gap: 2px; border-left: 1px solid var(--line-soft); padding-left: 8px; flex: 1; }
.group:first-child { border-left: none; padding-left: 0; }
.group-title { font-size: 9px; }
.controls { display: flex; gap: 6px; align-items: flex-end; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 50px; }
${JX_KNOB_CSS}
.step { display: flex; flex-direction: column; align-items: center; gap: 2px; min-width: 64px; }
.step-row { display: flex; align-items: center; gap: 3px; }
.step-btn { padding: 1px 4px; }
.step-value { font-size: 10px; min-width: 42px; text-align: center; color: var(--text); }
.tog.in { font-size: 9px; padding: 1px 6px; }
.module.off .section, .module.off .display { opacity: 0.5; filter: saturate(0.2); }
.rear-boxes { display: grid; grid-template-columns: 1fr 1fr; gap: 8px; flex: 1; }
.box { border: 1px solid var(--line-soft); border-radius: 4px; padding: 6px 8px; display: flex; flex-direction: column; gap: 6px; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.service { display: flex; flex-wrap: wrap; gap: 8px; align-items: flex-end; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; }
${JX_SWATCH_CSS}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  font-family: var(--mono); font-size: 9px; letter-spacing: 0.04em; color: var(--text-dim); line-height: 1.6; }
.faceplate .user-css { flex: 1; min-height: 120px; background: var(--well); border: 1px solid var(--line); border-radius: 3px;
  font-family: var(--mono); font-size: 10px; padding: 6px; resize: none; user-select: text; color: var(--well-text); }
.faceplate .user-css::placeholder { color: var(--well-dim); }
.css-row { display: flex; align-items: center; gap: 8px; }
.themes-folder { flex: 1; min-width: 0; font-family: var(--mono); font-size: 9px; color: var(--text-dim); overflow-wrap: anywhere; }`;

const KIV_MARKUP = `
<div class="module">
 <section class="face front">
  <div class="head">
   ${jxBrandMarkup("KIV", "GRAVELHORN LABS · PASSIVE PROGRAM EQUALIZER")}
   <span class="slot-mode"></span>
   <span class="slot-bank"></span>
   <span class="ab-host"></span>
   <select class="presets" aria-label="Presets"></select>
   <span data-slot="delta"></span>
   <button type="button" class="flip">REAR</button>
   <span data-slot="coloron"></span>
   <span data-slot="power"></span>
  </div>
  <div class="display">
   <div class="well"><canvas class="scope"></canvas></div>
   <div class="well side">
    <div class="bar-row">IN<div class="bar bar-in"><div class="fill"></div></div><span class="num">-∞</span></div>
    <div class="bar-row">OUT<div class="bar bar-out"><div class="fill"></div></div><span class="num">-∞</span></div>
    <div class="bar-row">COIL<div class="bar bar-coil"><div class="fill"></div></div><span class="num">0%</span></div>
    <div class="bar-row">IRON<div class="bar bar-iron"><div class="fill"></div></div><span class="num">0%</span></div>
    <div class="side-knobs"><span data-slot="drive"></span><span data-slot="core"></span></div>
   </div>
  </div>
  <div class="section">
   <div class="section-head"><span class="section-title">PROGRAM EQ</span><span data-slot="eqpin"></span></div>
   <div class="groups">
    <div class="group"><div class="group-title">LOW FREQUENCY · CPS</div>
     <div class="controls"><span data-slot="eqplowfreq"></span><span data-slot="eqplowboost"></span><span data-slot="eqplowatten"></span></div></div>
    <div class="group"><div class="group-title">HIGH FREQUENCY · KCS</div>
     <div class="controls"><span data-slot="eqphifreq"></span><span data-slot="eqphiboost"></span><span data-slot="eqpbandwidth"></span></div></div>
    <div class="group"><div class="group-title">ATTENUATION</div>
     <div class="controls"><span data-slot="eqphiattenfreq"></span><span data-slot="eqphiatten"></span></div></div>
    <div class="group"><div class="group-title">LEVELS</div>
     <div class="controls"><span data-slot="input"></span><span data-slot="output"></span></div></div>
   </div>
  </div>
  <div class="section">
   <div class="section-head"><span class="section-title">MIDRANGE EQ</span><span data-slot="meqin"></span></div>
   <div class="groups">
    <div class="group"><div class="group-title">LOW PEAK · CPS</div>
     <div class="controls"><span data-slot="meqlowfreq"></span><span data-slot="meqlowpeak"></span></div></div>
    <div class="group"><div class="group-title">DIP</div>
     <div class="controls"><span data-slot="meqdipfreq"></span><span data-slot="meqdip"></span></div></div>
    <div class="group"><div class="group-title">HIGH PEAK · KCS</div>
     <div class="controls"><span data-slot="meqhifreq"></span><span data-slot="meqhipeak"></span></div></div>
   </div>
  </div>
 </section>
 <section class="face rear">
  <div class="head">
   <div class="brand"><div class="wordmark">JX <span>KIV</span></div><div class="family">REAR PANEL</div></div>
   <button type="button" class="flip-back">FRONT</button>
  </div>
  <div class="rear-boxes">
   <div class="box faceplate"><div class="section-title">FACEPLATE</div><div class="swatches"></div>
    <textarea class="user-css" spellcheck="false" aria-label="Custom CSS"
     placeholder="/* custom CSS — override the faceplate tokens, e.g. */&#10;jx-kiv { --accent: #d08a4a; }"></textarea>
    <div class="css-row"><div class="themes-folder"></div><button type="button" class="css-apply">APPLY</button></div>
   </div>
   <div class="box"><div class="section-title">SERVICE</div><div class="build"></div>
    <div class="service">
     <span data-slot="cal"></span><span data-slot="draw"></span><span data-slot="unit"></span><span data-slot="pair"></span>
     <span data-slot="term"></span><span data-slot="nfb"></span><span data-slot="chassis"></span><span data-slot="meq500mod"></span>
    </div>
    <div class="plate">
     GRAVELHORN LABS · MODULE 03 · JXKIV<br>
     PASSIVE PROGRAM EQUALIZER · EQP-1A + MEQ-5 STACK<br>
     NETWORKS SOLVED FROM CIRCUIT VALUES · CORES: JILES-ATHERTON<br>
     CALIBRATED TO THE MANUFACTURER'S SERVICE DATA · UNIT 1 = CALIBRATED REFERENCE
    </div>
   </div>
  </div>
 </section>
</div>
`;

if (!customElements.get(KIV_TAG)) customElements.define(KIV_TAG, JxKiv);
