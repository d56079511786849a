/* The tape echo faceplate module: <jx-echo>. */

const ECHO_TAG = "jx-echo";
const ECHO_HOUSE_COLOURS = { panel: "#151A17", accent: "#4F9B63" };

const MODE_NAMES = [
  "HEAD 1", "HEAD 2", "HEAD 3", "HEADS 1+2", "HEADS 2+3", "ALL HEADS", "HEAD 1 + SPRING", "HEAD 2 + SPRING",
  "HEAD 3 + SPRING", "HEADS 1+2 + SPRING", "ALL + SPRING", "SPRING ONLY",
];
const HEADS_FOR_MODE = [
  [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 0], [0, 1, 1], [1, 1, 1], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 0], [1, 1, 1], [0, 0, 0],
];
const HEAD_IN = [0.55, 1.1, 1.65];
const ECHO_ARROWS = ["FWD", "PALIN", "REV"];

/* Index-aligned with the editor's preset table. */
const ECHO_PRESETS = [
  { name: "Manual Reference", values: {} },
  { name: "Rockabilly Slap", values: { mode: 0, rate: 0.78, intensity: 0.12, echovol: 0.65, revvol: 0 } },
  { name: "Vocal Chamber", values: { mode: 7, rate: 0.55, intensity: 0.3, echovol: 0.55, revvol: 0.55, tension: 0.6 } },
  { name: "Dub Bloom", values: { mode: 5, rate: 0.38, intensity: 0.62, echovol: 0.8, revvol: 0.25, bass: 0.35, treble: -0.2 } },
  { name: "Reverse Dream", values: { mode: 8, arrow: 2, rate: 0.45, intensity: 0.45, echovol: 0.75, revvol: 0.45 } },
  { name: "Palindrome Verse", values: { mode: 3, arrow: 1, rate: 0.5, intensity: 0.5, echovol: 0.7 } },
  { name: "Haunted Loop (Demo)", values: { mode: 10, erase: 1, wowwear: 0.8, intensity: 0.55, rate: 0.35, echovol: 0.85, revvol: 0.4 } },
  { name: "Runaway (Demo)", values: { mode: 5, intensity: 1.0, rate: 0.42, echovol: 0.8, revvol: 0 } },
];

/* Each row holds the colours in THEME_TOKENS order. */
const ECHO_PHOSPHOR = "#151A17 #1B211D #101412 #0D110F #E8EDE9 #8E9A93 #57625C #26302A #1F2823 #4F9B63 #6FC286 #EDF6EF #26302A #2B352F #161B18 #E8EDE9 #19211C #8E9A93 #57625C".split(" ");
const ECHO_THEMES = {
  phosphor: jxThemeFromColours("JX Phosphor Loop", ECHO_PHOSPHOR),
  graphite: jxThemeFromColours("JX Graphite", "#17181B #1E2024 #121316 #101114 #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #F2A93C #F7BC62 #131313 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #8B8D93 #55575D".split(" ")),
  soldark: jxThemeFromColours("Solarized Dark", "#073642 #0a4150 #002b36 #002b36 #eee8d5 #93a1a1 #586e75 #0e4a5a #0c4553 #859900 #a3b81f #fdf6e3 #0e4a5a #0a4150 #06333f #eee8d5 #083c4a #93a1a1 #586e75".split(" ")),
  mocha: jxThemeFromColours("Catppuccin Mocha", "#1e1e2e #242438 #181825 #11111b #cdd6f4 #a6adc8 #6c7086 #313244 #2a2a3c #a6e3a1 #c1eebd #11111b #313244 #313244 #1e1e2e #cdd6f4 #1f1f30 #a6adc8 #585b70".split(" ")),
  nord: jxThemeFromColours("Nord", "#2e3440 #353c4a #272c36 #232831 #eceff4 #d8dee9 #7b8394 #3b4252 #363d4c #a3be8c #b8d0a5 #2e3440 #3b4252 #434c5e #2e3440 #eceff4 #2c333f #aeb6c4 #5c6675".split(" ")),
  gruvbox: jxThemeFromColours("Gruvbox Dark", "#282828 #2f2b28 #1d2021 #1d2021 #ebdbb2 #bdae93 #7c6f64 #3c3836 #32302f #98971a #b8bb26 #1d2021 #3c3836 #3c3836 #242220 #ebdbb2 #292c2d #bdae93 #665c54".split(" ")),
  dracula: jxThemeFromColours("Dracula", "#282a36 #2f3142 #21222c #1d1e26 #f8f8f2 #b8bac6 #6272a4 #383a4a #313342 #3fa860 #61c380 #f8f8f2 #383a4a #3d4051 #282a36 #f8f8f2 #282a36 #a8aab6 #565b76".split(" ")),
};
// The house theme uses the stylesheet's own values.
ECHO_THEMES.phosphor.tokens = {};

const ECHO_CSS_TEMPLATE = jxCssTemplate("JX Echo custom faceplate.\n   These tokens drive everything; full CSS also works.", ECHO_PHOSPHOR);

/* What the A/B/C slots hold; the shared skip list keeps chassis, cal and power out. */
const ECHO_AB_PARAMS = [
  ...["input", "output", "rate", "intensity", "echovol", "revvol", "bass", "treble", "wowwear", "erase", "azimuth", "tension",
    "draw", "pair", "unit"].map((id) => [id, "slider"]),
  ...["mode", "arrow"].map((id) => [id, "combo"]),
  ["coloron", "toggle"],
];

const ECHO_UNDER = "\n\nUnder the hood: ";
const ECHO_HELP = {
  rate: "Repeat rate: how fast the tape runs, and so how far apart the repeats are." + ECHO_UNDER + "a capstan motor from 1.6 to 13 inches per second on a log scale, slewing with a quarter-second servo, so moving it bends the pitch of what is already on the tape.",
  intensity: "How much of each repeat is recorded again: few repeats to endless ones." + ECHO_UNDER + "the loop gain reaches unity at 72 %; above that the repeats grow until the record amplifier saturates.",
  echovol: "Level of the repeats." + ECHO_UNDER + "the replayed heads after their tone stage, summed with the dry signal at unity.",
  revvol: "Level of the spring reverb (modes 7 to 12)." + ECHO_UNDER + "three dispersive springs driven by the dry program, spread to stereo in mid/side.",
  bass: "Low shelf on the repeats, ±8 dB." + ECHO_UNDER + "a 350 Hz shelf inside the loop, so each generation gets more of it.",
  treble: "High shelf on the repeats, ±8 dB." + ECHO_UNDER + "a 2.2 kHz shelf inside the loop, so each generation gets more of it.",
  input: "Level into the unit; the dry signal follows it." + ECHO_UNDER + "a ramp ahead of the record head and the springs.",
  output: "Level out of the unit, dry and wet alike." + ECHO_UNDER + "a 50 ms ramp after the sum.",
  cal: "Drive calibration: how hard the record amplifier is hit." + ECHO_UNDER + "scales the signal into the record saturation and back out again.",
  wowwear: "Tape age: wow, flutter, dull replay and a splice that thumps." + ECHO_UNDER + "raises the wow and flutter depth, lowers the replay corner and deepens the splice's dip and thump.",
  erase: "How much of the last pass the erase head leaves behind." + ECHO_UNDER + "-50 dB of the old recording survives at 0 %, -18 dB at 100 %: the ghost of earlier repeats.",
  azimuth: "Head alignment: off-azimuth replay loses the top." + ECHO_UNDER + "lowers the replay low-pass corner with the square of the error.",
  tension: "Spring tension: short and dark to long and bright." + ECHO_UNDER + "decay from 1.2 to 3.4 s and damping from 4.2 to 6.6 kHz.",
  draw: "How much supply current the unit draws in a rack frame." + ECHO_UNDER + "more draw sags the shared supply; a sagging rail slows the motor and lowers the record level.",
  pair: "Lets the right channel drift toward the partner unit of a matched pair." + ECHO_UNDER + "blends the right lane's head gains and wear toward those of the partner unit.",
  unit: "Which unit of the matched set of eight you are using." + ECHO_UNDER + "each unit scatters its head gains, wear, flutter, erase and spring tension; unit 1 is the reference.",
  chassis: "Which rack frame this unit joins." + ECHO_UNDER + "units in one frame share a supply and hear each other's crosstalk.",
  coloron: "SAT: the record amplifier saturates; off, it clips hard at its limit." + ECHO_UNDER + "a tanh record law scaled by Drive Cal, or a clip at ±2.5.",
  power: "Power. Off passes the input untouched and stops the tape." + ECHO_UNDER + "a 30 ms crossfade to the raw input, then a true bypass; the loop keeps what is on it.",
  mode: "Which reproduce heads read the loop, and from 7 on the spring tank." + ECHO_UNDER + "heads at 0.55, 1.10 and 1.65 inches behind the record head; changes glide over 20 ms.",
  arrow: "Time arrow: read the loop forwards, as a palindrome, or backwards." + ECHO_UNDER + "the tape only moves forwards; the read point sweeps each segment backwards, crossfading at every turn.",
  ab: "Three comparison slots: SET, then a letter to store; a letter to recall." + ECHO_UNDER + "stored in the session; Drive Cal, Frame and Power are never stored or recalled.",
  presets: "Factory settings." + ECHO_UNDER + "everything but Power, Drive Cal and the frame returns to its default first.",
};

function echoIps(v) {
  return 1.6 * Math.pow(13 / 1.6, v);
}

function echoSigned(v, decimals) {
  const text = v.toFixed(decimals);
  const zero = Number(text) === 0;
  return `${v > 0 && !zero ? "+" : ""}${zero ? (0).toFixed(decimals) : text}`;
}

class JxEchoModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = {
      input: 0, output: 0, rate: 0.5, intensity: 0.35, echovol: 0.8, revvol: 0.35, bass: 0, treble: 0, wowwear: 0.1,
      erase: 0, azimuth: 0, tension: 0.5, cal: 1, draw: 1, mode: 3, arrow: 0, coloron: 1, power: 1, unit: 1, chassis: 1,
    };
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.lastMeters = null;

    this.buildShell(ECHO_STYLE, ECHO_MARKUP);
    this.buildKnobs();
    this.buildChoices();
    this.buildToggles();
    this.buildSteppers();
    this.buildRail();
    this.inBar = new JxLevelBar(this.$(".bar-in .fill"), this.$(".bar-in .peak"));
    this.outBar = new JxLevelBar(this.$(".bar-out .fill"), this.$(".bar-out .peak"));

    this.installThemes(bus, {
      tag: ECHO_TAG, themes: ECHO_THEMES, house: "phosphor", houseColours: ECHO_HOUSE_COLOURS, template: ECHO_CSS_TEMPLATE,
    });

    this.bindControls(bus);
    this.params.pair = this.knobs.pair.value;
    this.paintMode();
    this.connect(bus, { ab: { params: ECHO_AB_PARAMS, title: ECHO_HELP.ab }, onMeters: (m) => this.renderMeters(m) });
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    this.drawLoop();
  }

  /* ---- controls ---- */

  knobDefs() {
    const k = (where, param, label, min, max, def, size, taper, extra = {}) => ({
      where, param, label, min, max, def, size, taper, help: ECHO_HELP[param], fmt: (v) => this.formatParam(param, v), ...extra,
    });
    const bipolar = { bipolar: true };
    return [
      k(".k-rate", "rate", "Repeat Rate", 0, 1, 0.5, 104, "lin"),
      k(".k-intensity", "intensity", "Intensity", 0, 1, 0.35, 104, "lin"),
      k(".k-echovol", "echovol", "Echo", 0, 1, 0.8, 66, "lin"),
      k(".k-revvol", "revvol", "Reverb", 0, 1, 0.35, 66, "lin"),
      k(".k-bass", "bass", "Bass", -1, 1, 0, 52, "lin", bipolar),
      k(".k-treble", "treble", "Treble", -1, 1, 0, 52, "lin", bipolar),
      k(".k-input", "input", "Input", -18, 18, 0, 52, "lin", bipolar),
      k(".k-output", "output", "Output", -24, 12, 0, 52, "lin", bipolar),
      k(".k-cal", "cal", "Drive Cal", 1, 3, 1, 50, "log"),
      k(".k-wowwear", "wowwear", "Wow / Wear", 0, 1, 0.1, 50, "lin"),
      k(".k-erase", "erase", "Erase", 0, 1, 0, 50, "lin"),
      k(".k-azimuth", "azimuth", "Azimuth", -1, 1, 0, 50, "lin", bipolar),
      k(".k-tension", "tension", "Tension", 0, 1, 0.5, 50, "lin"),
      k(".k-draw", "draw", "Draw", 0.5, 2, 1, 50, "log"),
      k(".k-pair", "pair", "Pair Drift", 0, 1, 0, 50, "lin"),
    ];
  }

  formatParam(param, v) {
    const percent = `${Math.round(v * 100)}%`;
    switch (param) {
      case "rate": {
        const ips = echoIps(v);
        return `${Math.round(1650 / ips)} ms · ${ips.toFixed(1)} ips`;
      }
      case "bass":
      case "treble":
      case "azimuth":
        return echoSigned(v * 100, 0);
      case "input":
      case "output":
        return `${echoSigned(v, 1)} dB`;
      case "cal":
      case "draw":
        return `x${v.toFixed(2)}`;
      case "pair":
        return v <= 0.005 ? "MATCH" : percent;
      default:
        return percent;
    }
  }

  onKnobValue(param, v) {
    this.params[param] = v;
    if (param === "rate") this.drawLoop();
  }

  buildKnobs() {
    this.placeKnobs(this.knobDefs(), JxGestureKnob, (def) => def.where);
  }

  buildChoices() {
    const modes = new JxChoice("mode", MODE_NAMES.map((_, i) => String(i + 1)), 3, this);
    modes.el.classList.add("mode-grid");
    modes.el.dataset.param = "mode";
    modes.el.title = ECHO_HELP.mode;
    modes.segment.buttons.forEach((b, i) => b.setAttribute("aria-label", `Mode ${i + 1}: ${MODE_NAMES[i]}`));
    modes.onChange((i) => {
      this.params.mode = i;
      this.paintMode();
    });
    this.choices.mode = modes;
    this.$(".slot-mode").append(modes.el);

    const arrow = new JxChoice("arrow", ECHO_ARROWS, 0, this);
    arrow.el.dataset.param = "arrow";
    arrow.el.title = ECHO_HELP.arrow;
    arrow.onChange((i) => (this.params.arrow = i));
    this.choices.arrow = arrow;
    this.$(".slot-arrow").append(arrow.el);
  }

  toggle(param, initial) {
    const t = new JxToggle(param, initial, this);
    t.onChange((v) => (this.params[param] = v ? 1 : 0));
    this.toggles[param] = t;
    return t;
  }

  buildToggles() {
    const sat = makeButton("SAT", "tog", ECHO_HELP.coloron);
    sat.dataset.param = "coloron";
    this.toggle("coloron", true).addView(sat);
    this.$(".slot-sat").append(sat);
    this.buildPowerButton(this.toggle("power", true), ECHO_HELP.power).dataset.param = "power";
  }

  buildSteppers() {
    this.buildUnitSteppers({
      unitName: (u) => (u === 1 ? "1 · REF" : String(u)), frameName: String, help: ECHO_HELP, tagged: true,
      Stepper: JxGestureStepper, slots: [".trim-unit", ".trim-frame"],
    });
    this.unitStepper.onChange((v) => (this.params.unit = v));
    this.frameStepper.onChange((v) => (this.params.chassis = v));
  }

  buildRail() {
    const select = this.$(".presets");
    select.title = ECHO_HELP.presets;
    this.fillPresetMenu(select, ECHO_PRESETS.map((p) => p.name), { heading: "PRESET…", pickable: true });
    select.addEventListener("change", () => {
      const index = Number(select.value);
      select.value = "-1";
      this.choosePreset(index);
    });
    this.installFlip();
  }

  choosePreset(index) {
    if (!(index >= 0 && index < ECHO_PRESETS.length) || this.sendPreset(index)) return;
    // Browser mode: the defaults (all knobs but Drive Cal), then the preset's values.
    for (const knob of Object.values(this.knobs)) if (knob.def.param !== "cal") knob.set(knob.def.def);
    this.choices.mode.choose(3);
    this.choices.arrow.choose(0);
    this.toggles.coloron.send(true);
    for (const [id, v] of Object.entries(ECHO_PRESETS[index].values)) {
      if (this.knobs[id]) this.knobs[id].set(v);
      else if (this.choices[id]) this.choices[id].choose(v);
    }
  }

  paintMode() {
    const m = Math.min(11, Math.max(0, this.params.mode | 0));
    const heads = HEADS_FOR_MODE[m];
    this.$$(".lamp-head").forEach((lamp, i) => lamp.classList.toggle("lit", !!heads[i]));
    this.$(".lamp-spring").classList.toggle("lit", m >= 6);
    this.$(".mode-name").textContent = MODE_NAMES[m];
    this.drawLoop();
  }

  /* ---- loop diagram and meters ---- */

  drawLoop() {
    const canvas = this.$(".loop");
    if (!canvas || !this.colours) return;
    const drawing = canvasContext(canvas, this);
    if (!drawing) return;
    const { ctx, w, h } = drawing;
    const css = getComputedStyle(this.inner);
    const token = (name, fallback) => css.getPropertyValue(name).trim() || fallback;
    const track = token("--knob-track", "#26302A");
    const accentHi = token("--accent-hi", "#6FC286");
    const dim = token("--ink-faint", "#57625C");
    const ink = token("--ink-dim", "#8E9A93");

    const cx = w / 2;
    const cy = h / 2 - 8;
    const straight = Math.max(60, 0.42 * w);
    const r = 34;
    const perimeter = 2 * straight + 2 * Math.PI * r;
    // A fraction f of the perimeter, from the left end of the top straight, clockwise.
    const at = (f) => {
      let d = (((f % 1) + 1) % 1) * perimeter;
      if (d < straight) return [cx - straight / 2 + d, cy - r];
      d -= straight;
      if (d < Math.PI * r) {
        const a = -Math.PI / 2 + d / r;
        return [cx + straight / 2 + r * Math.cos(a), cy + r * Math.sin(a)];
      }
      d -= Math.PI * r;
      if (d < straight) return [cx + straight / 2 - d, cy + r];
      d -= straight;
      const a = Math.PI / 2 + d / r;
      return [cx - straight / 2 + r * Math.cos(a), cy + r * Math.sin(a)];
    };

    ctx.lineWidth = 5;
    ctx.strokeStyle = track;
    ctx.beginPath();
    for (let i = 0; i <= 120; i++) {
      const [x, y] = at(i / 120);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();

    const m = this.lastMeters;
    const splice = m && Number.isFinite(m.splice) ? m.splice : 0;
    const [sx, sy] = at(0.05 + splice);
    ctx.lineWidth = 2;
    ctx.strokeStyle = accentHi;
    ctx.beginPath();
    ctx.moveTo(sx - 3, sy + 5);
    ctx.lineTo(sx + 3, sy - 5);
    ctx.stroke();

    const heads = HEADS_FOR_MODE[Math.min(11, Math.max(0, this.params.mode | 0))];
    const marks = [["E", 0.02, true], ["R", 0.05, true], ...HEAD_IN.map((inch, i) => [String(i + 1), 0.08 + 0.16 * inch, !!heads[i]])];
    ctx.font = "8px sans-serif";
    ctx.textAlign = "center";
    for (const [label, f, lit] of marks) {
      const [x, y] = at(f);
      ctx.fillStyle = lit ? accentHi : dim;
      ctx.beginPath();
      ctx.arc(x, y, 4, 0, 2 * Math.PI);
      ctx.fill();
      ctx.fillText(label, x, y - 8);
    }

    const ips = m && Number.isFinite(m.ips) && m.ips > 0 ? m.ips : echoIps(this.params.rate);
    const times = HEAD_IN.map((inch) => Math.round((inch / ips) * 1000));
    ctx.fillStyle = ink;
    ctx.font = "10px monospace";
    ctx.fillText(`${ips.toFixed(2)} IPS`, cx, cy + 4);
    ctx.font = "9px monospace";
    ctx.fillText(`H1 ${times[0]} · H2 ${times[1]} · H3 ${times[2]} MS`, cx, h - 6);
    this.$(".loop").dataset.ips = ips.toFixed(2);
    this.$(".loop").dataset.times = times.join(",");
  }

  renderMeters(m, now = performance.now()) {
    const dt = this.lastMeterTime === undefined ? 1 / 30 : Math.min(0.1, Math.max(0, (now - this.lastMeterTime) / 1000));
    this.lastMeterTime = now;
    this.lastMeters = m;
    this.inBar.update(m.in, dt);
    this.outBar.update(m.out, dt);
    const spring = Number.isFinite(m.spring) ? m.spring : 0;
    this.$(".bar-spring .fill").style.width = `${Math.min(1, 3 * Math.max(0, spring)) * 100}%`;
    const sat = Number.isFinite(m.sat) ? m.sat : 0;
    const gain = Number.isFinite(m.gain) ? m.gain : 0;
    const ghost = Number.isFinite(m.ghost) ? m.ghost : -120;
    const lamp = (name, lit, hot) => {
      const el = this.$(`.lamp-${name}`);
      el.classList.toggle("lit", lit);
      el.classList.toggle("hot", hot);
    };
    lamp("sat", sat > 0.35, sat > 0.85);
    lamp("ghost", ghost > -40, false);
    lamp("unity", gain >= 1.0, gain >= 1.2);
    this.drawLoop();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    if (jxReducedMotion()) {
      this.renderMeters({ in: -16, out: -14, ips: echoIps(this.params.rate), gain: this.params.intensity / 0.72, sat: 0.2,
                          splice: 0.3, ghost: -50, spring: 0.05, motor: this.params.rate, rail: 1 });
      return;
    }
    const sim = { raw: -60, phraseLeft: 0, phraseLevel: -60, phase: 0, spring: 0 };
    const shape = { level: [-20, 14], phrase: [250, 700], pause: [200, 600], rise: 26, fall: 8 };
    jxAnimate((dt, now) => this.renderMeters(this.simulate(sim, dt, shape), now));
  }

  simulate(s, dt, shape) {
    const p = this.params;
    jxSimProgram(s, dt, shape);
    const ips = echoIps(p.rate);
    s.phase = (s.phase + (ips / 22) * dt) % 1;
    if (!p.power) return { in: s.raw, out: s.raw, ips: 0, motor: p.rate, gain: 0, sat: 0, splice: s.phase, ghost: -120, spring: 0, rail: 1 };
    const gain = p.intensity / 0.72;
    const springTarget = p.mode >= 6 ? p.revvol * Math.pow(10, s.raw / 20) : 0;
    s.spring += (springTarget - s.spring) * Math.min(1, dt * 6);
    const wet = s.raw + 20 * Math.log10(Math.max(1e-4, p.echovol)) - 3;
    const out = 10 * Math.log10(Math.pow(10, s.raw / 10) + Math.pow(10, wet / 10)) + p.output;
    const sat = Math.min(1, Math.pow(10, (s.raw + 6) / 20) * p.cal * (p.coloron ? 1 : 0) * Math.max(0.3, gain));
    return { in: s.raw + p.input, out, ips, motor: p.rate, gain, sat, splice: s.phase,
             ghost: 32 * p.erase - 50, spring: s.spring, rail: 1 };
  }
}

const ECHO_STYLE = `
${jxHostStyle(ECHO_PHOSPHOR)}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 712px; height: 606px; position: relative; perspective: 2000px; color: var(--text); }
${JX_FLIP_CSS}
.face { gap: 7px; }
.label, .knob-label, .cap, .foot { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }
.knob-readout, .readout, .num { font-family: var(--mono); font-variant-numeric: tabular-nums; }
.rail { display: flex; align-items: center; gap: 6px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 20px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-hi); }
.family { font-size: 8px; letter-spacing: 0.1em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; white-space: nowrap; }
.stripe { height: 3px; background: linear-gradient(90deg, var(--accent), var(--accent-hi)); border-radius: 2px; }
button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(150)}
/* The rail's SAT button: its caption clear of the edges, which blur into the panel when scaled down. */
.slot-sat .tog { padding: 3px 7px; }
.power { width: 20px; height: 20px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #24332a, #101812); }
.power.on { background: radial-gradient(circle at 40% 35%, #a8f0b8, #3f9a58 60%, #1d4a2a); border-color: #7fd394;
  box-shadow: 0 0 8px rgba(110, 220, 140, 0.55); }
.top { display: grid; grid-template-columns: 1fr 236px; gap: 8px; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px; position: relative; }
.loop { width: 100%; height: 168px; display: block; }
.loop-lamps { position: absolute; right: 8px; top: 8px; display: flex; flex-direction: column; gap: 4px; }
.lamp { font-size: 8px; letter-spacing: 0.1em; color: var(--text-faint); display: flex; align-items: center; gap: 4px; }
.lamp::before { content: ""; width: 8px; height: 8px; border-radius: 50%; background: #1A1C1F; border: 1px solid var(--line); }
.lamp.lit { color: var(--text); }
.lamp.lit::before { background: var(--accent-hi); box-shadow: 0 0 6px var(--accent-hi); }
.lamp.hot::before { background: #E04A3A; box-shadow: 0 0 6px #E04A3A; }
.mode-col { display: flex; flex-direction: column; gap: 5px; }
.mode-lamps { display: flex; gap: 8px; }
.mode-grid { display: grid !important; grid-template-columns: repeat(6, 1fr); gap: 3px; }
.mode-grid > button { margin: 0; border-radius: 3px; padding: 4px 0; font-size: 11px; }
.mode-name { font-family: var(--mono); font-size: 10px; color: var(--accent-text); min-height: 13px; }
.hero { display: flex; justify-content: space-around; align-items: flex-end; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 58px; }
${JX_KNOB_CSS}
.second { display: grid; grid-template-columns: 1fr 96px; gap: 8px; align-items: center; }
.small-knobs { display: flex; justify-content: space-around; }
.meter-strip { display: flex; flex-direction: column; gap: 5px; }
.bar-row { display: grid; grid-template-columns: 34px 1fr; align-items: center; gap: 4px; font-size: 8px;
  letter-spacing: 0.1em; color: var(--text-dim); text-transform: uppercase; }
${JX_BAR_CSS}
.foot { display: flex; justify-content: space-between; align-items: center; font-size: 8px; color: var(--text-faint); margin-top: auto; }
.module.off .top, .module.off .hero, .module.off .second, .module.off .foot { opacity: 0.5; filter: saturate(0.35); transition: opacity 0.25s, filter 0.25s; }
.rear-head { display: flex; align-items: center; gap: 8px; }
.rear-head .titles { flex: 1; }
.rear-title { font-size: 15px; font-weight: 700; letter-spacing: 0.08em; }
.rear-line { font-size: 8px; color: var(--text-dim); letter-spacing: 0.06em; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.section { text-align: center; font-size: 9px; letter-spacing: 0.14em; color: var(--text-dim); text-transform: uppercase; }
.trims { display: flex; flex-wrap: wrap; gap: 8px 10px; justify-content: center; align-items: flex-end; }
.trims > div { display: flex; flex-direction: column; align-items: center; gap: 3px; }
.stepper { display: inline-flex; align-items: center; gap: 4px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 48px; text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${JX_SWATCH_CSS}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 8px; font-size: 8px; letter-spacing: 0.06em; }
.plate .k { color: var(--text-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.stamp { font-size: 8px; line-height: 1.45; color: var(--text-dim); border: 1px dashed var(--line); padding: 6px 8px; border-radius: 3px; }
${jxCssOverlayStyle(520)}`;

const ECHO_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    <div class="brand"><div class="wordmark">JX <span>ECHO</span></div><div class="family">GRAVELHORN LABS · TAPE LOOP ECHO</div></div>
    <div class="ab-host"></div>
    <select class="presets" aria-label="Presets"></select>
    <div class="slot-sat"></div>
    <button type="button" class="to-rear">REAR</button>
    <div class="slot-power"></div>
   </div>
   <div class="stripe"></div>
   <div class="top">
    <div class="well">
     <canvas class="loop"></canvas>
     <div class="loop-lamps"><div class="lamp lamp-sat">SAT</div><div class="lamp lamp-ghost">GHOST</div><div class="lamp lamp-unity">UNITY</div></div>
    </div>
    <div class="mode-col">
     <div class="mode-lamps">
      <div class="lamp lamp-head">H1</div><div class="lamp lamp-head">H2</div><div class="lamp lamp-head">H3</div><div class="lamp lamp-spring">SPRING</div>
     </div>
     <div class="slot-mode"></div>
     <div class="mode-name"></div>
     <div class="slot-arrow"></div>
     <div class="label">TIME ARROW · READ DIRECTION</div>
    </div>
   </div>
   <div class="hero">
    <div class="k-rate"></div><div class="k-intensity"></div><div class="k-echovol"></div><div class="k-revvol"></div>
   </div>
   <div class="second">
    <div class="small-knobs"><div class="k-bass"></div><div class="k-treble"></div><div class="k-input"></div><div class="k-output"></div></div>
    <div class="meter-strip">
     <div class="bar-row">In<div class="bar bar-in"><div class="fill"></div><div class="peak"></div></div></div>
     <div class="bar-row">Out<div class="bar bar-out"><div class="fill"></div><div class="peak"></div></div></div>
     <div class="bar-row">Spring<div class="bar bar-spring"><div class="fill"></div></div></div>
    </div>
   </div>
   <div class="foot"><span>MOTOR-DRIVEN LOOP · SPRING TANK · CAUSALITY OPTIONAL</span></div>
  </section>
  <section class="face rear">
   <div class="rear-head">
    <div class="titles"><div class="rear-title">JX ECHO</div><div class="rear-line">SERVICE SIDE · TRANSPORT &amp; TRIMS</div></div>
    <span class="build">V —</span>
    <button type="button" class="to-front">FRONT</button>
   </div>
   <div class="section">— Service Trims —</div>
   <div class="trims">
    <div class="k-cal"></div><div class="k-wowwear"></div><div class="k-erase"></div><div class="k-azimuth"></div>
    <div class="k-tension"></div><div class="k-draw"></div><div class="k-pair"></div>
    <div class="trim-unit"><div class="label">Unit</div></div>
    <div class="trim-frame"><div class="label">Frame</div></div>
   </div>
   <div class="section">— Faceplate —</div>
   <div class="swatches"></div>
   <div class="plate">
    <span class="k">TRANSPORT</span><span class="v">22 IN FREE LOOP · CAPSTAN MOTOR · 1.6–13 IPS</span>
    <span class="k">HEADS</span><span class="v">ERASE · RECORD · 3 REPRO AT 1:2:3 SPACINGS</span>
    <span class="k">LOOP LAW</span><span class="v">SPATIAL MEDIUM · 24000 CELLS/IN · CATMULL WRITE</span>
    <span class="k">CALIBRATION</span><span class="v">JX TAPE PRINT PASS · 0.13% PER GENERATION</span>
    <span class="k">SPRING</span><span class="v">3-SPRING DISPERSIVE TANK · TENSION TRIM</span>
   </div>
   <p class="stamp">THE TAPE ONLY EVER MOVES FORWARD. WHAT THE HEADS READ, AND IN WHICH DIRECTION, IS UP TO YOU. TURN THE INTENSITY PAST THE LINE AND THE LOOP PLAYS ITSELF.</p>
   <div class="foot"><span>SER NO JX-0009-A · MADE OF MATH</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(ECHO_TAG)) customElements.define(ECHO_TAG, JxEchoModule);
