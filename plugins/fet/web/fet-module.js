/* The FET faceplate module: <jx-fet>. */

const FET_TAG = "jx-fet";
const FET_MODELS = ["FET 76", "Crush 760", "Germanium", "Precision"];
const FET_KNEE_LABELS = ["RS", "GS", "GM", "SM", "SH", "ZH"];
const FET_RATIO_BUTTONS = [
  ["r4", "4", "MOD"],
  ["r8", "8", "SEV"],
  ["r12", "12", "LIM"],
  ["r20", "20", "HARD"],
];

const FET_HOUSE_COLOURS = { panel: "#17181B", accent: "#46688E" };

const THEMES = {
  bluestripe: { name: "JX Blue Stripe", swatch: FET_HOUSE_COLOURS, tokens: {} },
  ...JX_STOCK_THEMES,
};

const CSS_TEMPLATE = jxCssTemplate(
  "JX FET custom faceplate. Every colour on the module comes from these tokens.",
  "#14181d #1b2128 #0f1216 #0c0f12 #e4e8ec #8a949e #525b64 #26303a #1d252d #3d7ea6 #5b9cc4 #eef6fb #26303a #2a323b #161b21 #e4e8ec #19212a #8a949e #525b64".split(" "),
);

/* Preset menu: indices match the editor's preset table; targets are the GR each was voiced for. */
const FET_PRESETS = [
  { label: "Manual Reference", target: null },
  { label: "Vocal Leveler 4:1", target: [3, 6] },
  { label: "Drum Smash (ALL)", target: [10, 20] },
  { label: "Snare Crush 760", target: [8, 15] },
  { label: "Bass Germanium", target: [3, 6] },
  { label: "Blue Stripe Drive", target: [4, 8] },
  { label: "Precision Glue", target: [1, 3] },
  { label: "Starved Cell (Demo)", target: [4, 8] },
  { label: "Triode Furnace (Demo)", target: [3, 8] },
];

const AB_PARAMS = [
  ...["input", "output", "ratio", "thresh", "attack", "release", "bias", "knee", "gatethresh", "gaterel",
    "schpf", "link", "mix", "drive", "unit", "draw", "pair"].map((id) => [id, "slider"]),
  ...["model", "rev", "stage", "gatemode", "autogain"].map((id) => [id, "combo"]),
  ...["r4", "r8", "r12", "r20", "atkoff", "autorel", "dirty", "limiter", "gateon", "scemph", "sclisten", "delta",
    "coloron"].map((id) => [id, "toggle"]),
];

function dbText(v) {
  return `${v > 0.05 ? "+" : ""}${jxFixedText(v, 1)} dB`;
}

const UNDER = "\n\nUnder the hood: ";
const FET_HELP = {
  ratio: "Compression ratio of the Crush 760, Germanium and Precision circuits." + UNDER + "sets the divider law the gain computer solves; FET 76 uses its ratio buttons instead.",
  input: "Input level into the circuit. On the FET 76 this is how hard you hit the fixed threshold." + UNDER + "a clean gain ahead of the calibrated converter scale.",
  thresh: "Threshold of the Crush 760, Germanium and Precision circuits." + UNDER + "the level where the detector starts biasing the FET gate.",
  attack: "How fast the FET clamps down." + UNDER + "the charge time of the detector capacitor; microseconds on a FET are real.",
  release: "How fast the gain recovers." + UNDER + "the discharge resistor of the detector; Auto follows the program on the Crush 760.",
  output: "Output make-up level." + UNDER + "the line amplifier's gain after the gain cell and output stage.",
  bias: "The technician's bias trimmer on the FET." + UNDER + "plus starves the cell (late, asymmetric, dirty); minus runs it hot (early, hair-trigger, clean).",
  schpf: "Side-chain high-pass: keeps low end from pumping the compressor." + UNDER + "a first-order filter in the detector path only.",
  link: "Stereo link between the two channels' control voltages." + UNDER + "each side moves toward the deeper reduction by this amount.",
  mix: "Parallel blend of dry and compressed signal." + UNDER + "latency-aligned dry path, so no comb filtering.",
  drive: "Drive into the output stage colour." + UNDER + "scales the level into the class A, push-pull or triode stage and its iron.",
  gatethresh: "Threshold of the Crush 760 expander/gate." + UNDER + "below it the gate cell pulls the gain down by its ratio.",
  gaterel: "Gate recovery, FAST or SLOW." + UNDER + "the gate's release time constant.",
  cal: "Drive calibration: volts at full scale." + UNDER + "changes where digital full scale lands on the circuit's operating range.",
  draw: "How much supply current this unit draws in a rack frame." + UNDER + "more draw sags the shared supply for every unit.",
  pair: "Drift of the right channel toward the partner unit's tolerances." + UNDER + "blends the two component sets of the matched pair.",
  atkoff: "Attack off: the FET 76 trick of disabling the detector for pure colour." + UNDER + "opens the detector path; the amplifier still colours.",
  autorel: "Program-dependent release on the Crush 760." + UNDER + "a two-stage release network.",
  scemph: "Side-chain emphasis (de-ess): the detector hears more highs." + UNDER + "a pre-emphasis shelf in the detector path.",
  ratioButtons: "Ratio buttons of the FET 76; press several for the merged-tap sounds." + UNDER + "the buttons switch taps on the ratio network; chords merge them.",
  all: "All buttons in: the famous British mode." + UNDER + "every tap merged at once.",
  model: "Which circuit law the unit runs." + UNDER + "each model is its own schematic-derived gain cell and detector.",
  rev: "FET 76 revision: Black (low noise) or Blue." + UNDER + "different detector and output transformer values.",
  stage: "Output stage of the FET 76." + UNDER + "class A, push-pull or a triode with transformer iron.",
  limiter: "Peak limiter of the Crush 760." + UNDER + "a fast clamp after the compressor.",
  gateon: "Expander/gate of the Crush 760." + UNDER + "a downward expander ahead of the gain cell.",
  gatemode: "Gate law: gentle expander or hard gate." + UNDER + "1:2 or 1:20 below the threshold.",
  knee: "Compression curve of the germanium circuit." + UNDER + "six switch positions of the diode knee network.",
  dirty: "Dirty compression of the germanium circuit." + UNDER + "lets the control signal bleed into the audio.",
  autogain: "Automatic level compensation: Comp tracks the gain reduction, Match tracks bypass loudness." + UNDER + "slews at most 6 dB per second.",
  coloron: "The output stage colour on or off." + UNDER + "bypasses the output stage and iron model.",
  delta: "Delta: hear only what the compressor removes." + UNDER + "processed minus the latency-aligned input.",
  sclisten: "Listen to the side-chain the detector hears." + UNDER + "the filtered detector signal replaces the output.",
  power: "Power. Off passes the input untouched." + UNDER + "a 30 ms crossfade to the dry signal.",
  unit: "Which physical unit of the batch you are using." + UNDER + "each unit has its own measured component tolerances.",
  chassis: "Which rack frame this unit joins." + UNDER + "units in one frame share a power supply and hear each other.",
  presets: "Factory settings. Entries with a range show the gain reduction they were voiced for." + UNDER + "everything except power, drive cal, chassis frame and autogain is reset first.",
};

class JxFetModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      input: 0, output: 0, ratio: 4, thresh: -24, attack: 0.2, release: 300, bias: 0, link: 100, mix: 100,
      drive: 1, cal: 1, schpf: 0, gatethresh: -50, gaterel: 25, draw: 1, pair: 0, model: 0, rev: 0, stage: 0,
      gatemode: 0, autogain: 0, coloron: 1, knee6: 2, unit: 1,
    };
    this.effective = null;
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.zone = new JxTargetZone(() => this.zoneChar());

    this.buildShell(FET_STYLE, FET_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildKnee();
    this.buildSteppers();
    this.buildRail();
    this.displays = new FetDisplays(this);

    this.installThemes(bus, {
      tag: FET_TAG, themes: THEMES, house: "bluestripe", houseColours: FET_HOUSE_COLOURS, template: CSS_TEMPLATE,
    });

    this.bindControls(bus);
    this.kneeBind(bus);
    this.updateAvailability();

    this.connect(bus, { ab: { params: AB_PARAMS }, onMeters: (m) => this.displays.renderMeters(m) });
    if (bus) bus.on("transfer", (t) => this.onTransfer(t));
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    if (this.displays) this.displays.redrawAll();
  }

  toggleValues() {
    const out = {};
    for (const [id, t] of Object.entries(this.toggles)) out[id] = t.value;
    return out;
  }

  /* ---- controls ---- */

  knobDefs() {
    const fmt = (param) => (v) => this.formatParam(param, v);
    const k = (row, param, label, size, taper, extra = {}) => ({
      row, param, label, size, taper, help: FET_HELP[param], fmt: fmt(param), ...extra,
    });
    return [
      k("ratio", "ratio", "Ratio", 50, "log"),
      k("main", "input", "Input", 58, "lin", { bipolar: true }),
      k("main", "thresh", "Thresh", 50, "lin"),
      k("main", "attack", "Attack", 50, "log", { micro: ["atkoff", "Off"] }),
      k("main", "release", "Release", 50, "log", { micro: ["autorel", "Auto"] }),
      k("main", "output", "Output", 58, "lin", { bipolar: true }),
      k("second", "bias", "Bias", 52, "lin", { bipolar: true }),
      k("second", "schpf", "SC HPF", 44, "lin", { micro: ["scemph", "Emph"] }),
      k("second", "link", "Link", 44, "lin"),
      k("second", "mix", "Mix", 44, "lin"),
      k("second", "drive", "Drive", 44, "log"),
      k("gate", "gatethresh", "Gate Thr", 38, "lin"),
      k("gate", "gaterel", "F / S", 38, "log"),
      k("rear", "cal", "Drive Cal", 50, "log"),
      k("rear", "draw", "Draw", 50, "log"),
      k("rear", "pair", "Pair Drift", 50, "lin"),
    ];
  }

  crushEffective(key) {
    if (this.params.model !== 1 || !this.effective) return null;
    const v = this.effective[key];
    return Number.isFinite(v) ? v : null;
  }

  formatParam(param, v) {
    switch (param) {
      case "ratio": {
        const eff = this.crushEffective("ratio");
        const shown = eff === null ? v : eff;
        return `${jxFixedText(shown, v >= 10 ? 0 : 1)}:1`;
      }
      case "thresh": {
        const eff = this.crushEffective("thresh");
        return `${jxFixedText(eff === null ? v : eff, this.params.model === 1 ? 0 : 1)} dB`;
      }
      case "attack":
      case "release": {
        const eff = this.crushEffective(param);
        return fetTimeText(eff === null ? v : eff);
      }
      case "gaterel": {
        const eff = this.crushEffective("gaterel");
        return (eff === null ? v : eff) < 900 ? "FAST" : "SLOW";
      }
      case "input":
      case "output":
        return dbText(v);
      case "bias":
        return v === 0 ? "CAL" : `${v > 0 ? "+" : "-"}${Math.abs(Math.round(v * 100))}%`;
      case "schpf":
        return v < 15 ? "OUT" : `${Math.round(v)} Hz`;
      case "link":
      case "mix":
        return `${Math.round(v)}%`;
      case "drive":
      case "cal":
      case "draw":
        return `x${v.toFixed(2)}`;
      case "gatethresh":
        return `${jxFixedText(v, 0)} dB`;
      case "pair":
        return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
      default:
        return String(v);
    }
  }

  onKnobValue(param, v) {
    this.params[param] = v;
    if (param === "ratio" || param === "thresh" || param === "gatethresh") this.markCurve();
  }

  markCurve() {
    if (this.displays && !this.displays.transfer) this.displays.drawCurve();
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxKnob, (def) => `[data-knobs="${def.row}"]`);
  }

  toggle(param) {
    if (!this.toggles[param]) {
      const t = new JxToggle(param, jxDefaultOn(param), this);
      t.onChange(() => this.updateAvailability());
      this.toggles[param] = t;
    }
    return this.toggles[param];
  }

  buildToggles() {
    for (const knob of Object.values(this.knobs)) {
      if (!knob.def.micro) continue;
      const [param, label] = knob.def.micro;
      const b = makeButton(label, "", FET_HELP[param]);
      knob.addMicro(b);
      this.toggle(param).addView(b);
      b.dataset.param = param;
    }

    const ratioBox = this.$(".ratio-buttons");
    for (const [param, label, caption] of FET_RATIO_BUTTONS) {
      const b = makeButton("", "ratio-btn", FET_HELP.ratioButtons);
      b.dataset.param = param;
      const big = document.createElement("span");
      big.textContent = label;
      const small = document.createElement("small");
      small.textContent = caption;
      b.append(big, small);
      this.toggle(param).addView(b);
      ratioBox.append(b);
    }
    const all = makeButton("", "ratio-btn all", FET_HELP.all);
    const allText = document.createElement("span");
    allText.textContent = "ALL";
    all.append(allText);
    all.addEventListener("click", () => this.pressAll());
    ratioBox.append(all);
    this.allButton = all;

    const plain = (selector, param, label) => {
      const b = makeButton(label, "tog", FET_HELP[param]);
      b.dataset.param = param;
      this.toggle(param).addView(b);
      this.$(selector).append(b);
    };
    plain(".slot-limit", "limiter", "Limit");
    plain(".slot-deess", "scemph", "De-Ess");
    plain(".slot-gate", "gateon", "Gate");
    plain(".slot-dirty", "dirty", "Dirty");
    plain(".slot-delta", "delta", "Δ");
    plain(".slot-listen", "sclisten", "◉ SC");

    const colour = this.toggle("coloron");
    const seg = document.createElement("div");
    seg.className = "seg";
    seg.title = FET_HELP.coloron;
    const off = colour.addView(makeButton("Off"), false, () => colour.send(false));
    const on = colour.addView(makeButton("On"), true, () => colour.send(true));
    seg.append(off, on);
    this.$(".slot-color").append(seg);
    colour.onChange((v) => {
      this.params.coloron = v ? 1 : 0;
    });

    this.buildPowerButton(this.toggle("power"), FET_HELP.power);
  }

  pressAll() {
    const ids = ["r4", "r8", "r12", "r20"];
    const allOn = ids.every((id) => this.toggles[id].value);
    for (const id of ids) this.toggles[id].send(!allOn);
  }

  buildChoices() {
    const choice = (param, labels, selector, initial) => {
      const c = new JxChoice(param, labels, initial, this);
      c.el.title = FET_HELP[param];
      c.el.dataset.param = param;
      c.onChange((i) => {
        this.params[param] = i;
        this.updateAvailability();
      });
      this.choices[param] = c;
      this.$(selector).append(c.el);
      return c;
    };
    choice("model", FET_MODELS, ".slot-model", 0).el.classList.add("tabs");
    choice("rev", ["Black", "Blue"], ".slot-rev", 0);
    choice("stage", ["Class A", "P-Pull", "Triode"], ".slot-stage", 0);
    choice("gatemode", ["Exp 1:2", "Gate 1:20"], ".slot-gatemode", 0);
    choice("autogain", ["Off", "Comp", "Match"], ".slot-autogain", 0);
    this.choices.model.onChange(() => this.knobs && this.refreshEffectiveReadouts());
  }

  /** The curve switch rides the integer `knee` slider relay: button i is the value i + 1. */
  buildKnee() {
    this.knee = makeSegment(FET_KNEE_LABELS, (i) => this.chooseKnee(i));
    this.knee.el.title = FET_HELP.knee;
    this.knee.el.dataset.param = "knee";
    this.knee.light(this.params.knee6);
    this.$(".slot-knee").append(this.knee.el);
  }

  kneeBind(bus) {
    const state = bus ? bus.getSliderState("knee") : null;
    if (!state) return;
    this.kneeState = state;
    const echo = () => this.showKnee(Math.min(5, Math.max(0, Math.round(state.getScaledValue()) - 1)));
    state.valueChangedEvent.addListener(echo);
    echo();
  }

  chooseKnee(i) {
    this.showKnee(i);
    if (this.kneeState) this.kneeState.setNormalisedValue(i / 5);
  }

  showKnee(i) {
    this.params.knee6 = i;
    this.knee.light(i);
    this.updateAvailability();
  }

  buildSteppers() {
    const unitName = (u) => (u === 1 ? "1 — Calibrated" : u === 6 ? "6 — The Hot One" : String(u));
    this.buildUnitSteppers({ unitName, help: FET_HELP });
    this.unitStepper.onChange((v) => (this.params.unit = v));
  }

  buildRail() {
    this.buildPresetMenu(FET_PRESETS, FET_HELP.presets);

    this.installFlip();
  }

  choosePreset(p) {
    if (!this.startPreset(FET_PRESETS, p)) return;
    for (const knob of Object.values(this.knobs)) knob.set(knob.def.def);
    for (const id of ["r8", "r12", "r20", "delta", "sclisten", "limiter", "gateon", "dirty"]) this.toggles[id].send(false);
    this.toggles.r4.send(true);
    if (p === 2) {
      for (const id of ["r8", "r12", "r20"]) this.toggles[id].send(true);
      this.knobs.input.set(6);
    }
    if (p === 5) {
      this.knobs.bias.set(0.4);
      this.knobs.input.set(6);
    }
  }

  /** Character controls of the target zone; level controls leave it alone. */
  zoneChar() {
    const p = this.params;
    const on = (id) => (this.toggles[id].value ? 1 : 0);
    return {
      model: p.model, rev: p.rev, ratio: p.ratio, r4: on("r4"), r8: on("r8"), r12: on("r12"), r20: on("r20"),
      attack: p.attack, release: p.release, bias: p.bias, knee6: p.knee6, schpf: p.schpf, dirty: on("dirty"),
    };
  }

  onTransfer(t) {
    if (!t || typeof t !== "object") return;
    this.effective = t.effective && typeof t.effective === "object" ? t.effective : null;
    this.refreshEffectiveReadouts();
    this.displays.setTransfer(t);
  }

  refreshEffectiveReadouts() {
    for (const id of ["ratio", "thresh", "attack", "release", "gaterel"]) this.knobs[id].format();
  }

  updateAvailability() {
    if (!this.knobs || !this.choices || !this.choices.autogain) return;
    const model = this.params.model;
    const colourOn = this.toggles.coloron ? this.toggles.coloron.value : true;
    const fet76 = model === 0;
    for (const el of this.$$(".ratio-btn")) setAvailable(el, fet76);
    setAvailable(this.knobs.ratio.el, !fet76);
    setAvailable(this.knobs.thresh.el, !fet76);
    setAvailable(this.$(".strip-fet"), fet76);
    setAvailable(this.$(".strip-gate"), model === 1);
    setAvailable(this.$(".strip-ge"), model === 2);
    setAvailable(this.knobs.bias.el, model !== 3);
    setAvailable(this.knobs.drive.el, model !== 3 && colourOn);
    setAvailable(this.$('.micro[data-param="atkoff"]'), fet76);
    setAvailable(this.$('.micro[data-param="autorel"]'), model === 1);
    setAvailable(this.$(".group-color"), model !== 3);
    if (this.displays) this.displays.drawCurve();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      const still = { gr: 6, in: -14, out: -20, ag: 0, fet: 0.3, stg: 0.4, flux: 0.2, gate: 0 };
      this.displays.prime(still);
      this.displays.renderMeters(still);
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, gr: 0, ag: 0, inPow: 0, outPow: 0 };
    jxAnimate((dt, now) => this.displays.renderMeters(this.simulate(sim, dt), now));
  }

  simulate(s, dt) {
    const p = this.params;
    const on = this.toggleValues();
    jxSimProgram(s, dt);
    const input = s.raw + p.input;
    if (!on.power) return { gr: 0, in: s.raw, out: s.raw, ag: 0, fet: 0, stg: 0, flux: 0, gate: 0 };

    const out = curveOutputAt(simTransfer(p, on), input);
    const target = Math.max(0, input - out);
    const grRate = target > s.gr ? 60 : 3 / Math.max(0.05, p.release / 300);
    s.gr += (target - s.gr) * Math.min(1, grRate * dt);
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
    let gate = 0;
    if (p.model === 1 && on.gateon && s.raw < p.gatethresh) {
      gate = -Math.min(20, (p.gatethresh - s.raw) * (p.gatemode === 1 ? 19 : 1));
    }
    return {
      gr: s.gr,
      in: input,
      out: input - s.gr + s.ag + p.output,
      ag: s.ag,
      fet: Math.min(1, s.gr / 18),
      stg: on.coloron ? Math.min(1, (input + 40) / 46) * p.drive : 0,
      flux: on.coloron ? Math.min(1, Math.max(0, (input + 34) / 40)) * 0.8 : 0,
      gate,
    };
  }
}

const FET_STYLE = `
${jxHostStyle("#17181B #1E2024 #121316 #101114 #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #46688E #5F87AE #EAF1F7 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #8B8D93 #55575D".split(" "))}
${JX_FACEPLATE_CSS}
.tabs { display: flex; width: 100%; }
.tabs > button { flex: 1; padding: 4px 0; font-size: 11px; letter-spacing: 0.06em; }
.ratio-zone { display: flex; align-items: center; gap: 10px; }
.ratio-zone .ratio-left { flex: 1; }
.ratio-buttons { display: flex; gap: 4px; margin-top: 4px; }
.ratio-btn { width: 44px; height: 34px; display: flex; flex-direction: column; align-items: center; justify-content: center; padding: 0; }
.ratio-btn span { font-family: var(--mono); font-size: 13px; line-height: 1; }
.ratio-btn small { font-size: 7px; letter-spacing: 0.12em; margin-top: 2px; }
.strip-gate { align-items: center; }
.strip-gate .knob { min-width: 46px; }
.module.off .displays, .module.off .controls, .module.off .tabs { opacity: 0.5; filter: saturate(0.2); }
`;

const FET_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("FET", "FET Compressor · Four Circuit Laws")}
    <div class="ab-host"></div>
    <div class="slot-delta"></div>
    <div class="slot-listen"></div>
    <div class="slot-power"></div>
    <select class="presets" aria-label="Presets"></select>
    <button type="button" class="to-rear">Rear ⇄</button>
   </div>
   <div class="stripe"></div>
   <div class="slot-model"></div>
   <div class="main">
    <div class="displays">
     <div class="well meter-zone">
      <canvas class="needle"></canvas>
      <div class="meter-row">
       ${JX_GR_FIGURE_MARKUP}
       ${jxLevelBarsMarkup()}
      </div>
     </div>
     <div class="well">
      <div class="well-title"><span>Transfer · dB in / dB out</span></div>
      <canvas class="curve"></canvas>
     </div>
     <div class="well activity">
      <div class="bar-row">FET<div class="bar act-fet"><div class="fill"></div></div></div>
      <div class="bar-row">Stg<div class="bar act-stg"><div class="fill"></div></div></div>
      <div class="bar-row">Iron<div class="bar act-iron"><div class="fill"></div></div></div>
     </div>
     <div class="well">
      <div class="well-title"><span>GR · 6 s <span class="snap"></span></span></div>
      <canvas class="history"></canvas>
     </div>
    </div>
    <div class="controls">
     <div class="zone ratio-zone">
      <div class="ratio-left">
       <div class="label">Ratio · Chordable</div>
       <div class="ratio-buttons"></div>
      </div>
      <div data-knobs="ratio"></div>
     </div>
     <div class="zone knob-row" data-knobs="main"></div>
     <div class="zone knob-row" data-knobs="second"></div>
     <div class="zone strip strip-fet">
      <span class="label">Rev</span><span class="slot-rev"></span>
      <span class="label">Stage</span><span class="slot-stage"></span>
     </div>
     <div class="zone strip strip-gate">
      <span class="slot-limit"></span><span class="slot-deess"></span><span class="slot-gate"></span>
      <span class="slot-gatemode"></span>
      <span class="knob-row" data-knobs="gate"></span>
     </div>
     <div class="zone strip strip-ge">
      <span class="label">Curve</span><span class="slot-knee"></span><span class="slot-dirty"></span>
     </div>
     <div class="zone grid2">
      <div><span class="label">Autogain</span><span class="slot-autogain"></span></div>
      <div class="group-color"><span class="label">Color</span><span class="slot-color"></span></div>
     </div>
    </div>
   </div>
   <div class="foot"><span>JX Rack · Schematic-Derived Ratio Network · v0.1</span></div>
  </section>
  <section class="face rear">
   ${JX_REAR_HEAD_MARKUP}
   <div class="stripe"></div>
   <div class="rear-main">
    <div class="rear-col">
     <div class="section">— Service Trims —</div>
     <div class="zone knob-row" data-knobs="rear"></div>
     <div class="section">Unit Select · FET Device</div>
     <div class="slot-unit" style="text-align:center"></div>
     <div class="section">Rack · Chassis Frame</div>
     <div class="slot-frame" style="text-align:center"></div>
    </div>
    <div class="rear-col">
     <div class="section">— Faceplate —</div>
     <div class="swatches"></div>
     <div class="plate">
      <span class="k">GAIN ELEMENT</span><span class="v">JFET SHUNT DIVIDER · CLOSED FORM</span>
      <span class="k">RATIO NETWORK</span><span class="v">FET 76 DRAWING · MERGED-TAP MATH</span>
      <span class="k">DETECTION</span><span class="v">FEEDBACK · BIASED FW RECTIFIER</span>
      <span class="k">LINEARIZATION</span><span class="v">AN105 DRAIN-GATE DIVIDER (BETA)</span>
      <span class="k">OUTPUT STAGES</span><span class="v">CLASS A · PUSH-PULL · TRIODE + IRON</span>
     </div>
     <div class="stamp">Bias is the technician's trimmer, brought out to the front panel. Centre meets the factory
      data sheet. Plus starves the cell: late, asymmetric, dirty. Minus runs it hot: early,
      hair-trigger, clean.</div>
    </div>
   </div>
   <div class="foot"><span>SER NO JX-0006-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(FET_TAG)) customElements.define(FET_TAG, JxFetModule);
