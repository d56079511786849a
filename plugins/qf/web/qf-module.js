/* The exciter faceplate module: <jx-qf>. */

const QF_TAG = "jx-qf";
const QF_HOUSE_COLOURS = { panel: "#17151B", accent: "#8A5FC8" };

/* Each row holds the colours in THEME_TOKENS order. */
const QF_THEMES = {
  violet: jxThemeFromColours("JX Violet QF", [
    "#17151B", "#1D1B22", "#121016", "#0F0D13", "#E9E6EE", "#948FA0", "#5B5766", "#2A2732", "#232029", "#8A5FC8",
    "#A87FE0", "#F2EDF8", "#2A2732", "#2F2B38", "#18161D", "#E9E6EE", "#1C1922", "#948FA0", "#5B5766",
  ]),
  graphite: jxThemeFromColours("JX Graphite", [
    "#17181B", "#1E2024", "#121316", "#101114", "#E8E6E1", "#8B8D93", "#55575D", "#2A2C31", "#222428", "#F2A93C",
    "#F7BC62", "#131313", "#2A2C31", "#2E3036", "#191A1E", "#E8E6E1", "#1B1D21", "#8B8D93", "#55575D",
  ]),
  soldark: jxThemeFromColours("Solarized Dark", [
    "#073642", "#0a4150", "#002b36", "#002b36", "#eee8d5", "#93a1a1", "#586e75", "#0e4a5a", "#0c4553", "#6c71c4",
    "#8a8fd8", "#fdf6e3", "#0e4a5a", "#0a4150", "#06333f", "#eee8d5", "#083c4a", "#93a1a1", "#586e75",
  ]),
  mocha: jxThemeFromColours("Catppuccin Mocha", [
    "#1e1e2e", "#242438", "#181825", "#11111b", "#cdd6f4", "#a6adc8", "#6c7086", "#313244", "#2a2a3c", "#cba6f7",
    "#dbc0fa", "#11111b", "#313244", "#313244", "#1e1e2e", "#cdd6f4", "#1f1f30", "#a6adc8", "#585b70",
  ]),
  nord: jxThemeFromColours("Nord", [
    "#2e3440", "#353c4a", "#272c36", "#232831", "#eceff4", "#d8dee9", "#7b8394", "#3b4252", "#363d4c", "#b48ead",
    "#c9a6c2", "#2e3440", "#3b4252", "#434c5e", "#2e3440", "#eceff4", "#2c333f", "#aeb6c4", "#5c6675",
  ]),
  gruvbox: jxThemeFromColours("Gruvbox Dark", [
    "#282828", "#2f2b28", "#1d2021", "#1d2021", "#ebdbb2", "#bdae93", "#7c6f64", "#3c3836", "#32302f", "#b16286",
    "#d3869b", "#1d2021", "#3c3836", "#3c3836", "#242220", "#ebdbb2", "#292c2d", "#bdae93", "#665c54",
  ]),
  dracula: jxThemeFromColours("Dracula", [
    "#282a36", "#2f3142", "#21222c", "#1d1e26", "#f8f8f2", "#b8bac6", "#6272a4", "#383a4a", "#313342", "#bd93f9",
    "#d3b3fb", "#21222c", "#383a4a", "#3d4051", "#282a36", "#f8f8f2", "#282a36", "#a8aab6", "#565b76",
  ]),
};
// The house theme uses the faceplate's own values, which the module's stylesheet already holds.
QF_THEMES.violet.tokens = {};

const QF_CSS_TEMPLATE = `/* JX QF custom faceplate. Every colour on the module comes from these tokens. */
.module {
  --panel: #17151B;
  --accent: #8A5FC8;
  --accent-hi: #A87FE0;
}
`;

/* The girth reduction each factory preset aims at, index-aligned with the presets (null: none). */
const QF_PRESET_ZONES = [null, null, null, [1, 2], [2, 4], [3, 5], [2, 4], null, null, [4, 8]];

/* How far a character control may move from the preset's snapshot before its aim zone goes. */
const QF_CHARACTER_LIMITS = { hftune: 20, lftune: 1, harm: 0.51, overhang: 0.51, coloron: 0.51, unit: 0.51 };

const QF_AB_PARAMS = [
  ...["input", "output", "hftune", "harm", "qfmix", "lftune", "girth", "overhang", "pair", "draw", "cal", "unit",
    "chassis"].map((id) => [id, "slider"]),
  ["autogain", "combo"],
  ...["power", "coloron", "delta"].map((id) => [id, "toggle"]),
];

const QF_UNDER = "\n\nUnder the hood: ";
const QF_HELP = {
  hftune: "Where the air starts: the sideband takes everything above this corner." + QF_UNDER + "a second-order Butterworth high-pass, redesigned at most every 16 samples as the corner glides (30 ms).",
  harm: "How much harmonic colour the generator adds to the sideband." + QF_UNDER + "drive of a single-ended stage from 0.13 to 7.8 times, walking down with the sideband's own envelope; the negative side clips at half the rail.",
  qfmix: "How much of the sideband is added back to the signal." + QF_UNDER + "linear in dB from -34 dB just above 0 to -6 dB at full; exactly nothing at 0.",
  lftune: "The top of the low band that Girth thickens." + QF_UNDER + "a second-order low-pass (Q 0.6) feeding the girth limiter.",
  overhang: "How long the low band hangs on after a hit." + QF_UNDER + "the girth limiter's release in ms, scattered by about 12 % per unit.",
  girth: "Adds weight under the note without adding to its peak." + QF_UNDER + "an instant-attack soft-knee limiter on the low band with 15 dB of make-up, soft-clipped at 4.5 times its threshold.",
  input: "Level into the unit." + QF_UNDER + "a 30 ms ramp ahead of the oversampled engines.",
  output: "Level out of the unit." + QF_UNDER + "a 50 ms ramp after the engines and the Match gain.",
  autogain: "MATCH holds the loudness steady while you add air and girth." + QF_UNDER + "a static gain from the Mix, Tune, Girth and Input settings alone, moved along a 150 ms ramp; no level is measured.",
  cal: "Internal operating level: how hard the generator and limiter are driven." + QF_UNDER + "scales the signal into the engines and back out again, so the level stays put.",
  pair: "Lets the right channel drift toward the partner unit of a matched pair." + QF_UNDER + "blends the right channel's seven tolerance values toward those of the unit two places on.",
  draw: "How much supply current the unit draws in a rack frame." + QF_UNDER + "more draw sags the shared supply, and the rail moves the generator's headroom.",
  unit: "Which unit of the matched set of eight you are using." + QF_UNDER + "each unit scatters its corners, trims and release by its own deterministic tolerances; unit 1 is the reference.",
  chassis: "Which rack frame this unit joins." + QF_UNDER + "units in one frame share a supply and hear each other's crosstalk.",
  coloron: "GEN puts the harmonic generator in the sideband; off adds the sideband clean." + QF_UNDER + "bypasses the single-ended stage; the offset tracker still runs.",
  delta: "Hear only what the unit adds." + QF_UNDER + "the output minus the input, aligned to the oversampler's latency.",
  power: "Power. Off passes the input untouched." + QF_UNDER + "a 30 ms crossfade to the raw input, then a true bypass.",
  side: "How loud the added sideband is against the input." + QF_UNDER + "the ratio of the sideband's and the input's mean squares over 80 ms; -40 dB empty, 0 dB full.",
  bloom: "Lights as the generator works harder." + QF_UNDER + "the generator's stress, how far its drive reaches into the rail, dark up to 0.25 and fully lit from 0.85.",
  needle: "Gain reduction of the girth limiter; a preset shades the range it aims for." + QF_UNDER + "0 to 12 dB, no ballistics of its own; the limiter attacks instantly and releases with Overhang.",
  match: "The Match gain now applied." + QF_UNDER + "the target of the 150 ms ramp, in dB.",
  ab: "Three comparison slots: SET, then a letter to store; a letter to recall." + QF_UNDER + "stored in the session; Drive Cal, Frame and Power are never stored or recalled.",
  presets: "Factory settings; entries with a range show the girth reduction they were voiced for." + QF_UNDER + "everything but Power, Drive Cal, Frame and Match returns to its default first.",
};

function qfHzText(v) {
  return v < 1000 ? `${Math.round(v)} Hz` : `${(v / 1000).toFixed(2)} kHz`;
}

function qfSignedDb(v) {
  const text = v.toFixed(1);
  return `${v > 0 && Number(text) !== 0 ? "+" : ""}${Number(text) === 0 ? "0.0" : text} dB`;
}

function qfHex(colour) {
  const m = /^#([0-9a-f]{6})$/i.exec(String(colour).trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** `share` (0..1) of colour a into colour b, as a CSS colour. */
function qfMix(a, b, share) {
  const x = qfHex(a);
  const y = qfHex(b);
  if (!x || !y) return `color-mix(in srgb, ${a} ${Math.round(share * 100)}%, ${b})`;
  const c = x.map((v, i) => Math.round(v * share + y[i] * (1 - share)));
  return `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
}

const QF_LAMP_DARK = "#1A1C1F";

/** The Bloom lamp's colour for a stress value. */
function qfBloomColour(stress, accentHi) {
  const s = Math.min(1.2, Number.isFinite(stress) ? stress : 0);
  if (!(s > 0.25)) return QF_LAMP_DARK;
  const t = Math.min(1, (s - 0.25) / 0.6);
  return qfMix(accentHi, QF_LAMP_DARK, (40 + 60 * t) / 100);
}

/* Girth needle geometry, in CSS pixels of its 128 x 78 canvas. */
const QF_NEEDLE = { cx: 64, cy: 72, r: 64, start: 1.12 * Math.PI, span: 0.76 * Math.PI, fullDb: 12, length: 56 };

function qfNeedleAngle(db) {
  return QF_NEEDLE.start + Math.min(1, Math.max(0, db / QF_NEEDLE.fullDb)) * QF_NEEDLE.span;
}

class JxQfModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = jxDefaults("input output hftune harm qfmix lftune girth overhang autogain cal pair draw coloron power unit chassis");
    this.powered = true;
    this.lastGr = 0;
    this.zone = null;          // [low, high] dB while set
    this.zoneShown = null;     // the range drawn while it fades out
    this.zoneFade = 0;
    this.snapshot = null;
    this.snapshotTimer = null;
    this.lastRender = null;
    this.knobs = {};
    this.toggles = {};

    this.buildShell(QF_STYLE, QF_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildMatch();
    this.buildSteppers();
    this.buildRail();
    this.buildMeters();

    this.installThemes(bus, {
      tag: QF_TAG, themes: QF_THEMES, house: "violet", houseColours: QF_HOUSE_COLOURS, template: QF_CSS_TEMPLATE,
    });

    for (const knob of Object.values(this.knobs)) knob.bind(bus);
    for (const t of Object.values(this.toggles)) t.bind(bus);
    this.match.bind(bus);
    this.unitStepper.bind(bus);
    this.frameStepper.bind(bus);

    this.connect(bus, { ab: { params: QF_AB_PARAMS, title: QF_HELP.ab }, onMeters: (m) => this.renderMeters(m) });
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    this.drawNeedle();
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (row, param, label, size, taper, fmt, extra = {}) => ({
      row, param, label, size, taper, fmt, help: QF_HELP[param], ...extra,
    });
    const percent = (v) => `${Math.round(v)}%`;
    const times = (v) => `x${v.toFixed(2)}`;
    return [
      k("exciter", "hftune", "Tune", 78, "log", qfHzText),
      k("exciter", "harm", "Harmonics", 62, "lin", percent),
      k("exciter", "qfmix", "Mix", 62, "lin", percent),
      k("bottom", "lftune", "LF Tune", 66, "log", qfHzText),
      k("bottom", "overhang", "Overhang", 50, "log", (v) => `${Math.round(v)} ms`),
      k("bottom", "girth", "Girth", 66, "lin", percent),
      k("io", "input", "Input", 52, "lin", qfSignedDb, { bipolar: true }),
      k("io", "output", "Output", 52, "lin", qfSignedDb, { bipolar: true }),
      k("rear", "cal", "Drive Cal", 50, "log", times),
      k("rear", "pair", "Pair Drift", 50, "lin", (v) => (v <= 0 ? "MATCH" : `${Math.round(v * 100)}%`)),
      k("rear", "draw", "Draw", 50, "log", times),
    ];
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxKnob, (def) => `[data-knobs="${def.row}"]`);
  }

  onKnobValue(param, v) {
    this.changed(param, v);
  }

  /** Every control reports here: the mirror follows and a character move may clear the aim zone. */
  changed(param, v) {
    this.params[param] = v;
    if (this.zone && this.snapshot && param in QF_CHARACTER_LIMITS) this.checkCharacter();
  }

  checkCharacter() {
    for (const [id, limit] of Object.entries(QF_CHARACTER_LIMITS)) {
      if (Math.abs(this.params[id] - this.snapshot[id]) > limit) {
        this.setZone(null);
        return;
      }
    }
  }

  buildToggles() {
    const toggle = (param) => {
      const t = new JxToggle(param, jxDefaultOn(param), this);
      t.onChange((v) => this.changed(param, v ? 1 : 0));
      this.toggles[param] = t;
      return t;
    };
    const gen = makeButton("GEN", "tog", QF_HELP.coloron);
    gen.dataset.param = "coloron";
    toggle("coloron").addView(gen);
    const delta = makeButton("Δ", "tog", QF_HELP.delta);
    delta.dataset.param = "delta";
    toggle("delta").addView(delta);
    const power = makeButton("", "power", QF_HELP.power);
    power.dataset.param = "power";
    power.setAttribute("aria-label", "Power");
    const lamp = document.createElement("span");
    lamp.className = "lamp";
    power.append(lamp);
    toggle("power").addView(power);
    this.toggles.power.onChange((v) => this.setPowered(v));
    this.$(".slot-gen").append(gen);
    this.$(".slot-delta").append(delta);
    this.$(".slot-power").append(power);
  }

  setPowered(on) {
    this.powered = on;
    this.inner.classList.toggle("off", !on);
  }

  buildMatch() {
    this.match = new JxChoice("autogain", ["OFF", "MATCH"], jxDefault("autogain"), this);
    this.match.el.dataset.param = "autogain";
    this.match.el.title = QF_HELP.autogain;
    this.match.onChange((i) => {
      this.changed("autogain", i);
      this.$(".match-readout").classList.toggle("dim", i !== 1);
    });
    this.$(".slot-match").append(this.match.el);
    this.$(".match-readout").title = QF_HELP.match;
  }

  buildSteppers() {
    this.unitStepper = new JxStepper("unit", 1, 8, 1, (u) => (u === 1 ? "1 · REF" : String(u)), this);
    this.unitStepper.el.title = QF_HELP.unit;
    this.unitStepper.el.dataset.param = "unit";
    this.unitStepper.onChange((u) => this.changed("unit", u));
    this.frameStepper = new JxStepper("chassis", 1, 4, 1, (f) => String(f), this);
    this.frameStepper.el.title = QF_HELP.chassis;
    this.frameStepper.el.dataset.param = "chassis";
    this.frameStepper.onChange((f) => this.changed("chassis", f));
    this.bracketSteps(this.unitStepper);
    this.bracketSteps(this.frameStepper);
    this.$(".slot-unit").append(this.unitStepper.el);
    this.$(".slot-frame").append(this.frameStepper.el);
  }

  /** A step is one change gesture, so a host records it as one edit. */
  bracketSteps(stepper) {
    const set = stepper.set.bind(stepper);
    stepper.set = (v) => {
      const state = stepper.state;
      if (state) state.sliderDragStarted();
      set(v);
      if (state) state.sliderDragEnded();
    };
  }

  buildRail() {
    const select = this.$(".presets");
    select.title = QF_HELP.presets;
    const labels = jxPresets().map((p, i) => presetMenuLabel(p.name, QF_PRESET_ZONES[i]));
    this.fillPresetMenu(select, labels, { heading: "PRESET…", pickable: true });
    select.addEventListener("change", () => {
      const p = Number(select.value);
      select.value = "-1";
      this.choosePreset(p);
    });

    this.installFlip();
  }

  /* ---- presets and the aim zone ---- */

  choosePreset(p) {
    const presets = jxPresets();
    if (!(p >= 0 && p < presets.length)) return;
    const zone = QF_PRESET_ZONES[p];
    this.setZone(zone ? [...zone] : null);
    this.snapshot = null;
    clearTimeout(this.snapshotTimer);
    if (this.sendPreset(p)) {
      this.snapshotTimer = setTimeout(() => this.takeSnapshot(), 500);
      return;
    }
    for (const knob of Object.values(this.knobs)) if (knob.def.param !== "cal") knob.set(knob.def.def);
    this.toggles.coloron.send(jxDefaultOn("coloron"));
    for (const [id, v] of Object.entries(presets[p].values)) if (this.knobs[id]) this.knobs[id].set(v);
    this.snapshotTimer = setTimeout(() => this.takeSnapshot(), 100);
  }

  takeSnapshot() {
    const p = this.params;
    this.snapshot = { hftune: p.hftune, harm: p.harm, lftune: p.lftune, overhang: p.overhang, coloron: p.coloron, unit: p.unit };
  }

  setZone(range) {
    this.zone = range;
    if (range) {
      this.zoneShown = range;
      this.zoneFade = 0;
    }
    this.$(".aim").textContent = range ? `AIM ${range[0]}–${range[1]}` : "";
    this.drawNeedle();
  }

  /* ---- meters ---- */

  buildMeters() {
    this.inBar = new JxLevelBar(this.$(".bar-in .fill"), this.$(".bar-in .peak"));
    this.outBar = new JxLevelBar(this.$(".bar-out .fill"), this.$(".bar-out .peak"));
    this.$(".side-col").title = QF_HELP.side;
    this.$(".bloom-col").title = QF_HELP.bloom;
    this.$(".needle-box").title = QF_HELP.needle;
  }

  renderMeters(m, now = performance.now()) {
    const dt = this.lastRender === null ? 1 / 30 : Math.min(0.1, Math.max(0, (now - this.lastRender) / 1000));
    this.lastRender = now;
    const num = (v, fallback) => (Number.isFinite(v) ? v : fallback);

    this.inBar.update(num(m.in, -70), dt);
    this.outBar.update(num(m.out, -70), dt);

    const side = num(m.side, -60);
    this.$(".side-fill").style.height = `${Math.min(100, Math.max(0, ((side + 40) / 40) * 100))}%`;
    this.$(".bloom").style.background = qfBloomColour(num(m.stress, 0), this.colours.accentHi);
    this.$(".match-readout").textContent = qfSignedDb(num(m.ag, 0)).replace(/^0\.0/, "+0.0");

    const target = this.zone ? 1 : 0;
    this.zoneFade += (target - this.zoneFade) * Math.min(1, dt / 0.2);
    this.lastGr = Math.max(0, num(m.gr, 0));
    this.drawNeedle();
  }

  drawNeedle() {
    const canvas = this.$("canvas.needle");
    if (!canvas) return;
    const c = canvasContext(canvas, this);
    if (!c) return;
    const { ctx } = c;
    const colours = this.colours;
    const { cx, cy, r, start, span, length } = QF_NEEDLE;

    ctx.lineCap = "butt";
    ctx.lineWidth = 4;
    ctx.strokeStyle = colours.track;
    ctx.beginPath();
    ctx.arc(cx, cy, r - 2, start, start + span);
    ctx.stroke();

    if (this.zoneShown && this.zoneFade > 0.01) {
      ctx.globalAlpha = 0.55 * this.zoneFade;
      ctx.strokeStyle = colours.accentHi;
      ctx.beginPath();
      ctx.arc(cx, cy, r - 2, qfNeedleAngle(this.zoneShown[0]), qfNeedleAngle(this.zoneShown[1]));
      ctx.stroke();
      ctx.globalAlpha = 1;
    }

    ctx.lineWidth = 1;
    ctx.strokeStyle = colours.inkDim;
    ctx.fillStyle = colours.displayDim;
    ctx.font = `8px ${getComputedStyle(this.inner).getPropertyValue("--mono") || "monospace"}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (const db of [0, 3, 6, 9, 12]) {
      const a = qfNeedleAngle(db);
      ctx.beginPath();
      ctx.moveTo(cx + Math.cos(a) * (r - 9), cy + Math.sin(a) * (r - 9));
      ctx.lineTo(cx + Math.cos(a) * (r - 5), cy + Math.sin(a) * (r - 5));
      ctx.stroke();
      ctx.fillText(String(db), cx + Math.cos(a) * (r - 16), cy + Math.sin(a) * (r - 16));
    }

    const a = qfNeedleAngle(this.lastGr);
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    ctx.strokeStyle = colours.pointer;
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(cx + Math.cos(a) * length, cy + Math.sin(a) * length);
    ctx.stroke();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      this.renderMeters({ in: -16, out: -15, side: -26, gr: 2.5, stress: 0.5, ag: 0, rail: 1 });
      return;
    }
    const sim = { level: -60, goal: -60, left: 0 };
    jxAnimate((dt, now) => this.renderMeters(this.simulate(sim, dt), now));
  }

  simulate(s, dt) {
    const p = this.params;
    s.left -= dt * 1000;
    if (s.left <= 0) {
      if (Math.random() < 0.7) {
        s.goal = -20 + 14 * Math.random();
        s.left = 250 + 700 * Math.random();
      } else {
        s.goal = -60;
        s.left = 220 + 500 * Math.random();
      }
    }
    s.level += (s.goal - s.level) * Math.min(1, (s.goal > s.level ? 26 : 9) * dt);
    const lvl = Math.max(0, (s.level + 50) / 40);
    const generator = this.toggles.coloron.value;
    const on = this.powered;
    return {
      in: s.level,
      out: on ? s.level + 0.5 : s.level,
      side: !on || p.qfmix <= 0 ? -60 : -34 + (28 * p.qfmix) / 100 + 6 * lvl - 6,
      gr: on ? Math.min(12, Math.max(0, (p.girth / 100) * lvl * 9)) : 0,
      stress: on ? ((lvl * p.harm) / 100) * (generator ? 1.4 : 0.2) : 0,
      ag: p.autogain === 1 ? (-1.2 * p.qfmix) / 100 - (1.5 * p.girth) / 100 - p.input : 0,
      rail: 1,
    };
  }
}

const QF_STYLE = `
${jxHostStyle("#17151B #1D1B22 #121016 #0F0D13 #E9E6EE #948FA0 #5B5766 #2A2732 #232029 #8A5FC8 #A87FE0 #F2EDF8 #2A2732 #2F2B38 #18161D #E9E6EE #1C1922 #948FA0 #5B5766".split(" "))}
.module {
  width: 356px; height: 606px; position: relative; perspective: 1600px; color: var(--text);
  font-family: var(--sans);
}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.flipper { display: grid; grid-template-columns: 100%; width: 100%; height: 100%; transform-style: preserve-3d;
  transition: transform 0.65s cubic-bezier(0.55, 0, 0.2, 1); }
.module.flipped .flipper { transform: rotateY(180deg); }
/* The face turned away is hidden outright: a web view that flattens 3D transforms would paint
   the rear mirrored over the front. The swap happens half-way through the turn, edge-on. */
.module:not(.flipped) .rear, .module.flipped .front { visibility: hidden; }
.face { transition: visibility 0s linear 0.325s; }
@media (prefers-reduced-motion: reduce) { .flipper, .face { transition: none; } }
.face {
  grid-area: 1 / 1; width: 100%; min-width: 0; height: 606px; overflow: hidden; backface-visibility: hidden; -webkit-backface-visibility: hidden;
  background: linear-gradient(180deg, var(--panel-hi), var(--panel) 70px);
  border: 1px solid var(--line); border-radius: 6px; padding: 8px 10px;
  display: flex; flex-direction: column; gap: 7px;
  box-shadow: 0 0 0 3px var(--chassis), 0 12px 40px rgba(0,0,0,0.55);
}
.rear { transform: rotateY(180deg); }
.knob-label, .label, .well-title, .section { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }
.knob-readout, .readout, .num { font-family: var(--mono); font-variant-numeric: tabular-nums; }

.rail { display: flex; align-items: center; gap: 4px; height: 38px; }
.rail button { padding: 2px 5px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 19px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-text); }
.family { font-size: 9px; letter-spacing: 0.08em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; white-space: nowrap; }
.stripe { height: 3px; background: linear-gradient(90deg, var(--accent), var(--accent-hi)); border-radius: 2px; }

button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 6px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(400)}
/* A narrow rail: the brand on its own row, the tools under it with the preset menu taking the room. */
.rail { flex-wrap: wrap; height: auto; min-height: 0; row-gap: 5px; }
.rail > .brand { flex: 1 0 100%; }
.rail select.presets { flex: 1 1 auto; min-width: 0; max-width: none; }
.power { width: 22px; height: 22px; border-radius: 50%; padding: 0; display: inline-flex; align-items: center; justify-content: center; }
.power .lamp { width: 8px; height: 8px; border-radius: 50%; background: ${QF_LAMP_DARK}; border: 1px solid var(--line); }
.power.on { background: var(--panel-hi); border-color: var(--accent-hi); }
.power.on .lamp { background: var(--accent-hi); box-shadow: 0 0 6px var(--accent-hi); }

.main { display: flex; flex-direction: column; gap: 7px; flex: 1; min-height: 0;
  transition: opacity 0.25s, filter 0.25s; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px 6px; }
.well-title { text-align: center; font-size: 9px; margin-bottom: 3px; }
.well-body { display: flex; align-items: center; gap: 4px; }
/* The two wells share the height the rest leaves, their controls centred in them. */
.main > .well { flex: 1; display: flex; flex-direction: column; justify-content: space-evenly; }
.knob-row { display: flex; justify-content: space-around; align-items: flex-end; flex: 1; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 54px; }
${JX_KNOB_CSS}
canvas { display: block; }

.side-col { display: flex; flex-direction: column; align-items: center; gap: 3px; width: 38px; }
.side-bar { position: relative; width: 10px; height: 62px; background: var(--panel); border: 1px solid var(--line-soft); border-radius: 2px; overflow: hidden; }
.side-fill { position: absolute; left: 0; right: 0; bottom: 0; height: 0; background: linear-gradient(0deg, var(--accent), var(--accent-hi)); }
.bloom-col { display: flex; flex-direction: column; align-items: center; gap: 2px; }
.bloom { width: 12px; height: 12px; border-radius: 50%; background: ${QF_LAMP_DARK}; border: 1px solid var(--line); }
.mini { font-size: 8px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }

.needle-box { display: flex; flex-direction: column; align-items: center; position: relative; }
canvas.needle { width: 128px; height: 78px; }
.aim { position: absolute; top: 0; left: 0; right: 0; text-align: center; font-family: var(--mono); font-size: 8px; color: var(--accent-text); }

.io { display: flex; align-items: center; gap: 6px; }
.io .knob { min-width: 50px; }
.io-side { flex: 1; display: flex; flex-direction: column; gap: 5px; min-width: 0; }
.match-line { display: flex; align-items: center; gap: 6px; }
.match-readout { font-family: var(--mono); font-size: 10px; color: var(--text); }
.match-readout.dim { color: var(--text-faint); }
.bar-row { display: grid; grid-template-columns: 22px 1fr; align-items: center; gap: 4px; font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
${JX_BAR_CSS}

.foot { display: flex; justify-content: space-between; align-items: center; gap: 6px; font-size: 9px;
  letter-spacing: 0.1em; color: var(--text-faint); transition: opacity 0.25s, filter 0.25s; }
.module.off .main, .module.off .foot { opacity: 0.5; filter: saturate(0.35); }

.rear-main { flex: 1; display: flex; flex-direction: column; gap: 9px; }
.rear-main .knob-row { flex: 0 0 auto; }
.section { text-align: center; }
.steppers { display: flex; justify-content: space-around; }
.stepper-box { display: flex; flex-direction: column; align-items: center; gap: 2px; }
.stepper { display: inline-flex; align-items: center; gap: 6px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 52px; text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${jxSwatchStyle(32, 22)}
.swatch-dot { left: 4px; right: 4px; bottom: 3px; width: auto; height: 3px; border-radius: 1px; }
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 8px; font-size: 9px; letter-spacing: 0.06em; }
.plate .k { color: var(--text-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.stamp { font-size: 9px; line-height: 1.5; color: var(--text-dim); border: 1px dashed var(--line); padding: 6px 8px; border-radius: 3px; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); margin-top: 4px; }
${jxCssOverlayStyle(330, { textHeight: 300, textSize: 10, hintSize: 9 })}`;

const QF_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("QF", "GRAVELHORN LABS · HARMONIC EXCITER")}
    <select class="presets" aria-label="Presets"></select>
    <span class="slot-gen"></span>
    <span class="slot-delta"></span>
    <button type="button" class="to-rear">REAR</button>
    <span class="slot-power"></span>
   </div>
   <div class="stripe"></div>
   <div class="main">
    <div class="well">
     <div class="well-title">— Exciter —</div>
     <div class="well-body">
      <div class="knob-row" data-knobs="exciter"></div>
      <div class="side-col">
       <div class="mini">Side</div>
       <div class="side-bar"><div class="side-fill"></div></div>
       <div class="bloom-col"><div class="bloom"></div><div class="mini">Bloom</div></div>
      </div>
     </div>
    </div>
    <div class="well">
     <div class="well-title">— Big Bottom —</div>
     <div class="well-body">
      <div class="knob-row" data-knobs="bottom"></div>
     </div>
     <div class="needle-box">
      <canvas class="needle"></canvas>
      <div class="aim"></div>
      <div class="mini">Girth GR</div>
     </div>
    </div>
    <div class="io">
     <div class="knob-row" data-knobs="io"></div>
     <div class="io-side">
      <div class="match-line"><span class="slot-match"></span><span class="match-readout dim">+0.0 dB</span></div>
      <div class="bar-row">In<div class="bar bar-in"><div class="fill"></div><div class="peak"></div></div></div>
      <div class="bar-row">Out<div class="bar bar-out"><div class="fill"></div><div class="peak"></div></div></div>
     </div>
    </div>
   </div>
   <div class="foot"><span>AIR WITHOUT EQ · SUSTAIN WITHOUT PEAKS</span><span class="ab-host"></span></div>
  </section>
  <section class="face rear">
   <div class="rail">
    ${jxBrandMarkup("QF", "SERVICE SIDE · TRIMS")}
    <button type="button" class="to-front">FRONT</button>
   </div>
   <div class="stripe"></div>
   <div class="rear-main">
    <div class="section">— Service Trims —</div>
    <div class="knob-row" data-knobs="rear"></div>
    <div class="steppers">
     <div class="stepper-box"><div class="label">Unit</div><div class="slot-unit"></div></div>
     <div class="stepper-box"><div class="label">Frame</div><div class="slot-frame"></div></div>
    </div>
    <div class="section">— Faceplate —</div>
    <div class="swatches"></div>
    <div class="plate">
     <span class="k">EXCITER</span><span class="v">HP2 BUTTERWORTH · BIAS-WALK GENERATOR · H2-LED</span>
     <span class="k">BIG BOTTOM</span><span class="v">LP2 · INSTANT LIMITER · CAPPED MAKEUP</span>
     <span class="k">ANCHORS</span><span class="v">US 4,150,253 · US 5,359,665 · MODEL 104</span>
     <span class="k">SOLID STATE</span><span class="v">NO IRON — HONEST C2-CLASS ELECTRONICS</span>
    </div>
    <div class="stamp">THE SIDEBAND IS ADDED, NEVER EQ'D: THE FUNDAMENTAL NEVER MOVES MORE
     THAN A QUARTER DB AT DEFAULTS. GIRTH LIFTS THE DECAY OF A NOTE, NOT ITS HIT —
     SUSTAIN WITHOUT THE OVERLOAD PENALTY.
     <div class="build">V —</div></div>
   </div>
   <div class="foot"><span>SER NO JX-0010-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(QF_TAG)) customElements.define(QF_TAG, JxQfModule);
