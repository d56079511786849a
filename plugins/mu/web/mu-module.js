/* The variable-mu faceplate module: <jx-mu>. */

const MU_TAG = "jx-mu";
const MU_HOUSE_COLOURS = { panel: "#17181B", accent: "#8E4650" };

const MU_HOUSE = "#17181B #1E2024 #121316 #101114 #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #8E4650 #A85B64 #F3E9E4 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #8B8D93 #55575D".split(" ");
const MU_GRAPHITE = MU_HOUSE.map((c, i) => (i === 9 ? "#F2A93C" : i === 10 ? "#F7BC62" : i === 11 ? "#131313" : c));

const THEMES = {
  oxblood: { name: "JX Oxblood", swatch: MU_HOUSE_COLOURS, tokens: {} },
  graphite: jxThemeFromColours("JX Graphite", MU_GRAPHITE),
  soldark: jxThemeFromColours("Solarized Dark", "#073642 #0a4150 #002b36 #002b36 #eee8d5 #93a1a1 #586e75 #0e4a5a #0c4553 #cb4b16 #e0693a #fdf6e3 #0e4a5a #0a4150 #06333f #eee8d5 #083c4a #93a1a1 #586e75".split(" ")),
  mocha: jxThemeFromColours("Catppuccin Mocha", "#1e1e2e #242438 #181825 #11111b #cdd6f4 #a6adc8 #6c7086 #313244 #2a2a3c #eba0ac #f2b8c1 #11111b #313244 #313244 #1e1e2e #cdd6f4 #1f1f30 #a6adc8 #585b70".split(" ")),
  nord: jxThemeFromColours("Nord", "#2e3440 #353c4a #272c36 #232831 #eceff4 #d8dee9 #7b8394 #3b4252 #363d4c #bf616a #d0838a #eceff4 #3b4252 #434c5e #2e3440 #eceff4 #2c333f #aeb6c4 #5c6675".split(" ")),
  gruvbox: jxThemeFromColours("Gruvbox Dark", "#282828 #2f2b28 #1d2021 #1d2021 #ebdbb2 #bdae93 #7c6f64 #3c3836 #32302f #cc241d #e05a4e #ebdbb2 #3c3836 #3c3836 #242220 #ebdbb2 #292c2d #bdae93 #665c54".split(" ")),
  dracula: jxThemeFromColours("Dracula", "#282a36 #2f3142 #21222c #1d1e26 #f8f8f2 #b8bac6 #6272a4 #383a4a #313342 #ff5555 #ff7b7b #21222c #383a4a #3d4051 #282a36 #f8f8f2 #282a36 #a8aab6 #565b76".split(" ")),
};

const CSS_TEMPLATE = jxCssTemplate(
  "JX Mu custom faceplate. Every colour on the module comes from these tokens.",
  "#1a1423 #221a2e #120d19 #100b16 #efe6f5 #a394b3 #64577a #2f2440 #261d34 #ff5da2 #ff86ba #1a1423 #2f2440 #2c2238 #16101e #efe6f5 #221a2e #a394b3 #64577a".split(" "),
);

/* Preset menu: indices match the editor's preset table; targets are the GR each was voiced for. */
const MU_PRESETS = [
  { label: "Manual Reference", target: null },
  { label: "Drum Bus Glue", target: [2, 5] },
  { label: "Mix Bus Breathe", target: [1, 3] },
  { label: "Mastering Gentle", target: [0.5, 2] },
  { label: "Broadcast Slam", target: [6, 12] },
  { label: "Hot Bias Crunch", target: [4, 8] },
  { label: "Worn Pair #6", target: [3, 6] },
  { label: "Dying Tubes (Demo)", target: [5, 10] },
  { label: "Iron Bloom (Demo)", target: [4, 8] },
];

const AB_PARAMS = [
  ...["input", "output", "bias", "unit", "draw", "iron", "pair"].map((id) => [id, "slider"]),
  ...["timeconst", "schpf", "mode", "channelmode", "autogain"].map((id) => [id, "combo"]),
  ["delta", "toggle"],
];

const MU_UNIT_NAMES = { 1: "1 — Matched Pair", 6: "6 — Worn Pair" };

/** Ring widths: 2.5 px, 3 px on knobs larger than 60 px. */
const MU_KNOB_LOOK = { ring: [2.5, 3] };

/** The browser-mode simulator's phrasing: longer phrases and pauses than the default. */
const MU_SIM_PHRASES = { ...JX_SIM_PROGRAM, phrase: [350, 900], pause: [250, 650] };

/** Release rates (dB per second) of the browser-mode simulator, by time-constant index. */
const MU_SIM_RELEASE = [3.3, 1.25, 0.5, 0.2, 0.5, 3.3];

/** Readouts of the knobs, in plain parameter units. */
function muFormat(param, v) {
  switch (param) {
    case "input":
    case "output":
      return `${v > 0 ? "+" : ""}${jxFixedText(v, 1)} dB`;
    case "bias":
      return v === 0 ? "ZERO" : `${v > 0 ? "+" : ""}${Math.round(v * 100)}%`;
    case "cal":
    case "draw":
    case "iron":
      return `x${v.toFixed(2)}`;
    case "pair":
      return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
    default:
      return String(v);
  }
}

const UNDER = "\n\nUnder the hood: ";
const MU_HELP = {
  input: "How hard the program drives the tubes. There is no threshold: more input means more compression." + UNDER + "a clean gain ahead of the grids; the Drive Cal trim sets how many volts full scale is.",
  bias: "Operating point of the 6386 pair. Hot (plus) moves toward grid-conduction crunch, cold (minus) toward polite, deep compression." + UNDER + "the grid bias voltage, -7.2 V at ZERO, plus the unit's measured offset, reached through a 120 ms smoothing.",
  output: "Output make-up level." + UNDER + "a clean gain after the output transformer.",
  cal: "Drive calibration: how many volts digital full scale puts on the grids." + UNDER + "scales the level into the stage and back out again, so only the compression changes.",
  draw: "How much supply current this unit draws in a rack frame." + UNDER + "more draw sags the shared supply for every unit in the frame.",
  iron: "Output transformer drive: more iron, more low-end bloom and saturation." + UNDER + "scales the field the low band puts on the Jiles-Atherton core; the top of the control rises steeply.",
  pair: "Drift of the second tube pair toward another measured unit." + UNDER + "blends the second pair's imbalance, bias offset and sidechain gain toward the partner unit's.",
  timeconst: "The six positions of the timing network: 1 to 4 fixed, 5 and 6 program dependent." + UNDER + "switches the RC network the sidechain charges: C1 with its discharge resistor, and on 5 and 6 extra reservoirs that hold the release up after long loud passages.",
  schpf: "Sidechain high-pass: keeps the low end from pumping the compressor." + UNDER + "a first-order filter in the sidechain only; the audio path is untouched.",
  mode: "Mastering or Broadcast voicing." + UNDER + "Broadcast drives the sidechain about 3.7 dB harder, narrows its dead zone and drives the core six times as hard.",
  channelmode: "How the two channels compress: Linked, Dual Mono or Mid-Side." + UNDER + "Linked shares the deeper control voltage; Mid-Side compresses sum and difference in their own stages.",
  autogain: "Automatic level compensation: Comp adds back the reduction less the input drive, Match tracks bypass loudness." + UNDER + "averaged over 2.5 s, slewing at most 6 dB per second, within ±24 dB.",
  delta: "Delta: hear only what the compressor takes away." + UNDER + "the output less the latency-aligned input.",
  power: "Power. Off passes the input untouched." + UNDER + "a 30 ms crossfade to the dry signal.",
  unit: "Which physical unit of the batch you are using." + UNDER + "each unit has its own measured pair imbalance, bias offset and sidechain gain; a change crossfades over 30 ms.",
  chassis: "Which rack frame this unit joins." + UNDER + "units in one frame share a power supply and hear each other.",
  presets: "Factory settings. Entries with a range show the gain reduction they were voiced for." + UNDER + "everything except power, Drive Cal, chassis frame and autogain is reset first.",
  needle: "Gain reduction, 0 to 24 dB, with a hold mark and the preset's target zone." + UNDER + "the loss of the stage's transconductance against its rest value.",
  history: "The last six seconds of gain reduction; deeper reduction draws lower." + UNDER + "one point per meter frame, thirty a second.",
  cv: "Control voltage: the volts on the sidechain's storage capacitor, 0 to 80." + UNDER + "C1 of the timing network, taken off the grid bias.",
  bite: "Bite: lights when the grids draw current on hot peaks." + UNDER + "full at 25 µA of grid current, falling back over 150 ms.",
  ab: "Three quick compare slots." + UNDER + "they capture everything except the rack frame, Drive Cal and power.",
  levels: "Input level after the Input knob, and the final output level; the line below shows the autogain correction." + UNDER + "block peaks in dBFS with a VU movement and falling peak marks.",
  gr: "Gain reduction now, the deepest of the last five seconds (PK) and the range the chosen preset aims for." + UNDER + "read off both channels of the audible settings slot.",
  turn: "Turn the unit around to reach the service trims, the unit and frame selectors and the faceplate colours." + UNDER + "nothing on the rear changes while you look at it.",
};

class JxMuModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      ...jxDefaults("input output bias cal draw iron pair timeconst schpf mode"),
      channels: jxDefault("channelmode"),
      ...jxDefaults("autogain unit"),
    };
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.zone = new JxTargetZone(() => this.zoneChar());

    this.buildShell(MU_STYLE, MU_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildSteppers();
    this.buildRail();
    this.displays = new MuDisplays(this);
    this.$(".needle").title = MU_HELP.needle;
    this.$(".history").title = MU_HELP.history;
    this.$(".act-cv").title = MU_HELP.cv;
    this.$(".act-bite").title = MU_HELP.bite;
    this.$(".meter-well .bars").title = MU_HELP.levels;
    this.$(".gr-big").title = MU_HELP.gr;
    this.$(".to-rear").title = MU_HELP.turn;
    this.$(".to-front").title = MU_HELP.turn;

    this.installThemes(bus, {
      tag: MU_TAG, themes: THEMES, house: "oxblood", houseColours: MU_HOUSE_COLOURS, template: CSS_TEMPLATE,
    });

    this.bindControls(bus);

    this.connect(bus, { ab: { params: AB_PARAMS, title: MU_HELP.ab }, onMeters: (m) => this.displays.renderMeters(m) });
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    if (this.displays) this.displays.redrawAll();
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (row, param, label, size, taper, bipolar = false) => ({
      row, param, label, size, taper, bipolar, wheel: false, look: MU_KNOB_LOOK, help: MU_HELP[param],
      fmt: (v) => muFormat(param, v),
    });
    return [
      k("front", "input", "Input", 76, "lin", true),
      k("front", "bias", "Bias", 58, "lin", true),
      k("front", "output", "Output", 58, "lin", true),
      k("rear", "cal", "Drive Cal", 50, "log"),
      k("rear", "draw", "Draw", 50, "log"),
      k("rear", "iron", "Iron", 50, "log"),
      k("rear", "pair", "Pair Drift", 50, "lin"),
    ];
  }

  onKnobValue(param, v) {
    this.params[param] = v;
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxKnob, (def) => `[data-knobs="${def.row}"]`);
  }

  buildToggles() {
    this.toggles.power = new JxToggle("power", jxDefaultOn("power"), this);
    this.buildPowerButton(this.toggles.power, MU_HELP.power).dataset.param = "power";

    const delta = makeButton("Δ", "tog delta", MU_HELP.delta);
    delta.dataset.param = "delta";
    this.toggles.delta = new JxToggle("delta", jxDefaultOn("delta"), this);
    this.toggles.delta.addView(delta);
    this.$(".slot-delta").append(delta);
  }

  buildChoices() {
    const choice = (param, local, labels, selector) => {
      const c = new JxChoice(param, labels, jxDefault(param), this);
      c.el.title = MU_HELP[param];
      c.el.dataset.param = param;
      c.onChange((i) => (this.params[local] = i));
      this.choices[param] = c;
      this.$(selector).append(c.el);
    };
    choice("timeconst", "timeconst", ["1", "2", "3", "4", "5", "6"], ".slot-timeconst");
    choice("schpf", "schpf", ["Off", "60", "100", "200"], ".slot-schpf");
    choice("mode", "mode", ["Master", "Broadcast"], ".slot-mode");
    choice("channelmode", "channels", ["Link", "Dual", "M/S"], ".slot-channels");
    choice("autogain", "autogain", ["Off", "Comp", "Match"], ".slot-autogain");
  }

  buildSteppers() {
    this.buildUnitSteppers({ unitName: (u) => MU_UNIT_NAMES[u] || String(u), help: MU_HELP, tagged: true });
    this.unitStepper.onChange((v) => (this.params.unit = v));
  }

  buildRail() {
    this.buildPresetMenu(MU_PRESETS, MU_HELP.presets);

    this.installFlip();
  }

  choosePreset(p) {
    if (!this.startPreset(MU_PRESETS, p)) return;
    for (const knob of Object.values(this.knobs)) knob.set(knob.def.def);
    if (p === 1) this.knobs.input.set(8);
    if (p === 4) this.knobs.input.set(12);
    if (p === 5) {
      this.knobs.bias.set(0.7);
      this.knobs.input.set(8);
    }
  }

  /** Character controls of the target zone; level controls leave it alone. */
  zoneChar() {
    const p = this.params;
    return { mode: p.mode, timeconst: p.timeconst, schpf: p.schpf, bias: p.bias, unit: p.unit };
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      const still = { gr: 6, in: -14, out: -20, ag: 0, cv: 15, bite: 0 };
      this.displays.prime(still);
      this.displays.renderMeters(still);
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, gr: 0, store: 0, ag: 0, bite: 0, inPow: 0, outPow: 0 };
    jxAnimate((dt, now) => this.displays.renderMeters(this.simulate(sim, dt), now));
  }

  /** One frame of a plausible program through the unit, from the page's own controls. */
  simulate(s, dt) {
    const p = this.params;
    jxNextPhrase(s, dt, MU_SIM_PHRASES);
    const before = s.raw;
    const rate = s.phraseLevel > s.raw ? 22 : 9;
    s.raw += Math.sign(s.phraseLevel - s.raw) * Math.min(Math.abs(s.phraseLevel - s.raw), rate * dt);
    const input = s.raw + p.input;
    if (!this.toggles.power.value) return { gr: 0, in: s.raw, out: s.raw, ag: 0, cv: 0, bite: 0 };

    const over = Math.max(0, input + 16);
    const target = over * (0.45 + 0.25 * Math.min(1, over / 18)) * (p.mode === 1 ? 1.35 : 1) * (1 + 0.25 * Math.max(0, p.bias));
    const index = Math.min(5, Math.max(0, Math.round(p.timeconst)));
    const programDependent = index >= 4;
    s.bite = 0;
    if (target > s.gr) {
      s.gr = Math.min(target, s.gr + 40 * dt);
      if (p.bias > 0.15 && s.raw - before > 2.5 * 22 * dt) s.bite = Math.min(1, 1.2 * p.bias);
    } else {
      const floor = Math.max(target, programDependent ? s.store : 0);
      s.gr = Math.max(floor, s.gr - MU_SIM_RELEASE[index] * dt);
    }
    if (programDependent) {
      const aim = 0.7 * s.gr;
      s.store += aim > s.store ? Math.min(aim - s.store, 0.25 * dt) : -Math.min(s.store - aim, 0.06 * dt);
    } else {
      s.store = 0;
    }

    if (input > -55) {
      const a = Math.min(1, dt / 2.5);
      s.inPow += (Math.pow(10, input / 10) - s.inPow) * a;
      s.outPow += (Math.pow(10, (input - s.gr) / 10) - s.outPow) * a;
    }
    let aim = 0;
    if (p.autogain === 1) aim = Math.min(24, 0.8 * s.gr);
    else if (p.autogain === 2 && s.inPow > 0 && s.outPow > 0) {
      aim = Math.max(-18, Math.min(18, 10 * Math.log10(s.inPow / s.outPow)));
    }
    s.ag += Math.max(-6 * dt, Math.min(6 * dt, aim - s.ag));
    return { gr: s.gr, in: input, out: input - s.gr + s.ag + p.output, ag: s.ag, cv: 2.6 * s.gr, bite: s.bite };
  }
}

const MU_STYLE = `
${jxHostStyle(MU_HOUSE)}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 356px; height: 600px; position: relative; perspective: 2000px; color: var(--text); }
${JX_FLIP_CSS}
.label, .knob-label, .well-title, .foot {
  font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim);
}
.num, .knob-readout, .readout { font-family: var(--mono); font-variant-numeric: tabular-nums; }

.rail { display: flex; align-items: center; gap: 5px; height: 26px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 19px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-hi); }
.family { font-size: 9px; letter-spacing: 0.1em; text-transform: uppercase; color: var(--text-dim); margin-top: -4px; white-space: nowrap; }
.stripe { height: 3px; background: linear-gradient(90deg, var(--accent), var(--accent-hi)); border-radius: 2px; }

button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(400)}
/* A narrow rail: the brand on its own row, the tools under it with the preset menu taking the room. */
.rail { flex-wrap: wrap; height: auto; min-height: 0; row-gap: 5px; }
.rail > .brand { flex: 1 0 100%; }
.rail select.presets { flex: 1 1 auto; min-width: 0; max-width: none; }
.power { width: 20px; height: 20px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #3a2224, #1a1011); }
.power.on { background: radial-gradient(circle at 40% 35%, #ff9b8a, #c8383a 60%, #6e1416); border-color: #ff7a6a;
  box-shadow: 0 0 8px rgba(255, 90, 80, 0.6); }
.delta { font-size: 11px; padding: 2px 6px; }

.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; }
.well-title { display: flex; justify-content: space-between; padding-bottom: 2px; font-size: 9px; }
canvas { display: block; }
canvas.needle { width: 100%; height: 86px; }
canvas.history { width: 100%; height: 52px; }
.meter-well { display: grid; grid-template-columns: 92px 1fr 66px; gap: 6px; align-items: center; }
.bars { display: flex; flex-direction: column; gap: 4px; justify-content: center; }
.bar-row { display: grid; grid-template-columns: 26px 1fr; align-items: center; gap: 4px; font-size: 9px;
  letter-spacing: 0.1em; color: var(--text-dim); text-transform: uppercase; }
${JX_BAR_CSS}
.ag-line { font-size: 9px; letter-spacing: 0.02em; color: var(--text-dim); white-space: nowrap; }
.ag-value { font-family: var(--mono); color: var(--text); letter-spacing: 0; }
.gr-big { display: flex; flex-direction: column; align-items: flex-end; }
.gr-value { font-family: var(--mono); font-size: 22px; line-height: 1; color: var(--text); }
.gr-unit { font-size: 9px; letter-spacing: 0.12em; color: var(--text-dim); }
.gr-pk, .gr-aim { font-family: var(--mono); font-size: 9px; color: var(--well-dim); white-space: nowrap; }
.gr-aim { color: var(--accent-text); transition: none; }
.activity { display: flex; flex-direction: column; gap: 3px; }
.activity .bar { height: 6px; }

.zone { border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; background: rgba(0,0,0,0.08); }
.knob-row { display: flex; justify-content: space-around; align-items: flex-end; }
/* The front's knob zone takes the height the displays and switches leave, knobs centred in it. */
.front > .knob-row { flex: 1; align-items: center; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 58px; }
${JX_KNOB_CSS}
.switches { display: grid; grid-template-columns: 1fr 1fr; gap: 6px 8px; }
.switches > div { display: flex; flex-direction: column; gap: 2px; min-width: 0; }
.switches .wide { grid-column: 1 / span 2; }
.switches .seg { display: flex; }
.switches .seg > button { flex: 1; padding: 3px 0; }
.foot { display: flex; justify-content: space-between; align-items: center; font-size: 9px; color: var(--text-faint); margin-top: auto; }
.module.off .wells, .module.off .knob-row, .module.off .switches { opacity: 0.5; filter: saturate(0.2); }
.wells { display: flex; flex-direction: column; gap: 5px; }

.rear-head { display: flex; align-items: center; gap: 10px; }
.rear-head .titles { flex: 1; }
.rear-title { font-size: 16px; font-weight: 700; letter-spacing: 0.08em; }
.rear-line { font-size: 9px; color: var(--text-dim); letter-spacing: 0.06em; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.section { text-align: center; font-size: 9px; letter-spacing: 0.14em; color: var(--text-dim); text-transform: uppercase; }
.rear .knob { min-width: 0; }
.stepper { display: inline-flex; align-items: center; gap: 6px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 130px; text-align: center; }
.centred { text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${JX_SWATCH_CSS}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 10px; font-size: 9px; letter-spacing: 0.06em; }
.plate .k { color: var(--text-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.stamp { font-size: 9px; line-height: 1.45; color: var(--text-dim); border: 1px dashed var(--line); padding: 6px 8px; border-radius: 3px; }
${jxCssOverlayStyle(330)}`;

const MU_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("MU")}
    <div class="slot-power"></div>
    <select class="presets" aria-label="Presets"></select>
    <div class="slot-delta"></div>
    <button type="button" class="to-rear">Rear ⇄</button>
   </div>
   <div class="family">Vari-Mu Compressor · 6386 Physics</div>
   <div class="stripe"></div>
   <div class="wells">
    <div class="well meter-well">
     ${jxLevelBarsMarkup("In", "Out")}
     <canvas class="needle"></canvas>
     ${JX_GR_FIGURE_MARKUP}
    </div>
    <div class="well activity">
     <div class="bar-row">CV<div class="bar act-cv"><div class="fill"></div></div></div>
     <div class="bar-row">Bite<div class="bar act-bite"><div class="fill"></div></div></div>
    </div>
    <div class="well">
     <div class="well-title"><span>GR · 6 s</span></div>
     <canvas class="history"></canvas>
    </div>
   </div>
   <div class="zone knob-row" data-knobs="front"></div>
   <div class="zone switches">
    <div class="wide"><span class="label">Time Constant</span><span class="slot-timeconst"></span></div>
    <div><span class="label">SC High-Pass</span><span class="slot-schpf"></span></div>
    <div><span class="label">Mode</span><span class="slot-mode"></span></div>
    <div><span class="label">Channels</span><span class="slot-channels"></span></div>
    <div><span class="label">Autogain</span><span class="slot-autogain"></span></div>
   </div>
   <div class="foot"><span>JX Rack · 670-Calibrated DSP · v0.1</span><div class="ab-host"></div></div>
  </section>
  <section class="face rear">
   ${JX_REAR_HEAD_MARKUP}
   <div class="stripe"></div>
   <div class="section">— Service Trims —</div>
   <div class="zone knob-row" data-knobs="rear"></div>
   <div class="section">Unit Select · Tube Pair</div>
   <div class="slot-unit centred"></div>
   <div class="section">Rack · Chassis Frame</div>
   <div class="slot-frame centred"></div>
   <div class="section">— Faceplate —</div>
   <div class="swatches"></div>
   <div class="plate">
    <span class="k">GAIN ELEMENT</span><span class="v">6386 REMOTE-CUTOFF PAIR</span>
    <span class="k">SIDECHAIN</span><span class="v">CLASS-B + GERMANIUM BRIDGE</span>
    <span class="k">TC BANK</span><span class="v">EXACT 6-POS RC NETWORK</span>
    <span class="k">OUTPUT IRON</span><span class="v">JILES-ATHERTON CORE · MODE-SIZED</span>
    <span class="k">CALIBRATION</span><span class="v">TWIN-CHANNEL LIMITER DATASHEET</span>
   </div>
   <div class="stamp">THERE IS NO THRESHOLD CONTROL. THE INPUT DRIVES THE TUBES AND THE TUBES ARE THE COMPRESSOR. BIAS MOVES THEIR OPERATING POINT — HOT TOWARD GRID-CONDUCTION CRUNCH, COLD TOWARD POLITE.</div>
   <div class="foot"><span>SER NO JX-0002-B · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(MU_TAG)) customElements.define(MU_TAG, JxMuModule);
