/* The preamp faceplate module: <jx-pre>. */

const PRE_TAG = "jx-pre";

const PRE_LAWS = [
  ["Precision", "Clean digital wire"],
  ["Class A 73", "British console · iron"],
  ["Op-Amp 12", "American console punch"],
  ["Tube 76", "German broadcast valve"],
  ["Porta 4-Trk", "Cassette 4-track desk"],
];

/* Browser mode's stand-in for the editor's presets: the common reset, then each entry's values. */
const PRE_LOCAL_RESET = { gain: 0, output: 0, iron: 1, model: 1, source: 1, z: 0, autogain: 0, pad: 0, phase: 0, coloron: 1 };
const PRE_LOCAL_PRESETS = [
  { model: 1, source: 1, z: 0, gain: 0, output: 0, autogain: 0, pad: 0, phase: 0 },
  { model: 1, source: 0, gain: 40, autogain: 1 },
  { model: 1, source: 0, gain: 70, z: 1, autogain: 1 },
  { model: 2, source: 1, gain: 24, autogain: 1 },
  { model: 3, source: 0, gain: 46, autogain: 1 },
  { model: 4, gain: 35, autogain: 1 },
  { model: 0, gain: 0 },
];

const PRE_HOUSE_COLOURS = { panel: "#17181B", accent: "#4E7A5A" };

/* The family's palettes with the preamp's green accents. */
const PRE_THEMES = {
  transformer: { name: "JX Transformer Green", swatch: PRE_HOUSE_COLOURS, tokens: {} },
  graphite: JX_STOCK_THEMES.graphite,
  soldark: jxAccentedStockTheme("soldark", { accent: "#859900", accentHi: "#a3b81f" }),
  mocha: jxAccentedStockTheme("mocha", { accent: "#a6e3a1", accentHi: "#c1eebd" }),
  nord: jxAccentedStockTheme("nord", { accent: "#a3be8c", accentHi: "#b8d0a5", onAccent: "#2e3440" }),
  gruvbox: jxAccentedStockTheme("gruvbox", { accent: "#98971a", accentHi: "#b8bb26", onAccent: "#1d2021" }),
  dracula: jxAccentedStockTheme("dracula", { accent: "#3fa860", accentHi: "#61c380" }),
};

const PRE_CSS_TEMPLATE = jxCssTemplate(
  "JX Pre custom faceplate.\n   These tokens drive everything; full CSS also works.",
  "#161917 #1c211e #111413 #0d100e #e8ede9 #94a099 #5a655f #27302b #202824 #4E7A5A #6FA07C #ECF4EE #27302b #2c352f #171b19 #e8ede9 #1b211d #94a099 #5a655f".split(" "),
);

/* What the A/B/C slots hold; the shared skip list keeps chassis, cal and power out. */
const PRE_AB_PARAMS = [
  ...["gain", "output", "iron", "draw", "unit", "pair"].map((id) => [id, "slider"]),
  ...["model", "source", "z", "autogain"].map((id) => [id, "combo"]),
  ...["pad", "phase", "coloron", "delta"].map((id) => [id, "toggle"]),
];

const PRE_UNDER = "\n\nUnder the hood: ";
const PRE_HELP = {
  gain: "Preamp gain. Each circuit law steps or limits it its own way; the readout shows what the circuit really gives." + PRE_UNDER + "the gain control redistributes gain across the stages, so every detent is a slightly different amplifier.",
  output: "Output level after the iron." + PRE_UNDER + "a clean fader after the last transformer.",
  cal: "Drive calibration: how hot the converters hit the circuit, level-neutral." + PRE_UNDER + "scales the volts per full scale into the stages and back out.",
  iron: "Transformer amount." + PRE_UNDER + "drives the transformer cores harder or softer; above unity it rises steeply.",
  draw: "How much supply current this unit draws in a rack frame." + PRE_UNDER + "more draw sags the shared supply for every unit.",
  pair: "Drift of the right channel toward the partner unit's tolerances." + PRE_UNDER + "blends the two component sets of the matched pair.",
  model: "Which preamp circuit runs." + PRE_UNDER + "each law is its own schematic: gain staging, clipping stages, filters and iron.",
  source: "Mic or line level into the circuit." + PRE_UNDER + "mic level assumes a 50 dB quieter source and the laws switch their gain ranges.",
  z: "Input load of the mic transformer." + PRE_UNDER + "300 ohms loads the source harder: more gain, more iron, a lower top end.",
  autogain: "Match keeps the level put while the gain moves." + PRE_UNDER + "static compensation of pad and gain plus a slow measured trim within ±9 dB.",
  pad: "A 20 dB pad ahead of the circuit." + PRE_UNDER + "the stages see less; Match keeps the output level.",
  phase: "Polarity inversion at the output." + PRE_UNDER + "a 30 ms ramp, no click.",
  coloron: "Saturation: the circuit's colour, or the clean path at the same gain." + PRE_UNDER + "blends to the padded input times the effective gain in 30 ms.",
  delta: "Hear only what the circuit adds to the clean gain." + PRE_UNDER + "engine output minus the clean path.",
  power: "Power. Off passes the input untouched." + PRE_UNDER + "a 30 ms crossfade to the raw input.",
  unit: "Which physical unit of the batch you are using." + PRE_UNDER + "each unit has its own component tolerances; unit 1 is the reference.",
  chassis: "Which rack frame this unit joins." + PRE_UNDER + "units in one frame share a power supply.",
  presets: "Factory settings." + PRE_UNDER + "everything except power, drive cal, chassis frame and autogain is reset first.",
};

/* Half-up rounding, as the gain legend rounds. */
function roundHalfUp(x) {
  return Math.floor(x + 0.5);
}

/** The gain a law really applies for knob value g (display only): [value, stepped]. */
function snapLegend(law, source, g) {
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  switch (law) {
    case 1:
      return source === 0
        ? [20 + 5 * roundHalfUp((clamp(g, 20, 80) - 20) / 5), true]
        : [-25 + 5 * roundHalfUp((clamp(g, -25, 20) + 25) / 5), true];
    case 3:
      return [10 + 6 * roundHalfUp((clamp(g, 10, 76) - 10) / 6), true];
    case 2:
      return [source === 0 ? clamp(g, 34, 69) : clamp(g, 14, 45), false];
    case 4:
      return [clamp(g, 0, 50), false];
    default:
      return [clamp(g, -25, 80), false];
  }
}

function signedText(v, decimals) {
  const text = v.toFixed(decimals);
  const zero = Number(text) === 0;
  return `${v > 0 && !zero ? "+" : ""}${zero ? (0).toFixed(decimals) : text}`;
}

/** Drive lamp colour for level t: dark, to amber by 0.5, to red by 1. */
function driveLampColour(level) {
  const t = Math.min(1.2, Math.max(0, level));
  if (t < 0.02) return "#1A1C1F";
  const mix = (a, b, f) => a.map((c, i) => Math.round(c + (b[i] - c) * f));
  const dark = [26, 28, 31];
  const amber = [217, 164, 65];
  const red = [224, 74, 58];
  const rgb = t < 0.5 ? mix(dark, amber, t / 0.5) : mix(amber, red, Math.min(1, (t - 0.5) / 0.5));
  return `rgb(${rgb[0]}, ${rgb[1]}, ${rgb[2]})`;
}

class JxPreModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      ...jxDefaults("gain output cal iron draw model source z"),
      autogain: 0,
      ...jxDefaults("pad phase coloron power unit chassis"),
    };
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.lampLevel = 0;
    this.lastMeters = null;

    this.buildShell(PRE_STYLE, PRE_MARKUP);
    this.buildKnobs();
    this.buildChoices();
    this.buildToggles();
    this.buildSteppers();
    this.buildRail();
    this.inBar = new JxLevelBar(this.$(".bar-in .fill"), this.$(".bar-in .peak"));
    this.outBar = new JxLevelBar(this.$(".bar-out .fill"), this.$(".bar-out .peak"));

    this.installThemes(bus, {
      tag: PRE_TAG, themes: PRE_THEMES, house: "transformer", houseColours: PRE_HOUSE_COLOURS, template: PRE_CSS_TEMPLATE,
    });

    this.bindControls(bus);
    this.params.pair = this.knobs.pair.value;
    this.params.delta = this.toggles.delta.value ? 1 : 0;
    this.refreshAvail();

    // The slots stand in the rail even without the editor (hidden there).
    this.ab = new JxAbSlots(bus, PRE_AB_PARAMS);
    this.$(".ab-host").append(this.ab.el);
    if (bus) this.ab.load();
    this.connect(bus, { onMeters: (m) => this.renderMeters(m) });
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (where, param, label, size, taper, extra = {}) => ({
      where, param, label, size, taper, help: PRE_HELP[param], fmt: (v) => this.formatParam(param, v), ...extra,
    });
    return [
      k(".hero-gain", "gain", "Gain", 116, "lin"),
      k(".hero-output", "output", "Output", 62, "lin", { bipolar: true }),
      k(".trim-cal", "cal", "Drive Cal", 50, "log"),
      k(".trim-iron", "iron", "Iron", 46, "log"),
      k(".trim-draw", "draw", "Draw", 46, "log"),
      k(".trim-pair", "pair", "Pair Drift", 46, "lin"),
    ];
  }

  formatParam(param, v) {
    switch (param) {
      case "gain": {
        const [legend, stepped] = snapLegend(this.params.model, this.params.source, v);
        return `${signedText(legend, stepped ? 0 : 1)} dB`;
      }
      case "output":
        return `${signedText(v, 1)} dB`;
      case "cal":
      case "iron":
      case "draw":
        return `x${v.toFixed(2)}`;
      case "pair":
        return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
      default:
        return String(v);
    }
  }

  onKnobValue(param, v) {
    this.params[param] = v;
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxGestureKnob, (def) => def.where);
  }

  buildChoices() {
    const choice = (param, labels, selector, initial = jxDefault(param)) => {
      const c = new JxChoice(param, labels, initial, this);
      c.el.title = PRE_HELP[param];
      c.el.dataset.param = param;
      c.onChange((i) => {
        this.params[param] = i;
        if (param === "model" || param === "source") this.knobs.gain.format();
        if (param === "model") this.refreshAvail();
        if (param === "autogain") this.paintMatchLine();
      });
      this.choices[param] = c;
      this.$(selector).append(c.el);
      return c;
    };
    const laws = choice("model", PRE_LAWS.map(([name]) => name), ".slot-model");
    laws.el.classList.add("laws");
    laws.segment.buttons.forEach((b, i) => {
      const line = document.createElement("small");
      line.textContent = PRE_LAWS[i][1];
      b.append(line);
    });
    choice("source", ["Mic", "Line"], ".slot-source");
    choice("z", ["Hi 1.2k", "Lo 300"], ".slot-z");
    choice("autogain", ["Off", "Match"], ".slot-autogain", 0);
  }

  toggle(param) {
    const t = new JxToggle(param, jxDefaultOn(param), this);
    t.onChange((v) => {
      this.params[param] = v ? 1 : 0;
      this.refreshAvail();
    });
    this.toggles[param] = t;
    return t;
  }

  buildToggles() {
    const plain = (selector, param, label) => {
      const b = makeButton(label, "tog", PRE_HELP[param]);
      b.dataset.param = param;
      this.toggle(param).addView(b);
      this.$(selector).append(b);
    };
    plain(".slot-sat", "coloron", "SAT");
    plain(".slot-delta", "delta", "Δ");
    plain(".slot-pad", "pad", "PAD");
    plain(".slot-phase", "phase", "Ø");

    this.buildPowerButton(this.toggle("power"), PRE_HELP.power).dataset.param = "power";
  }

  buildSteppers() {
    this.buildUnitSteppers({
      unitName: (u) => (u === 1 ? "1 · REF" : String(u)), frameName: String, help: PRE_HELP, tagged: true,
      Stepper: JxGestureStepper, slots: [".trim-unit", ".trim-frame"],
    });
    this.unitStepper.onChange((v) => (this.params.unit = v));
    this.frameStepper.onChange((v) => (this.params.chassis = v));
  }

  buildRail() {
    const select = this.$(".presets");
    select.title = PRE_HELP.presets;
    this.fillPresetMenu(select, jxPresets().map((p) => p.name));
    select.addEventListener("change", () => {
      const index = Number(select.value);
      select.value = "-1";
      this.choosePreset(index);
    });
    this.installFlip();
  }

  choosePreset(index) {
    if (!(index >= 0 && index < jxPresets().length) || this.sendPreset(index)) return;
    for (const values of [PRE_LOCAL_RESET, PRE_LOCAL_PRESETS[index]]) {
      for (const [id, v] of Object.entries(values)) {
        if (this.knobs[id]) this.knobs[id].set(v);
        else if (this.choices[id]) this.choices[id].choose(v);
        else if (this.toggles[id]) this.toggles[id].send(!!v);
      }
    }
  }

  /** Dims what the selected law lacks: input iron (Z), saturation, the core's flux. */
  refreshAvail() {
    if (!this.choices || !this.choices.model || !this.toggles.power) return;
    const law = this.params.model;
    const iron = law !== 0 && law !== 4;
    setAvailable(this.$(".group-z"), iron);
    setAvailable(this.$('.tog[data-param="coloron"]'), law !== 0);
    setAvailable(this.$(".flux-row"), iron);
  }

  paintMatchLine() {
    const line = this.$(".match-line");
    if (line) {
      // Dimmed while autogain is off: the value then does nothing, so the line is inactive too.
      const active = this.params.autogain === 1;
      line.style.opacity = active ? "1" : "0.35";
      line.setAttribute("aria-disabled", String(!active));
    }
    if (this.lastMeters) this.paintNet(this.lastMeters);
  }

  paintNet(m) {
    const eff = Number.isFinite(m.eff) ? m.eff : 0;
    const ag = Number.isFinite(m.ag) ? m.ag : 0;
    this.$(".net-value").textContent = signedText(eff + (this.params.autogain === 1 ? ag : 0), 1);
    this.$(".match-value").textContent = signedText(ag, 1);
  }

  /* ---- meters ---- */

  renderMeters(m, now = performance.now()) {
    const dt = this.lastMeterTime === undefined ? 1 / 30 : Math.min(0.1, Math.max(0, (now - this.lastMeterTime) / 1000));
    this.lastMeterTime = now;
    this.lastMeters = m;
    this.inBar.update(m.in, dt);
    this.outBar.update(m.out, dt);
    const flux = Number.isFinite(m.flux) ? m.flux : 0;
    this.$(".flux-bar .fill").style.width = `${Math.min(1, Math.max(0, flux)) * 100}%`;
    const stress = Number.isFinite(m.stress) ? m.stress : 0;
    this.lampLevel = Math.max(stress, this.lampLevel - 2.2 * dt);
    this.$(".drive-lamp").style.background = driveLampColour(this.lampLevel);
    this.paintNet(m);
    this.paintMatchLine();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      this.renderMeters({ in: -16, out: -14, ag: 0, stress: 0.4, flux: 0.3, eff: 0 });
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, match: 0 };
    jxAnimate((dt, now) => this.renderMeters(this.simulate(sim, dt), now));
  }

  simulate(s, dt) {
    const p = this.params;
    jxSimProgram(s, dt);
    if (!p.power) return { in: s.raw, out: s.raw, ag: 0, stress: 0, flux: 0, eff: 0 };

    const [legend] = snapLegend(p.model, p.source, p.gain);
    const net = legend + (p.source === 0 ? -50 : 0) - (p.pad ? 20 : 0);
    const matchOn = p.autogain === 1;
    const target = matchOn ? Math.min(40, Math.max(-40, -net)) : 0;
    s.match += (target - s.match) * Math.min(1, dt / 0.05);
    const hot = !!p.coloron && p.model !== 0;
    const stage = s.raw + net;
    const ceilings = [999, 26, 30, 28, 12];
    const stress = hot ? Math.min(1.2, Math.max(0, (stage - (ceilings[p.model] - 18) + 16) / 16)) * p.cal : 0;
    const flux = hot && p.model !== 4 ? Math.min(1, Math.max(0, (stage + 30) / 44)) * Math.min(1, p.iron) : 0;
    const out = stage + (matchOn ? s.match : 0) + p.output - Math.max(0, stress - 0.9) * 6;
    return { in: s.raw, out, ag: s.match, stress, flux, eff: net };
  }
}

const PRE_STYLE = `
${jxHostStyle("#17181B #1E2024 #121316 #101114 #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #4E7A5A #6FA07C #ECF4EE #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #8B8D93 #55575D".split(" "))}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 356px; height: 606px; position: relative; perspective: 2000px; color: var(--text); }
${JX_FLIP_CSS}
.face { gap: 7px; }
.label, .knob-label, .cap, .foot { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }
.knob-readout, .readout, .num { font-family: var(--mono); font-variant-numeric: tabular-nums; }
.rail { display: flex; align-items: center; gap: 4px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 18px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-hi); }
.family { font-size: 9px; letter-spacing: 0.1em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; white-space: nowrap; }
.rail-right { display: flex; flex-wrap: wrap; justify-content: flex-end; align-items: center; gap: 4px; max-width: 190px; }
.stripe { height: 3px; background: linear-gradient(90deg, var(--accent), var(--accent-hi)); border-radius: 2px; }
button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(400)}
/* A narrow rail: the brand on its own row, the tools under it with the preset menu taking the room. */
.rail { flex-wrap: wrap; height: auto; min-height: 0; row-gap: 5px; }
.rail > .brand { flex: 1 0 100%; }
.rail select.presets { flex: 1 1 auto; min-width: 0; max-width: none; }
.rail > .rail-right { flex: 1 1 100%; max-width: none; flex-wrap: nowrap; justify-content: flex-start; }
.power { width: 20px; height: 20px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #24332a, #101812); }
.power.on { background: radial-gradient(circle at 40% 35%, #a8f0b8, #3f9a58 60%, #1d4a2a); border-color: #7fd394;
  box-shadow: 0 0 8px rgba(110, 220, 140, 0.55); }
.top { display: grid; grid-template-columns: 118px 1fr; gap: 8px; }
.law-title { margin-bottom: 3px; }
.laws { display: flex; flex-direction: column; width: 118px; }
.laws > button { display: flex; flex-direction: column; align-items: flex-start; padding: 4px 6px; margin: -1px 0 0 0;
  border-radius: 0; font-size: 11px; text-align: left; }
.laws > button:first-child { border-radius: 3px 3px 0 0; margin-top: 0; }
.laws > button:last-child { border-radius: 0 0 3px 3px; }
.laws small { font-size: 8px; letter-spacing: 0.02em; margin-top: 1px; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 6px 7px;
  display: flex; flex-direction: column; gap: 6px; }
.bar-row { display: grid; grid-template-columns: 28px 1fr; align-items: center; gap: 4px; font-size: 9px;
  letter-spacing: 0.1em; color: var(--text-dim); text-transform: uppercase; }
${JX_BAR_CSS}
.drive-row { display: grid; grid-template-columns: 50px 1fr; align-items: center; gap: 4px; font-size: 8px;
  letter-spacing: 0.1em; color: var(--text-dim); text-transform: uppercase; }
.flux-row { display: grid; grid-template-columns: 28px 1fr; align-items: center; gap: 4px; }
.drive-lamp { width: 12px; height: 12px; border-radius: 50%; background: #1A1C1F; border: 1px solid var(--line); }
.lamp-box { display: flex; align-items: center; gap: 4px; }
.net { display: flex; align-items: flex-end; justify-content: space-between; }
.net-value { font-family: var(--mono); font-size: 26px; line-height: 1; }
.net-cap { font-size: 8px; letter-spacing: 0.12em; color: var(--text-dim); text-transform: uppercase; }
.match-line { font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
.match-value { font-family: var(--mono); color: var(--text); letter-spacing: 0; }
.hero { display: flex; justify-content: space-around; align-items: center; flex: 1; min-height: 0; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 58px; }
${JX_KNOB_CSS}
.hero-gain .knob-readout { font-size: 13px; height: 15px; }
.switches { display: grid; grid-template-columns: 1fr 1fr; gap: 7px 10px; }
.switches > div { display: flex; flex-direction: column; gap: 3px; }
.input-pair { display: flex; gap: 4px; }
.tog { min-width: 34px; }
.foot { display: flex; justify-content: space-between; align-items: center; font-size: 9px; color: var(--text-faint); margin-top: auto; }
.module.off .top, .module.off .hero, .module.off .switches { opacity: 0.5; filter: saturate(0.2); }
.rear-head { display: flex; align-items: center; gap: 8px; }
.rear-head .titles { flex: 1; }
.rear-title { font-size: 15px; font-weight: 700; letter-spacing: 0.08em; }
.rear-line { font-size: 9px; color: var(--text-dim); letter-spacing: 0.06em; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.section { text-align: center; font-size: 9px; letter-spacing: 0.14em; color: var(--text-dim); text-transform: uppercase; }
.trims { display: grid; grid-template-columns: 1fr 1fr 1fr; gap: 8px 4px; align-items: end; justify-items: center; }
.trims > div { display: flex; flex-direction: column; align-items: center; gap: 3px; }
.stepper { display: inline-flex; align-items: center; gap: 4px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 48px; text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${JX_SWATCH_CSS}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 8px; font-size: 9px; letter-spacing: 0.06em; }
.plate .k { color: var(--text-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.stamp { font-size: 9px; line-height: 1.45; color: var(--text-dim); border: 1px dashed var(--line); padding: 6px 8px; border-radius: 3px; }
${jxCssOverlayStyle(330)}`;

const PRE_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("PRE", "Gravelhorn Labs · Mic/Line Preamp")}
    <div class="rail-right">
     <div class="slot-sat"></div>
     <div class="slot-delta"></div>
     <div class="slot-power"></div>
     <select class="presets" aria-label="Presets"></select>
     <button type="button" class="to-rear">Rear ⇄</button>
    </div>
   </div>
   <div class="stripe"></div>
   <div class="top">
    <div>
     <div class="label law-title">Circuit Law</div>
     <div class="slot-model"></div>
    </div>
    <div class="well meters">
     <div class="bar-row">In<div class="bar bar-in"><div class="fill"></div><div class="peak"></div></div></div>
     <div class="bar-row">Out<div class="bar bar-out"><div class="fill"></div><div class="peak"></div></div></div>
     <div class="drive-row">
      <div class="lamp-box"><div class="drive-lamp"></div>Drive</div>
      <div class="flux-row"><span>Flux</span><div class="bar flux-bar"><div class="fill"></div></div></div>
     </div>
     <div class="net">
      <div>
       <div class="net-value">+0.0</div>
       <div class="net-cap">Net dB</div>
      </div>
      <div class="match-line">MATCH <span class="match-value">+0.0</span> dB</div>
     </div>
    </div>
   </div>
   <div class="hero">
    <div class="hero-gain"></div>
    <div class="hero-output"></div>
   </div>
   <div class="switches">
    <div><div class="label">Source</div><div class="slot-source"></div></div>
    <div class="group-z"><div class="label">Z · Input Load</div><div class="slot-z"></div></div>
    <div><div class="label">Input</div><div class="input-pair"><div class="slot-pad"></div><div class="slot-phase"></div></div></div>
    <div><div class="label">Autogain</div><div class="slot-autogain"></div></div>
   </div>
   <div class="foot"><span>JX Pre · Five Preamp Laws · v0.1</span><div class="ab-host"></div></div>
  </section>
  <section class="face rear">
   ${JX_REAR_HEAD_MARKUP}
   <div class="section">— Service Trims —</div>
   <div class="trims">
    <div class="trim-cal"></div>
    <div class="trim-iron"></div>
    <div class="trim-unit"><div class="label">Unit</div></div>
    <div class="trim-draw"></div>
    <div class="trim-pair"></div>
    <div class="trim-frame"><div class="label">Frame</div></div>
   </div>
   <div class="section">— Faceplate —</div>
   <div class="swatches"></div>
   <div class="plate">
    <span class="k">GAIN LAWS</span><span class="v">73 WAFER LADDER · V76 FEEDBACK ARC</span>
    <span class="k">INPUT IRON</span><span class="v">DUAL-PRIMARY MIC XFMR · 1:2 / 1:4</span>
    <span class="k">OUTPUT IRON</span><span class="v">GAPPED EI + DC (73) · 9:1 (76) · 1:3 (12)</span>
    <span class="k">PORTA</span><span class="v">DESK CHANNEL ONLY · NO IRON</span>
    <span class="k">CALIBRATION</span><span class="v">SCHEMATIC PACKS · SERVICE MANUALS</span>
   </div>
   <p class="stamp">GAIN REDISTRIBUTES THE CIRCUIT — EVERY DETENT IS A SLIGHTLY DIFFERENT AMPLIFIER. OUTPUT IS ONLY A FADER AFTER THE IRON. THE DANCE: GAIN UP FOR CHARACTER, OUTPUT DOWN FOR LEVEL.</p>
   <div class="foot"><span>SER NO JX-0008-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(PRE_TAG)) customElements.define(PRE_TAG, JxPreModule);
