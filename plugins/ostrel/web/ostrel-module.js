/* The curve compressor faceplate module: <jx-ostrel>. */

const OSTREL_TAG = "jx-ostrel";
const OSTREL_HOUSE_COLOURS = { panel: "#17181B", accent: "#3E9E63" };

const THEMES = {
  distress: { name: "JX Distress Green", swatch: OSTREL_HOUSE_COLOURS, tokens: {} },
  ...JX_STOCK_THEMES,
};

const CSS_TEMPLATE = jxCssTemplate(
  "JX Ostrel custom faceplate. Every colour on the module comes from these tokens.",
  "#17181B #1F2024 #111214 #0E0F11 #ECE9E2 #8E8F94 #56585D #2B2C30 #222326 #3E9E63 #4CBB6C #0E1510 #2B2C30 #303136 #1A1B1E #ECE9E2 #1C1D20 #8E8F94 #56585D".split(" "),
);

/* Preset menu: indices match the editor's preset table; targets are the GR each was voiced for. */
const OSTREL_PRESETS = [
  { label: "Factory Start 6:1", target: null },
  { label: "Vocal 6:1 Classic", target: [3, 8] },
  { label: "Aggressive Vocal", target: [12, 20] },
  { label: "Opto Leveler", target: [10, 20] },
  { label: "FET Six (fast)", target: [3, 10] },
  { label: "Acoustic 6:1", target: [3, 8] },
  { label: "Kick Opto", target: [4, 10] },
  { label: "Drum Room Nuke", target: [15, 25] },
  { label: "Tape 2:1 (Dist 3)", target: [1, 3] },
  { label: "Brit Bass Amp (Demo)", target: [10, 20] },
  { label: "Reverse Swell (Demo)", target: [20, 30] },
];

const AB_PARAMS = [
  ...["input", "output", "attack", "release", "link", "mix", "dist", "unit", "draw", "pair"].map((id) => [id, "slider"]),
  ...["ratio", "audiomode", "detmode", "autogain"].map((id) => [id, "combo"]),
  ...["brit", "audiohp", "imagelink", "sclisten", "delta", "coloron"].map((id) => [id, "toggle"]),
];

const RATIO_ROWS = [
  ["1:1", "warm"], ["2:1", "30 dB knee"], ["3:1", ""], ["4:1", ""], ["6:1", "start here"], ["10:1", "opto"],
  ["20:1", ""], ["NUKE", "log rel"],
];

const UNIT_NAMES = ["1 — Calibrated", "2", "3", "4", "5", "6 — The Hot One", "7", "8"];

function signedDbText(v) {
  const text = jxFixedText(v, 1);
  return `${Number(text) > 0 ? "+" : ""}${text} dB`;
}

/** An attack time: microseconds below 1 ms, one decimal below 100 ms, else whole ms. */
function attackTimeText(ms) {
  if (ms < 1) return `${Math.round(ms * 1000)} µs`;
  if (ms < 100) return `${ms.toFixed(1)} ms`;
  return `${Math.round(ms)} ms`;
}

/** A release time: whole ms below 1 s, else seconds with one decimal. */
function releaseTimeText(s) {
  if (s < 1) return `${Math.round(s * 1000)} ms`;
  return `${s.toFixed(1)} s`;
}

const UNDER = "\n\nUnder the hood: ";
const OSTREL_HELP = {
  ratio: "Eight engineered curves, each with its own threshold, knee and time ranges. 10:1 Opto floors the attack at 2 ms and releases up to 20 s; Nuke holds everything above its knee at the threshold with a two-stage release." + UNDER + "each position loads its own row of the curve table; a change crossfades over 30 ms from the current gain reduction.",
  ratioStep: "Next curve (wraps from Nuke to 1:1).",
  brit: "British mode. At 1:1 it is its own curve: -26 dB, a 3 dB knee, at most 11 dB of reduction and a fast two-stage release; at every other ratio it shortens the release to 0.28 of the dial." + UNDER + "its colour drive also grows with the gain reduction.",
  input: "Input level into the curve: how hard you hit the fixed thresholds." + UNDER + "a clean gain ahead of the calibrated converter scale.",
  attack: "Attack dial 0..10, spread geometrically over the curve's attack range; the readout adds the effective time." + UNDER + "min x (max/min)^(dial/10).",
  release: "Release dial 0..10, spread geometrically over the curve's release range; on 2:1 it also widens the knee from 15 to 30 dB." + UNDER + "min x (max/min)^(dial/10), times 0.28 in British mode.",
  output: "Output make-up level." + UNDER + "after the mix, delta and autogain.",
  audiomode: "Colour of the audio path: Clean, Dist 2 (even harmonics) or Dist 3 (odd, hard)." + UNDER + "three harmonic stages with soft rail clipping, blended over 10 ms.",
  audiohp: "80 Hz high-pass in the audio path." + UNDER + "three cascaded one-pole high-passes, faded in over 10 ms.",
  detmode: "What the detector hears: Flat, HP (no lows pumping it), Band (a presence emphasis around 3-10 kHz) or both." + UNDER + "filters in the side chain only.",
  link: "Stereo link: how much each side's detector hears the other." + UNDER + "a shared detector level, glided in at most 0.1 % per sample.",
  imagelink: "Image link: both sides take the larger gain reduction, so the stereo image never shifts." + UNDER + "applied after both detectors every sample.",
  mix: "Parallel blend of dry and compressed signal." + UNDER + "latency-aligned dry path, so no comb filtering.",
  autogain: "Automatic level compensation: GR Follow tracks the gain reduction, Match tracks bypass loudness." + UNDER + "slews at most 6 dB per second; rests while SC listen is on.",
  coloron: "The colour stages on or off." + UNDER + "off leaves only the clean gain cell.",
  delta: "Delta: hear only what the compressor removes." + UNDER + "processed minus the latency-aligned input.",
  sclisten: "Listen to the side chain the detector hears." + UNDER + "the filtered detector signal replaces the output.",
  power: "Power. Off passes the input untouched." + UNDER + "a 30 ms crossfade to the dry signal.",
  cal: "Drive calibration: volts at full scale." + UNDER + "changes where digital full scale lands on the curves.",
  dist: "Distortion trim of the colour stages; above CAL it drives much harder (2.0 drives 3.25 times)." + UNDER + "scales every stage's drive.",
  draw: "How much supply current this unit draws in a rack frame." + UNDER + "more draw sags the shared supply: lower thresholds and rails.",
  pair: "Drift of the right channel toward the partner unit's tolerances." + UNDER + "blends the two component sets of the pair.",
  unit: "Which physical unit of the batch you are using." + UNDER + "each unit has its own colour drive, timing, British threshold and band corners.",
  chassis: "Which rack frame this unit joins." + UNDER + "units in one frame share a power supply and hear each other.",
  presets: "Factory settings. Entries with a range show the gain reduction they were voiced for." + UNDER + "everything except power, drive cal, chassis frame and autogain is reset first.",
};

class JxOstrelModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      ...jxDefaults("input output attack release link mix dist cal draw pair ratio audiomode detmode autogain coloron unit"),
      frame: 1,
      ...jxDefaults("brit audiohp imagelink"),
    };
    this.effective = null;
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.zone = new JxTargetZone(() => this.zoneChar());

    this.buildShell(OSTREL_STYLE, OSTREL_MARKUP);
    this.buildLadder();
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildSteppers();
    this.buildRail();
    this.displays = new OstrelDisplays(this);

    this.installThemes(bus, {
      tag: OSTREL_TAG, themes: THEMES, house: "distress", houseColours: OSTREL_HOUSE_COLOURS, template: CSS_TEMPLATE,
    });

    this.bindControls(bus);

    this.connect(bus, { ab: { params: AB_PARAMS }, onMeters: (m) => this.displays.renderMeters(m) });
    if (bus) bus.on("transfer", (t) => this.onTransfer(t));
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    if (this.displays) this.displays.redrawAll();
  }

  /* ---- controls ---- */

  knobDefs() {
    const fmt = (param) => (v) => this.formatParam(param, v);
    const k = (row, param, label, size, taper, extra = {}) => ({
      row, param, label, size, taper, help: OSTREL_HELP[param], fmt: fmt(param), ...extra,
    });
    return [
      k("main", "input", "Input", 58, "lin", { bipolar: true }),
      k("main", "attack", "Attack", 58, "lin"),
      k("main", "release", "Release", 58, "lin"),
      k("main", "output", "Output", 58, "lin", { bipolar: true }),
      k("link", "link", "Link", 44, "lin"),
      k("mix", "mix", "Mix", 44, "lin"),
      k("rear", "cal", "Drive Cal", 50, "log"),
      k("rear", "dist", "Dist Trim", 50, "log"),
      k("rear", "draw", "Draw", 50, "log"),
      k("rear", "pair", "Pair Drift", 50, "lin"),
    ];
  }

  effectiveValue(key) {
    if (!this.effective) return null;
    const v = this.effective[key];
    return Number.isFinite(v) ? v : null;
  }

  formatParam(param, v) {
    switch (param) {
      case "input":
      case "output":
        return signedDbText(v);
      case "attack": {
        const eff = this.effectiveValue("attackms");
        return eff === null ? jxFixedText(v, 1) : `${jxFixedText(v, 1)} · ${attackTimeText(eff)}`;
      }
      case "release": {
        const eff = this.effectiveValue("releases");
        return eff === null ? jxFixedText(v, 1) : `${jxFixedText(v, 1)} · ${releaseTimeText(eff)}`;
      }
      case "link":
      case "mix":
        return `${Math.round(v)}%`;
      case "cal":
      case "draw":
        return `x${v.toFixed(2)}`;
      case "dist":
        return Math.abs(v - 1) <= 0.005 ? "CAL" : `x${v.toFixed(2)}`;
      case "pair":
        return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
      default:
        return String(v);
    }
  }

  onKnobValue(param, v) {
    this.params[param] = v;
    if (param === "release") this.markCurve();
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
      t.onChange((v) => {
        this.params[param] = v ? 1 : 0;
        if (param === "brit") this.markCurve();
      });
      this.toggles[param] = t;
    }
    return this.toggles[param];
  }

  buildToggles() {
    const plain = (selector, param, label, className = "tog") => {
      const b = makeButton(label, className, OSTREL_HELP[param]);
      b.dataset.param = param;
      this.toggle(param).addView(b);
      this.$(selector).append(b);
      return b;
    };
    plain(".slot-delta", "delta", "Δ");
    plain(".slot-listen", "sclisten", "◉ SC");
    plain(".slot-brit", "brit", "British", "tog brit");
    plain(".slot-audiohp", "audiohp", "HP 80");
    plain(".slot-image", "imagelink", "Image");

    const colour = this.toggle("coloron");
    const seg = document.createElement("div");
    seg.className = "seg";
    seg.title = OSTREL_HELP.coloron;
    seg.dataset.param = "coloron";
    const off = colour.addView(makeButton("Off"), false, () => colour.send(false));
    const on = colour.addView(makeButton("On"), true, () => colour.send(true));
    seg.append(off, on);
    this.$(".slot-color").append(seg);

    this.buildPowerButton(this.toggle("power"), OSTREL_HELP.power).dataset.param = "power";
  }

  /** The ratio ladder: one row per curve, a step button that wraps, all on the `ratio` relay. */
  buildLadder() {
    const ladder = new JxChoice("ratio", RATIO_ROWS.map(([label]) => label), this.params.ratio, this);
    ladder.el.className = "ladder";
    ladder.el.title = OSTREL_HELP.ratio;
    ladder.el.dataset.param = "ratio";
    ladder.segment.buttons.forEach((b, i) => {
      const [label, caption] = RATIO_ROWS[i];
      b.textContent = "";
      const big = document.createElement("span");
      big.textContent = label;
      const small = document.createElement("small");
      small.textContent = caption;
      b.append(big, small);
    });
    ladder.onChange((i) => {
      this.params.ratio = i;
      this.markCurve();
    });
    this.choices.ratio = ladder;
    this.$(".slot-ladder").append(ladder.el);

    const step = makeButton("Ratio ▸", "ratio-step", OSTREL_HELP.ratioStep);
    step.addEventListener("click", () => ladder.choose((ladder.index + 1) % RATIO_ROWS.length));
    this.$(".slot-ratio-step").append(step);
  }

  buildChoices() {
    const choice = (param, labels, selector) => {
      const c = new JxChoice(param, labels, this.params[param], this);
      c.el.title = OSTREL_HELP[param];
      c.el.dataset.param = param;
      c.onChange((i) => (this.params[param] = i));
      this.choices[param] = c;
      this.$(selector).append(c.el);
      return c;
    };
    choice("audiomode", ["Clean", "Dist 2", "Dist 3"], ".slot-audiomode");
    choice("detmode", ["Flat", "HP", "Band", "HP+Band"], ".slot-detmode");
    choice("autogain", ["Off", "GR Follow", "Match"], ".slot-autogain");
  }

  buildSteppers() {
    this.buildUnitSteppers({ unitName: (u) => UNIT_NAMES[u - 1], help: OSTREL_HELP });
    this.unitStepper.onChange((v) => (this.params.unit = v));
    this.frameStepper.onChange((v) => (this.params.frame = v));
  }

  buildRail() {
    this.buildPresetMenu(OSTREL_PRESETS, OSTREL_HELP.presets);

    this.installFlip();
  }

  choosePreset(p) {
    this.startPreset(OSTREL_PRESETS, p);
  }

  /** Character controls of the target zone; level controls leave it alone. */
  zoneChar() {
    const p = this.params;
    return {
      ratio: p.ratio, brit: p.brit, audiomode: p.audiomode, audiohp: p.audiohp, detmode: p.detmode,
      attack: p.attack, release: p.release, imagelink: p.imagelink,
    };
  }

  onTransfer(t) {
    if (!t || typeof t !== "object") return;
    this.effective = t.effective && typeof t.effective === "object" ? t.effective : null;
    this.knobs.attack.format();
    this.knobs.release.format();
    this.displays.setTransfer(t);
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      const still = { gr: 6, in: -14, out: -20, ag: 0, cell: 6 / 26, dist: 0.004, det: 0.5 };
      this.displays.prime(still);
      this.displays.renderMeters(still);
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, gr: 0, ag: 0, inPow: 0, outPow: 0 };
    jxAnimate((dt, now) => this.displays.renderMeters(this.simulate(sim, dt), now));
  }

  simulate(s, dt) {
    const p = this.params;
    const on = (id) => this.toggles[id].value;
    jxSimProgram(s, dt);
    const input = s.raw + p.input;
    if (!on("power")) return { gr: 0, in: s.raw, out: s.raw, ag: 0, cell: 0, dist: 0, det: 0 };

    const target = Math.max(0, input - curveOutputAt(simTransfer(p), input));
    const fall = (3 / Math.max(0.05, 0.05 + 0.3 * p.release)) * (1 + 0.15 * s.gr);
    const grRate = target > s.gr ? 60 : fall;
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
    const modeDist = [0.0006, 0.006, 0.025][p.audiomode] || 0;
    const dist = on("coloron")
      ? modeDist * p.dist * (on("brit") ? 2.2 : 1) * (1 + s.gr / 8) * Math.max(0, (input + 45) / 45)
      : 0;
    return {
      gr: s.gr,
      in: input,
      out: input - s.gr + s.ag + p.output,
      ag: s.ag,
      cell: Math.min(1, s.gr / 26),
      dist,
      det: Math.max(0, Math.min(1, (input + 40) / 46)),
    };
  }
}

const OSTREL_STYLE = `
${jxHostStyle("#17181B #1F2024 #111214 #0E0F11 #ECE9E2 #8E8F94 #56585D #2B2C30 #222326 #3E9E63 #4CBB6C #0E1510 #2B2C30 #303136 #1A1B1E #ECE9E2 #1C1D20 #8E8F94 #56585D".split(" "))}
${JX_FACEPLATE_CSS}
canvas.curve { height: 196px; }
.module.off .main, .module.off .foot { opacity: 0.5; filter: saturate(0.35); }
.ladder-row { display: flex; align-items: center; gap: 2px; padding: 2px 6px 0; }
.ladder-cell { display: flex; flex-direction: column; align-items: center; flex: 1; }
.ladder-dot { width: 8px; height: 8px; border-radius: 50%; background: var(--panel); border: 1px solid var(--line); }
.ladder-dot.lit { background: var(--accent-hi); border-color: var(--accent-hi); box-shadow: 0 0 4px var(--accent-hi); }
.ladder-cell small { font-family: var(--mono); font-size: 7px; color: var(--well-dim); height: 8px; line-height: 8px; }
.activity-row { display: grid; grid-template-columns: 1fr 1fr auto; gap: 8px; align-items: center; padding: 3px 6px; }
.activity-row .bar-row { grid-template-columns: 24px 1fr; }
.activity-row .bar { height: 6px; }
.lights { display: flex; gap: 6px; font-size: 8px; letter-spacing: 0.06em; color: var(--text-dim); }
.light { display: inline-flex; align-items: center; gap: 3px; }
.light i { width: 7px; height: 7px; border-radius: 50%; background: var(--panel); border: 1px solid var(--line); }
.light.lit i { background: var(--accent-hi); border-color: var(--accent-hi); box-shadow: 0 0 4px var(--accent-hi); }
.light-red.lit i { background: #C4574B; border-color: #C4574B; box-shadow: 0 0 4px #C4574B; }
.upper { display: grid; grid-template-columns: 108px 1fr; gap: 8px; }
.ladder-zone { display: flex; flex-direction: column; gap: 4px; }
.ladder { display: flex; flex-direction: column; gap: 2px; }
.ladder > button { display: flex; justify-content: space-between; align-items: baseline; padding: 3px 6px; border-radius: 3px; margin: 0; }
.ladder > button span { font-family: var(--mono); font-size: 12px; }
.ladder > button small { font-size: 8px; letter-spacing: 0.06em; text-transform: uppercase; }
.ratio-step, .brit { width: 100%; padding: 3px 0; }
.stack { display: flex; flex-direction: column; gap: 6px; min-width: 0; }
.link-strip { display: flex; align-items: flex-end; justify-content: space-around; }
.link-strip .slot-image { padding-bottom: 18px; }
.rear-knobs .knob { min-width: 50px; }
/* Each rear section is a zone sharing its column's height, its content centred. */
.rear-zone { flex: 1; display: flex; flex-direction: column; justify-content: center; align-items: center; gap: 10px; }
.rear-zone .knob-row { align-self: stretch; }
.rear-col > .stamp { flex: 1; }
.rear-col > .plate { align-content: center; }
.slot-autogain button { white-space: nowrap; }
/* Attack and Release show the dial and the effective time: two lines ("5.0 ·" over "1.2 ms"), so
   neighbours never touch. */
.knob[data-param="attack"] .knob-readout, .knob[data-param="release"] .knob-readout {
  font-size: 9px; white-space: normal; height: auto; min-height: 22px; max-width: 38px; text-align: center; line-height: 11px; }
/* The right column fills the face's height: the ladder's rows and the control zones share it. */
.controls .upper { flex: 1; min-height: 0; }
.ladder-zone .slot-ladder { flex: 1; display: flex; }
.ladder { flex: 1; }
.ladder > button { flex: 1; align-items: center; }
.ladder > button span { font-size: 14px; }
.stack > .knob-row, .stack > .link-strip { flex: 1; }
.stack > .knob-row { align-items: center; }
.stack > .link-strip { align-items: center; }
.link-strip .slot-image { padding-bottom: 0; }
`;

const OSTREL_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("OSTREL", "Curve-Family Compressor · Eight Laws")}
    <div class="ab-host"></div>
    <div class="slot-delta"></div>
    <div class="slot-listen"></div>
    <div class="slot-power"></div>
    <select class="presets" aria-label="Presets"></select>
    <button type="button" class="to-rear">Rear ⇄</button>
   </div>
   <div class="stripe"></div>
   <div class="main">
    <div class="displays">
     <div class="well meter-zone">
      <canvas class="needle"></canvas>
      <div class="meter-row">
       ${JX_GR_FIGURE_MARKUP}
       ${jxLevelBarsMarkup()}
      </div>
      <div class="ladder-row">${LED_DB.map((db) => `<div class="ladder-cell"><div class="ladder-dot" data-db="${db}"></div><small>${LED_LABELS.includes(db) ? db : ""}</small></div>`).join("")}</div>
     </div>
     <div class="well">
      <div class="well-title"><span>Transfer · dB in / dB out</span></div>
      <canvas class="curve"></canvas>
     </div>
     <div class="well activity-row">
      <div class="bar-row">Cell<div class="bar act-cell"><div class="fill"></div></div></div>
      <div class="bar-row">Det<div class="bar act-det"><div class="fill"></div></div></div>
      <div class="lights"><span class="light light-low"><i></i>0.25%</span><span class="light light-red"><i></i>Redline</span></div>
     </div>
     <div class="well">
      <div class="well-title"><span>GR · 6 s <span class="snap"></span></span></div>
      <canvas class="history"></canvas>
     </div>
    </div>
    <div class="controls">
     <div class="upper">
      <div class="zone ladder-zone">
       <div class="label">Ratio · Curve</div>
       <div class="slot-ladder"></div>
       <div class="slot-ratio-step"></div>
       <div class="slot-brit"></div>
      </div>
      <div class="stack">
       <div class="zone knob-row" data-knobs="main"></div>
       <div class="zone strip"><span class="label">Audio</span><span class="slot-audiomode"></span><span class="slot-audiohp"></span></div>
       <div class="zone strip"><span class="label">Detector</span><span class="slot-detmode"></span></div>
       <div class="zone link-strip">
        <span data-knobs="link"></span><span class="slot-image"></span><span data-knobs="mix"></span>
       </div>
      </div>
     </div>
     <div class="zone grid2">
      <div><span class="label">Autogain</span><span class="slot-autogain"></span></div>
      <div><span class="label">Color</span><span class="slot-color"></span></div>
     </div>
    </div>
   </div>
   <div class="foot"><span>JX Rack · Eight Engineered Curves · One Gain Computer · v0.1</span></div>
  </section>
  <section class="face rear">
   ${JX_REAR_HEAD_MARKUP}
   <div class="stripe"></div>
   <div class="rear-main">
    <div class="rear-col">
     <div class="zone rear-zone">
      <div class="section">— Service Trims —</div>
      <div class="knob-row rear-knobs" data-knobs="rear"></div>
     </div>
     <div class="zone rear-zone">
      <div class="section">Unit Select</div>
      <div class="slot-unit"></div>
     </div>
     <div class="zone rear-zone">
      <div class="section">Rack · Chassis Frame</div>
      <div class="slot-frame"></div>
     </div>
    </div>
    <div class="rear-col">
     <div class="zone rear-zone">
      <div class="section">— Faceplate —</div>
      <div class="swatches"></div>
     </div>
     <div class="plate">
      <span class="k">GAIN COMPUTER</span><span class="v">ONE SOFT KNEE · NINE CURVES</span>
      <span class="k">DETECTION</span><span class="v">LINKED PEAK · HP / PRESENCE BAND</span>
      <span class="k">RELEASE</span><span class="v">SINGLE OR TWO-STAGE MEMORY</span>
      <span class="k">CURVE CHANGE</span><span class="v">30 MS CROSSFADE · NO PUMP</span>
      <span class="k">COLOUR</span><span class="v">CLEAN · DIST 2 · DIST 3 · SOFT RAIL</span>
      <span class="k">OVERSAMPLING</span><span class="v">2X BELOW 88.2 KHZ</span>
     </div>
     <div class="stamp">Dist Trim sets how hard the colour stages are driven. CAL is the factory drive; below it the
      stages clean up, above it they drive harder and harder: at 2.0 three and a quarter times.</div>
    </div>
   </div>
   <div class="foot"><span>SER NO JX-0019-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(OSTREL_TAG)) customElements.define(OSTREL_TAG, JxOstrelModule);
