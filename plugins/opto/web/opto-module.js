/* The optical compressor faceplate module: <jx-opto>. */

const OPTO_TAG = "jx-opto";
const OPTO_HOUSE_COLOURS = { panel: "#17181B", accent: "#F2A93C" };

const OPTO_THEMES = {
  graphite: { name: "JX Graphite", swatch: OPTO_HOUSE_COLOURS, tokens: {} },
  soldark: jxAccentedStockTheme("soldark", { accent: "#cb4b16", accentHi: "#e0642e" }),
  sollight: jxStockTheme("Solarized Light", {
    panel: "#eee8d5", panelHi: "#fdf6e3", chassis: "#d9d2bd", well: "#002b36", ink: "#073642",
    inkDim: "#586e75", inkFaint: "#93a1a1", line: "#c9c2ad", lineSoft: "#ddd6c1", accent: "#b58900",
    accentHi: "#cf9f10", onAccent: "#fdf6e3", capA: "#fdf6e3", capB: "#d6cfba", displayLine: "#0e3f4b",
    displayDim: "#93a1a1", displayFaint: "#586e75",
  }),
  mocha: jxAccentedStockTheme("mocha", { accent: "#fab387", accentHi: "#fcc7a6" }),
  latte: jxStockTheme("Catppuccin Latte", {
    panel: "#eff1f5", panelHi: "#ffffff", chassis: "#dce0e8", well: "#11111b", ink: "#4c4f69",
    inkDim: "#6c6f85", inkFaint: "#9ca0b0", line: "#ccd0da", lineSoft: "#dce0e8", accent: "#fe640b",
    accentHi: "#ff8540", onAccent: "#ffffff", capA: "#ffffff", capB: "#d5d9e2", displayLine: "#24253a",
    displayDim: "#a6adc8", displayFaint: "#6c7086",
  }),
  nord: jxAccentedStockTheme("nord", { accent: "#88c0d0", accentHi: "#a3d3e0", onAccent: "#2e3440" }),
  gruvbox: jxAccentedStockTheme("gruvbox", { accent: "#fe8019", accentHi: "#ff9a45", onAccent: "#1d2021" }),
  dracula: jxAccentedStockTheme("dracula", { accent: "#bd93f9", accentHi: "#d0b0fb", onAccent: "#21222c" }),
};

const OPTO_CSS_TEMPLATE = jxCssTemplate(
  "JX Opto custom faceplate. Every colour on the module comes from these tokens.",
  "#1a1423 #221a2e #130e1a #100b16 #efe6f5 #9a8aa8 #5e506b #2e2339 #251c2f #ff5da2 #ff85ba #1a1423 #2e2339 #33283f #1c1526 #efe6f5 #221a2d #9a8aa8 #5e506b".split(" "),
);

/* Preset menu: indices match the editor's preset table; targets are the GR each was voiced for. */
const OPTO_PRESETS = [
  { label: "Manual Reference", target: null },
  { label: "Measured Unit (SignalTrain)", target: null },
  { label: "Vocal — Smooth", target: [3, 6] },
  { label: "Vocal — Pump", target: [5, 10] },
  { label: "Bass Glue", target: [2, 5] },
  { label: "Drum Bus", target: [4, 8] },
  { label: "Parallel Crush", target: [10, 18] },
  { label: "JX-3A Guitar", target: [3, 6] },
  { label: "De-Ess", target: [2, 6] },
  { label: "Worn Unit #6", target: [3, 8] },
  { label: "Core Grind (Demo)", target: [4, 8] },
  { label: "Tube Slam (Demo)", target: [5, 10] },
];

/* Knob values the browser-mode presets set (the editor's table, knobs only). */
const OPTO_BROWSER_PRESETS = {
  1: { release: 1.5, tail: 0.25 },
  3: { pr: 75, gain: 8, release: 0.7, tail: 1.3, thd: 40 },
  6: { pr: 90, gain: 10, thd: 60, iron: 60, mix: 35 },
};

/** The browser-mode simulator's program: quieter, longer phrases, eased more slowly. */
const OPTO_SIM_PROGRAM = { level: [-26, 18], phrase: [350, 900], pause: [250, 650], rise: 22, fall: 9 };

const AB_PARAMS = [
  ...["input", "peakreduction", "gain", "output", "attack", "release", "tail", "tilt", "thd", "iron", "mix", "unit",
    "draw", "pair"].map((id) => [id, "slider"]),
  ...["mode", "model", "channelmode", "autogain"].map((id) => [id, "combo"]),
  ...["coloron", "delta"].map((id) => [id, "toggle"]),
];

function optoDbText(v) {
  return `${v > 0 && Number(v.toFixed(1)) !== 0 ? "+" : ""}${jxFixedText(v, 1)} dB`;
}

const OPTO_UNDER = "\n\nUnder the hood: ";
const OPTO_HELP = {
  input: "Level into the leveller." + OPTO_UNDER + "a clean gain ahead of the photo-cell divider.",
  peakreduction: "How hard the panel lights the cell: more reduction as you turn it up." + OPTO_UNDER + "the side-chain gain that drives the electroluminescent panel.",
  output: "Output trim." + OPTO_UNDER + "after autogain, the last gain before the power crossfade.",
  gain: "Make-up drive into the amplifier." + OPTO_UNDER + "gain behind the cell, ahead of the triode or class-AB stage.",
  thd: "How much the amplifier colours." + OPTO_UNDER + "drive into the solved valve curve, then back to unity small-signal gain.",
  iron: "How much of the output transformer you hear." + OPTO_UNDER + "the hysteretic core's departure from linear, with its low cut and top roll-off.",
  mix: "Parallel blend of dry and compressed signal." + OPTO_UNDER + "latency-aligned dry path per model slot.",
  cal: "Drive calibration of the colour stage." + OPTO_UNDER + "where full scale lands on the amplifier's range; it also scales the side chain.",
  tilt: "Side-chain tilt: plus makes the detector ignore the lows, minus the highs." + OPTO_UNDER + "R37 and a 1 nF cap shelving the detector's feed.",
  attack: "Speed of the panel's light." + OPTO_UNDER + "scales the 1 ms (JX-3A: 0.15 ms) light envelope.",
  release: "Speed of the cell's recovery." + OPTO_UNDER + "scales recombination and relaxation of both carrier populations.",
  tail: "Depth of the cell's memory after heavy reduction." + OPTO_UNDER + "capacity of the deep traps that re-emit carriers over seconds.",
  draw: "How much supply current this unit draws in a rack frame." + OPTO_UNDER + "more draw sags the shared supply for every unit.",
  pair: "Mismatch of the right channel's cell." + OPTO_UNDER + "walks the right cell's constants towards the partner unit's.",
  model: "Amplifier model: JX-2A triode or JX-3A class AB." + OPTO_UNDER + "switching crossfades between two complete models over 30 ms.",
  mode: "Compress or Limit." + OPTO_UNDER + "Limit feeds 4 % of the input straight to the detector.",
  channelmode: "Linked: both cells hear the louder channel. Dual: each channel its own." + OPTO_UNDER + "blends the two cells' drive and gain.",
  autogain: "Automatic level compensation: GR follows the reduction, Match follows the bypassed loudness." + OPTO_UNDER + "within ±18 dB, at most 6 dB per second.",
  coloron: "The amplifier and transformer colour on or off." + OPTO_UNDER + "off, the rack's supply no longer reaches the audio.",
  delta: "Delta: hear only what the leveller changes." + OPTO_UNDER + "processed minus the latency-aligned input.",
  power: "Power. Off passes the input untouched." + OPTO_UNDER + "a 30 ms crossfade to the dry signal.",
  unit: "Which physical unit of the batch you are using." + OPTO_UNDER + "each unit's cell has its own scattered constants.",
  chassis: "Which rack frame this unit joins." + OPTO_UNDER + "units in one frame share a power supply and hear each other.",
  presets: "Factory settings. Entries with a range show the gain reduction they were voiced for." + OPTO_UNDER + "everything except power, drive cal, chassis frame and autogain is reset first.",
  meters: "Gain reduction needle, input and output levels and the autogain correction." + OPTO_UNDER + "block peaks from the audio thread, thirty times a second.",
  scope: "The settled compression law of the selected unit, with the live input level sweeping it." + OPTO_UNDER + "measured on a private cell whenever a setting that shapes it moves.",
  history: "The last six seconds of gain reduction." + OPTO_UNDER + "one point per meter frame.",
  activity: "Tube drive, transformer flux and the cell's trap memory." + OPTO_UNDER + "the larger channel of the model heard.",
  abc: "A/B/C: press a letter to recall, SET then a letter to store." + OPTO_UNDER + "kept in the plug-in's state; frame, drive cal and power never travel.",
};

/* The page's parameter mirror key for a parameter ID (peak reduction is "pr"). */
const OPTO_MIRROR = { peakreduction: "pr", channelmode: "channels" };

class JxOptoModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      input: jxDefault("input"),
      pr: jxDefault("peakreduction"),
      ...jxDefaults("gain output thd iron tilt mix attack release tail model mode"),
      channels: jxDefault("channelmode"),
      ...jxDefaults("autogain unit"),
    };
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.zone = new JxTargetZone(() => this.zoneChar());

    this.buildShell(OPTO_STYLE, OPTO_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildSteppers();
    this.buildRail();
    this.displays = new OptoDisplays(this);

    this.installThemes(bus, {
      tag: OPTO_TAG, themes: OPTO_THEMES, house: "graphite", houseColours: OPTO_HOUSE_COLOURS,
      template: OPTO_CSS_TEMPLATE, legacyKeys: { skin: "jx-skin", css: "jx-user-css" },
    });

    this.bindControls(bus);

    this.connect(bus, { ab: { params: AB_PARAMS, title: OPTO_HELP.abc }, onMeters: (m) => this.displays.renderMeters(m) });
    if (bus) {
      bus.on("transfer", (t) => this.displays.setTransfer(t));
      // Subscribed: the editor answers with a fresh curve.
      bus.emit("uiReady", {});
    }
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    if (this.displays) this.displays.redrawAll();
  }

  /** What the browser model of the curve reads. */
  modelParams() {
    const p = this.params;
    return { pr: p.pr, mode: p.mode, gain: p.gain, output: p.output, mix: p.mix };
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (row, id, label, size, taper, extra = {}) => ({
      row, param: id, label, size, taper, wheel: false, help: OPTO_HELP[id],
      fmt: (v) => this.formatParam(id, v), ...extra,
    });
    return [
      k("primary", "input", "Input", 54, "lin", { bipolar: true }),
      k("primary", "peakreduction", "Peak Reduction", 76, "lin"),
      k("primary", "output", "Output", 54, "lin", { bipolar: true }),
      k("colour", "gain", "Drive", 46, "lin", { bipolar: true }),
      k("colour", "thd", "THD", 46, "lin"),
      k("colour", "iron", "Iron", 46, "lin"),
      k("colour", "mix", "Mix", 46, "lin"),
      k("trims", "cal", "Drive Cal", 50, "log"),
      k("trims", "tilt", "Tilt · R37", 50, "lin", { bipolar: true }),
      k("trims", "attack", "Attack", 50, "log"),
      k("trims", "release", "Release", 50, "log"),
      k("trims", "tail", "Tail", 50, "lin"),
      k("trims", "draw", "Draw", 50, "log"),
      k("pair", "pair", "Pair", 50, "lin"),
    ];
  }

  formatParam(id, v) {
    switch (id) {
      case "input":
      case "output":
      case "gain":
        return optoDbText(v);
      case "peakreduction":
        return String(Math.round(v));
      case "thd":
      case "iron":
      case "mix":
        return `${Math.round(v)}%`;
      case "cal":
      case "attack":
      case "release":
      case "draw":
        return `x${v.toFixed(2)}`;
      case "tilt":
        return `${v > 0 && Number(v.toFixed(1)) !== 0 ? "+" : ""}${jxFixedText(v, 1)}`;
      case "tail":
        return v.toFixed(2);
      case "pair":
        return v < 0.005 ? "MATCH" : v.toFixed(2);
      default:
        return String(v);
    }
  }

  onKnobValue(id, v) {
    this.params[OPTO_MIRROR[id] || id] = v;
    if (this.displays && !this.displays.live) this.displays.drawScope();
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxKnob, (def) => `[data-knobs="${def.row}"]`);
  }

  buildToggles() {
    const toggle = (id) => {
      const t = new JxToggle(id, jxDefaultOn(id), this);
      this.toggles[id] = t;
      return t;
    };
    this.buildPowerButton(toggle("power"), OPTO_HELP.power);

    const delta = toggle("delta");
    this.$(".slot-delta").append(delta.addView(makeButton("Δ", "delta", OPTO_HELP.delta)));

    const colour = toggle("coloron");
    this.$(".slot-sat").append(colour.addView(makeButton("Sat", "sat", OPTO_HELP.coloron)));
    colour.onChange((on) => {
      for (const id of ["thd", "iron"]) this.knobs[id].el.classList.toggle("dim", !on);
    });
  }

  buildChoices() {
    const choice = (id, labels, slot) => {
      const c = new JxChoice(id, labels, jxDefault(id), this);
      c.el.title = OPTO_HELP[id];
      c.el.dataset.param = id;
      c.onChange((i) => {
        this.params[OPTO_MIRROR[id] || id] = i;
        if (this.displays && !this.displays.live) this.displays.drawScope();
      });
      this.choices[id] = c;
      this.$(slot).append(c.el);
    };
    choice("model", ["JX-2A", "JX-3A"], ".slot-model");
    choice("mode", ["Compress", "Limit"], ".slot-mode");
    choice("channelmode", ["Linked", "Dual"], ".slot-channels");
    choice("autogain", ["Off", "GR", "Match"], ".slot-autogain");
  }

  buildSteppers() {
    const unitName = (u) => (u === 1 ? "1 — Reference" : u === 6 ? "6 — Worn" : String(u));
    this.buildUnitSteppers({ unitName, help: OPTO_HELP });
    this.unitStepper.onChange((v) => (this.params.unit = v));
  }

  buildRail() {
    this.buildPresetMenu(OPTO_PRESETS, OPTO_HELP.presets);

    this.$(".meter-zone").title = OPTO_HELP.meters;
    this.$(".scope-well").title = OPTO_HELP.scope;
    this.$(".history-well").title = OPTO_HELP.history;
    this.$(".activity").title = OPTO_HELP.activity;

    this.installFlip();
  }

  choosePreset(p) {
    if (!this.startPreset(OPTO_PRESETS, p)) return;
    for (const knob of Object.values(this.knobs)) knob.set(knob.def.def);
    const values = OPTO_BROWSER_PRESETS[p] || {};
    for (const [key, v] of Object.entries(values)) this.knobs[key === "pr" ? "peakreduction" : key].set(v);
  }

  /** Character controls of the target zone; level and colour controls leave it alone. */
  zoneChar() {
    const p = this.params;
    return { model: p.model, mode: p.mode, attack: p.attack, release: p.release, tail: p.tail, tilt: p.tilt, unit: p.unit };
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      const input = -18;
      const out = optoModelOut(this.modelParams(), input);
      const still = { gr: Math.max(0, input + this.params.gain + this.params.output - out), in: input, out, ag: 0, tube: 0.3, flux: 0.2, mem: 0.1 };
      this.displays.prime(still);
      this.displays.renderMeters(still);
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, fast: 0, tail: 0, ag: 0, inPow: 0, outPow: 0, walk: 0, flux: 0 };
    jxAnimate((dt, now) => this.displays.renderMeters(this.simulate(sim, dt), now));
  }

  simulate(s, dt) {
    const p = this.params;
    const on = (id) => this.toggles[id].value;
    jxSimProgram(s, dt, OPTO_SIM_PROGRAM);
    if (!on("power")) return { gr: 0, in: s.raw, out: s.raw, ag: 0, tube: 0, flux: 0, mem: 0 };

    const input = s.raw + p.input;
    const target = Math.max(0, input + p.gain + p.output - optoModelOut(this.modelParams(), input));
    if (target > s.fast) s.fast += (target - s.fast) * Math.min(1, 26 * p.attack * dt);
    else {
      const floor = Math.max(target, s.tail);
      s.fast += (floor - s.fast) * Math.min(1, 5.5 * p.release * dt);
    }
    const tailTarget = s.fast * 0.55 * p.tail;
    s.tail += (tailTarget - s.tail) * Math.min(1, (s.fast > s.tail ? 0.8 : 0.55 * p.release) * dt);
    const gr = Math.max(s.fast, 0.9 * s.tail);

    const wet = input - gr + p.gain;
    const m = p.mix / 100;
    const mixed = 20 * Math.log10(Math.max(1e-6, m * Math.pow(10, wet / 20) + (1 - m) * Math.pow(10, input / 20)));
    if (input > -55) {
      const a = Math.min(1, dt / 2.5);
      s.inPow += (Math.pow(10, input / 10) - s.inPow) * a;
      s.outPow += (Math.pow(10, mixed / 10) - s.outPow) * a;
    }
    let aim = 0;
    if (p.autogain === 1) aim = Math.min(18, 0.8 * gr);
    else if (p.autogain === 2) aim = Math.max(-18, Math.min(18, 10 * Math.log10(s.inPow / Math.max(1e-12, s.outPow))));
    s.ag += Math.max(-6 * dt, Math.min(6 * dt, aim - s.ag));

    const colour = on("coloron");
    const amp = Math.pow(10, wet / 20);
    s.walk = Math.max(0, Math.min(1, s.walk + (Math.random() - 0.5) * 0.2));
    s.flux += (Math.min(1, amp * (p.iron / 100) * (2 + s.walk)) - s.flux) * Math.min(1, 10 * dt);
    return {
      gr,
      in: input,
      out: mixed + s.ag + p.output,
      ag: s.ag,
      tube: colour ? Math.min(1, amp * (0.4 + p.thd / 30) * 2.4) : 0,
      flux: colour ? s.flux : 0,
      mem: Math.min(1, s.tail / 12),
    };
  }
}

const OPTO_STYLE = `
${jxHostStyle("#17181B #1E2024 #121316 #101114 #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #F2A93C #F7BC62 #131313 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #8B8D93 #55575D".split(" "))}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 356px; position: relative; perspective: 2000px; color: var(--text); }
.flipper { position: relative; display: grid; transform-style: preserve-3d; transition: transform 0.65s ease-in-out; }
.module.flipped .flipper { transform: rotateY(180deg); }
/* Both faces share one grid cell, so the module is as tall as the taller face. The face turned
   away is hidden outright: a web view that flattens 3D transforms would paint it mirrored. */
.face { grid-area: 1 / 1; }
.module:not(.flipped) .rear, .module.flipped .front { visibility: hidden; }
.face { transition: visibility 0s linear 0.325s; }
@media (prefers-reduced-motion: reduce) { .flipper, .face { transition: none; } }
.face {
  backface-visibility: hidden; -webkit-backface-visibility: hidden;
  background: linear-gradient(180deg, var(--panel-hi), var(--panel) 60px);
  border: 1px solid var(--line); border-radius: 6px; padding: 8px 10px;
  display: flex; flex-direction: column; gap: 6px;
  box-shadow: 0 0 0 3px var(--chassis), 0 12px 40px rgba(0,0,0,0.55);
}
.rear { transform: rotateY(180deg); }
.label, .knob-label, .section, .foot, .tag {
  font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim);
}
.num, .knob-readout, .readout { font-family: var(--mono); font-variant-numeric: tabular-nums; }

.rail { display: flex; align-items: center; gap: 5px; min-height: 34px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 18px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent); }
.family { font-size: 9px; letter-spacing: 0.08em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; white-space: nowrap; }
button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 6px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(400)}
/* A narrow rail: the brand on its own row, the tools under it with the preset menu taking the room. */
.rail { flex-wrap: wrap; height: auto; min-height: 0; row-gap: 5px; }
.rail > .brand { flex: 1 0 100%; }
.rail select.presets { flex: 1 1 auto; min-width: 0; max-width: none; }
.power { width: 20px; height: 20px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #3a2a22, #1a1210); }
.power.on { background: radial-gradient(circle at 40% 35%, #ffd08a, #f2a93c 60%, #7a4a0c); border-color: #f7bc62;
  box-shadow: 0 0 8px rgba(242, 169, 60, 0.6); }
.delta { font-family: var(--mono); min-width: 22px; }

.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 3px 0 4px; position: relative; }
.tag { position: absolute; top: 3px; right: 6px; font-size: 9px; color: var(--well-dim); }
/* The history's trace starts at the top edge: its tag gets a line of its own. */
.history-well .tag { position: static; display: block; text-align: right; padding: 0 6px 2px; line-height: 1; }
canvas { display: block; }
canvas.needle { width: 100%; height: 86px; }
canvas.scope { width: 100%; height: 146px; }
canvas.history { width: 100%; height: 46px; }
.meter-zone { display: grid; grid-template-columns: 78px 1fr 70px; gap: 4px; align-items: center; padding: 4px 6px; }
.bars { display: flex; flex-direction: column; gap: 4px; }
.bar-row { display: grid; grid-template-columns: 24px 1fr; align-items: center; gap: 3px; font-size: 9px;
  letter-spacing: 0.1em; color: var(--text-dim); }
${JX_BAR_CSS}
.ag-line { font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
.ag-value { font-family: var(--mono); color: var(--text); letter-spacing: 0; }
.gr-big { display: flex; flex-direction: column; align-items: flex-end; }
.gr-value { font-family: var(--mono); font-size: 24px; line-height: 1; color: var(--text); }
.gr-unit { font-size: 9px; letter-spacing: 0.12em; color: var(--text-dim); }
.gr-pk, .gr-aim { font-family: var(--mono); font-size: 9px; color: var(--well-dim); }
.gr-aim { color: var(--accent-text); }
.activity { padding: 3px 6px; display: flex; flex-direction: column; gap: 3px; }
.activity .bar-row { grid-template-columns: 44px 1fr; }
.activity .bar { height: 6px; }

.zone { border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; background: rgba(0,0,0,0.08); }
.knob-row { display: flex; justify-content: space-around; align-items: flex-end; flex-wrap: wrap; gap: 2px; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 54px; }
.knob.dim { opacity: 0.35; }
${JX_KNOB_CSS}
.colour-row { display: flex; align-items: center; gap: 4px; }
.colour-row .knob-row { flex: 1; }
.sat { font-size: 9px; letter-spacing: 0.08em; }
.grid2 { display: grid; grid-template-columns: 1fr 1fr; gap: 5px 8px; }
.grid2 > div { display: flex; flex-direction: column; gap: 2px; }
.foot { display: flex; justify-content: space-between; align-items: center; font-size: 9px; color: var(--text-faint); gap: 6px; }
.module.off .well, .module.off .zone { opacity: 0.5; filter: saturate(0.2); }

.rear-head { display: flex; align-items: center; gap: 8px; }
.rear-head .titles { flex: 1; }
.rear-title { font-size: 15px; font-weight: 700; letter-spacing: 0.08em; }
.rear-line { font-size: 9px; color: var(--text-dim); letter-spacing: 0.06em; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.section { text-align: center; }
.stepper { display: inline-flex; align-items: center; gap: 6px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 110px; text-align: center; }
.centre { text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${jxSwatchStyle(30, 22)}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 10px; font-size: 9px; letter-spacing: 0.08em; }
.plate .k { color: var(--well-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.plate .stamp { grid-column: 1 / -1; border-top: 1px dashed var(--line); padding-top: 5px; margin-top: 2px;
  color: var(--well-dim); line-height: 1.45; letter-spacing: 0.02em; }
${jxCssOverlayStyle(330, { textSize: 10 })}`;

const OPTO_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("OPTO", "Optical Compressor · T4 Physics")}
    <div class="slot-power"></div>
    <select class="presets" aria-label="Presets"></select>
    <div class="slot-delta"></div>
    <button type="button" class="to-rear">Rear ⇄</button>
   </div>
   <div class="well meter-zone">
    ${jxLevelBarsMarkup()}
    <canvas class="needle"></canvas>
    ${JX_GR_FIGURE_MARKUP}
   </div>
   <div class="well activity">
    <div class="bar-row">Tube<div class="bar act-tube"><div class="fill"></div></div></div>
    <div class="bar-row">Flux<div class="bar act-flux"><div class="fill"></div></div></div>
    <div class="bar-row">Memory<div class="bar act-mem"><div class="fill"></div></div></div>
   </div>
   <div class="well scope-well"><span class="tag">Transfer</span><canvas class="scope"></canvas></div>
   <div class="well history-well"><span class="tag">GR · 6 s</span><canvas class="history"></canvas></div>
   <div class="zone knob-row" data-knobs="primary"></div>
   <div class="zone colour-row"><span class="slot-sat"></span><div class="knob-row" data-knobs="colour"></div></div>
   <div class="zone grid2">
    <div><span class="label">Model</span><span class="slot-model"></span></div>
    <div><span class="label">Mode</span><span class="slot-mode"></span></div>
    <div><span class="label">Channels</span><span class="slot-channels"></span></div>
    <div><span class="label">Autogain</span><span class="slot-autogain"></span></div>
   </div>
   <div class="foot"><span>JX Rack · Hardware-Validated DSP · v0.2</span><div class="ab-host"></div></div>
  </section>
  <section class="face rear">
   ${JX_REAR_HEAD_MARKUP}
   <div class="section">— T4 Cell Trims —</div>
   <div class="zone knob-row" data-knobs="trims"></div>
   <div class="section">Unit Select · Cell Tolerances</div>
   <div class="slot-unit centre"></div>
   <div class="section">— Stereo Pair · L/R Cell Match —</div>
   <div class="zone knob-row" data-knobs="pair"></div>
   <div class="section">Rack · Chassis Frame</div>
   <div class="slot-frame centre"></div>
   <div class="section">— Faceplate —</div>
   <div class="swatches"></div>
   <div class="plate">
    <span class="k">GAIN ELEMENT</span><span class="v">T4 ELECTRO-OPTICAL</span>
    <span class="k">CELL MODEL</span><span class="v">2-CARRIER CdS + DEEP TRAP</span>
    <span class="k">CALIBRATION</span><span class="v">UA MANUAL '64 / SIGNALTRAIN</span>
    <span class="k">VALIDATION</span><span class="v">ESR 2.73% VS HARDWARE</span>
    <span class="stamp" title="R37 tilts what the panel sees, never what you hear.">R37 sets the side-chain tilt: plus keeps
     the bass from lighting the panel, minus keeps sibilance from it. The audio path stays flat.</span>
   </div>
   <div class="foot"><span>SER NO JX-0002-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(OPTO_TAG)) customElements.define(OPTO_TAG, JxOptoModule);
