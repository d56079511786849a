/* The tape machine faceplate module: <jx-tape>. */

const TAPE_TAG = "jx-tape";
const TAPE_HOUSE_COLOURS = { panel: "#181716", accent: "#a94e29" };

const TAPE_TOKEN_NAMES = [
  "--panel", "--panel-hi", "--chassis", "--well", "--well-hi", "--ink", "--ink-dim", "--ink-faint", "--line",
  "--line-soft", "--accent", "--accent-hi", "--oxide", "--on-accent", "--knob-track", "--cap-a", "--cap-b",
  "--pointer", "--display-line", "--display-ink", "--display-dim", "--display-faint", "--meter-paper", "--meter-ink",
];

/* One column of the token table per theme, in TAPE_TOKEN_NAMES order. */
const TAPE_THEME_COLUMNS = {
  oxide: ["Oxide Copper", "#181716 #24211e #11100f #0d0e0e #141414 #eee9df #a8a096 #655f59 #37312d #292522 #a94e29 #d47743 #78351f #fff2e4 #423832 #443d37 #1c1a18 #f1e5d5 #2e2925 #dec8a7 #8c7d6a #5f5449 #d8c5a4 #34271f"],
  graphite: ["JX Graphite", "#17181B #1E2024 #121316 #101114 #17191D #E8E6E1 #8B8D93 #55575D #2A2C31 #222428 #F2A93C #F7BC62 #B37E2C #131313 #2A2C31 #2E3036 #191A1E #E8E6E1 #1B1D21 #E8E6E1 #8B8D93 #55575D #D8CDB4 #2E2A24"],
  midnight: ["Midnight Copper", "#10151a #18212a #0a0e12 #070a0d #0d1217 #e9edf0 #98a4ad #52606b #29343d #202a32 #ad552d #e1844f #6e321f #fff4e8 #34414a #37434c #141b21 #edf1f3 #1b242b #dfc5a6 #8f8170 #5b5147 #d4c19f #30251e"],
  parchment: ["Service Parchment", "#b9aa91 #cbbda5 #81745f #28241f #373027 #241d18 #4f4438 #706352 #8e7e68 #a0927c #8f3c22 #b85d32 #642a1a #fff7e9 #766651 #625748 #28231d #f3e7d4 #42382e #e0c9a6 #a99576 #75634e #e2d2b5 #35271d"],
  forest: ["Deep Forest", "#17201c #202c26 #0f1512 #0b100e #111914 #e1e7df #9aa89c #58665b #324038 #27332c #a04a27 #d87842 #6f311e #fff1e4 #3a473f #3b4940 #19211d #edf0e8 #202b25 #d8c2a2 #8d7f69 #5d5143 #d4c29f #31271e"],
};
const TAPE_TEMPLATE_COLUMN = "#17141d #241f2d #0f0d13 #0b0910 #13101a #f0e9f5 #aa9eb5 #695d73 #3a3043 #2b2433 #b94d68 #df718b #743348 #fff0f4 #403649 #493d53 #211b28 #f2e9f6 #282031 #e1c7d7 #998493 #645460 #d8c8b2 #35252e";

function tapeTokens(column) {
  const values = column.split(" ");
  return Object.fromEntries(TAPE_TOKEN_NAMES.map((name, i) => [name, values[i]]));
}

const TAPE_THEMES = Object.fromEntries(
  Object.entries(TAPE_THEME_COLUMNS).map(([id, [name, column]]) => {
    const tokens = tapeTokens(column);
    return [id, { name, swatch: { panel: tokens["--panel"], accent: tokens["--accent"] }, tokens: id === "oxide" ? {} : tokens }];
  })
);

const TAPE_CSS_TEMPLATE = `/* JX Tape custom faceplate. Every colour on the module comes from these tokens. */
.module { ${Object.entries(tapeTokens(TAPE_TEMPLATE_COLUMN)).map(([k, v]) => `${k}: ${v};`).join(" ")} }
`;

const TAPE_PRESETS = [
  "Calibrated Reference", "Mix Finish · 30", "Oxide Push · 15", "Portable Memory", "Old Reel Drift",
  "Slow Tape Smear", "Hard Stop Performance", "Warble Stop (Demo)", "Dead Heads (Demo)",
];

const TAPE_UNITS = ["CALIBRATED", "TIGHT", "LAZY REEL", "DRY GUIDE", "FAST CAPSTAN", "WORN PATH", "SOFT BRAKE", "OLD MOTOR"];
const TAPE_SPEEDS = [3.75, 7.5, 15, 30];
const TAPE_CAL_LEVELS = ["250", "320", "500"];

const TAPE_AB_PARAMS = [
  ...["input", "output", "mix", "bias", "flutter", "varispeed", "noise", "azimuth", "headwear", "unit", "draw", "pair"].map((id) => [id, "slider"]),
  ...["voicing", "speed", "stock", "callevel", "autogain"].map((id) => [id, "combo"]),
  ...["coloron", "delta"].map((id) => [id, "toggle"]),
];

const TAPE_UNDER = "\n\nUnder the hood: ";
const TAPE_HELP = {
  input: "Record level into the tape." + TAPE_UNDER + "a clean gain ahead of the record head; hotter means more saturation.",
  bias: "Bias: below CAL the tape is brighter and grittier, above it darker and softer." + TAPE_UNDER + "the ultrasonic bias amplitude around the stock's calibrated level.",
  mix: "Parallel blend of the dry input and the tape." + TAPE_UNDER + "the dry path is delayed exactly as long as the tape.",
  output: "Output trim." + TAPE_UNDER + "after Match, the last gain before the power crossfade.",
  flutter: "Wow and flutter depth." + TAPE_UNDER + "capstan and reel speed wobble moving the read head.",
  varispeed: "Varispeed in semitones: the tape runs faster or slower." + TAPE_UNDER + "the read head splices back when it drifts too far.",
  noise: "Tape hiss." + TAPE_UNDER + "level follows stock and speed.",
  cal: "Drive calibration: where full scale lands on the tape." + TAPE_UNDER + "gain into the record stage, taken out again after it.",
  azimuth: "Head azimuth: tilts the replay head across the tape." + TAPE_UNDER + "opposite fractional delays on the two channels.",
  headwear: "Head wear: a worn gap loses the top end." + TAPE_UNDER + "lowers the gap-loss corner.",
  draw: "How much supply current this machine draws in a rack frame." + TAPE_UNDER + "more draw sags the shared supply for every unit.",
  pair: "Mismatch of the right channel." + TAPE_UNDER + "walks the right channel's tolerances towards the partner machine's.",
  voicing: "Studio deck or portable machine." + TAPE_UNDER + "head bump, gap, spool times and flutter change together.",
  speed: "Tape speed in inches per second." + TAPE_UNDER + "slower tape: more bump, less top, more hiss.",
  stock: "Tape formulation." + TAPE_UNDER + "hysteresis shape, sensitivity, hiss and dropouts.",
  callevel: "Operating level the machine was aligned to." + TAPE_UNDER + "higher flux records hotter.",
  autogain: "Match: keeps the output as loud as the bypassed input." + TAPE_UNDER + "within ±18 dB, at most 6 dB per second, learning while the tape runs locked.",
  coloron: "Record and replay through the tape, or only its transport." + TAPE_UNDER + "off, the signal is only delayed and wobbled.",
  delta: "Delta: hear only what the tape changes." + TAPE_UNDER + "processed minus the latency-aligned input.",
  power: "Power. Off passes the input untouched." + TAPE_UNDER + "a 30 ms crossfade to the dry signal.",
  transport: "Play or stop the motor." + TAPE_UNDER + "the tape runs down and up with the deck's spool times.",
  unit: "Which machine of the batch you are using." + TAPE_UNDER + "each unit has its own tolerances.",
  chassis: "Which rack frame this unit joins." + TAPE_UNDER + "units in one frame share a power supply and hear each other.",
  presets: "Factory settings." + TAPE_UNDER + "everything except power, drive cal, chassis frame and autogain is reset first.",
  abc: "A/B/C: press a letter to recall, SET then a letter to store." + TAPE_UNDER + "kept in the plug-in's state.",
};

function tapeSigned(v, decimals) {
  const text = Math.abs(v).toFixed(decimals);
  if (Number(text) === 0) return (0).toFixed(decimals);
  return `${v > 0 ? "+" : "-"}${text}`;
}

function tapeFormat(id, v) {
  switch (id) {
    case "input":
    case "output":
      return `${tapeSigned(v, 1)} dB`;
    case "bias":
    case "azimuth":
      return Math.abs(v) < 0.005 ? "CAL" : `${tapeSigned(v * 100, 0)}%`;
    case "mix":
      return `${Math.round(v)}%`;
    case "flutter":
    case "headwear":
      return `${Math.round(v * 100)}%`;
    case "varispeed":
      return Math.abs(v) < 0.01 ? "ZERO" : `${tapeSigned(v, 2)} st`;
    case "noise":
      return v < 0.005 ? "OFF" : `${Math.round(v * 100)}%`;
    case "cal":
    case "draw":
      return `x${v.toFixed(2)}`;
    case "pair":
      return v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`;
    default:
      return String(v);
  }
}

/** A meter payload field as a number, or the fallback when it is missing or not a number. */
function tapeNumber(v, fallback) {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** The transfer payload as [[in, out], ...]: a flat array, {points} / {values}, or objects. */
function tapeTransferPoints(t) {
  const list = Array.isArray(t) ? t : t && (Array.isArray(t.points) ? t.points : Array.isArray(t.values) ? t.values : null);
  if (!list) return null;
  const points = [];
  if (list.length && typeof list[0] === "object" && list[0] !== null) {
    for (const p of list) {
      const x = tapeNumber(p.x ?? p.in, NaN), y = tapeNumber(p.y ?? p.out, NaN);
      if (Number.isFinite(x) && Number.isFinite(y)) points.push([x, y]);
    }
  } else {
    for (let i = 0; i + 1 < list.length; i += 2) {
      const x = tapeNumber(list[i], NaN), y = tapeNumber(list[i + 1], NaN);
      if (Number.isFinite(x) && Number.isFinite(y)) points.push([x, y]);
    }
  }
  return points.length > 1 ? points : null;
}

/** The browser-mode approximation of the transfer curve. */
function tapeApproxTransfer(p) {
  const points = [];
  for (let input = -60; input <= 6.001; input += 1.5) {
    const driven = input + [0, 2.1, 6][p.callevel] + 20 * Math.log10(p.cal) - [0, 3, -2][p.stock];
    const excess = Math.max(0, driven + 14);
    const compression = ((excess * excess) / (24 + excess)) * (0.45 + 0.25 * [1.25, 1.12, 1, 0.92][p.speed]);
    const asymmetry = Math.max(0, input + 28) * Math.max(0, -p.bias) * 0.055;
    points.push([input, Math.max(-60, input - compression - asymmetry)]);
  }
  return points;
}

class JxTapeModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    this.params = jxDefaults("input bias cal voicing speed stock callevel varispeed autogain");
    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.vu = [makeVu(0), makeVu(0)];
    this.shown = { in: -60, out: -60, flux: 0, wear: 0, speed: 0, ag: 0 };
    this.reelAngle = 0;
    this.lastFrame = null;
    this.transfer = null;

    this.buildShell(TAPE_STYLE, TAPE_MARKUP);
    this.buildKnobs();
    this.buildToggles();
    this.buildChoices();
    this.buildSteppers();
    this.buildRail();

    this.installThemes(bus, {
      tag: TAPE_TAG, themes: TAPE_THEMES, house: "oxide", houseColours: TAPE_HOUSE_COLOURS, template: TAPE_CSS_TEMPLATE, tokens: TAPE_TOKEN_NAMES,
    });

    this.bindControls(bus);

    this.connect(bus, { ab: { params: TAPE_AB_PARAMS, title: TAPE_HELP.abc }, onMeters: (m) => this.renderMeters(m) });
    if (bus) {
      bus.on("transfer", (t) => {
        const points = tapeTransferPoints(t);
        if (points) {
          this.transfer = points;
          this.drawTransfer();
        }
      });
      bus.emit("uiReady", {});
    } else {
      this.$(".ab-host").hidden = true;
    }
    this.redraw();
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
    this.drawVu();
    this.drawTransfer();
  }

  /* ---- controls ---- */

  buildKnobs() {
    const k = (row, id, label, size, extra = {}) => ({
      row, param: id, label, size, taper: "lin", wheel: false, help: TAPE_HELP[id],
      fmt: (v) => tapeFormat(id, v), ...extra,
    });
    const defs = [
      k("level", "input", "Input", 62, { bipolar: true }),
      k("level", "bias", "Bias", 70, { bipolar: true }),
      k("level", "mix", "Mix", 50),
      k("level", "output", "Output", 62, { bipolar: true }),
      k("path", "flutter", "Flutter", 50),
      k("path", "varispeed", "Varispeed", 50, { bipolar: true }),
      k("path", "noise", "Noise", 50),
      k("service", "cal", "Drive Cal", 62, { taper: "log" }),
      k("service", "azimuth", "Azimuth", 62, { bipolar: true }),
      k("service", "headwear", "Head Wear", 62),
      k("service", "draw", "Supply Draw", 62, { taper: "log" }),
      k("service", "pair", "Pair Drift", 62),
    ];
    this.placeKnobs(defs, JxKnob, (def) => `[data-knobs="${def.row}"]`);
  }

  onKnobValue(id, v) {
    if (id in this.params) this.params[id] = v;
    if (!this.bus || !this.transfer) this.drawTransfer();
  }

  buildToggles() {
    const toggle = (id) => (this.toggles[id] = new JxToggle(id, jxDefaultOn(id), this));
    this.buildPowerButton(toggle("power"), TAPE_HELP.power);

    this.$(".slot-delta").append(toggle("delta").addView(makeButton("Δ", "delta", TAPE_HELP.delta)));
    const colour = toggle("coloron");
    this.$(".slot-color").append(colour.addView(makeButton("Color", "color", TAPE_HELP.coloron)));
    colour.onChange((on) => this.inner.classList.toggle("uncoloured", !on));

    const transport = toggle("transport");
    const button = makeButton("PLAY · MOTOR ENGAGED", "transport", TAPE_HELP.transport);
    transport.addView(button);
    transport.onChange((on) => (button.textContent = on ? "PLAY · MOTOR ENGAGED" : "STOP · BRAKE"));
    this.$(".slot-transport").append(button);
  }

  buildChoices() {
    const choice = (id, labels, slot) => {
      const c = new JxChoice(id, labels, jxDefault(id), this);
      c.el.title = TAPE_HELP[id];
      c.el.dataset.param = id;
      c.onChange((i) => {
        this.params[id] = i;
        if (id === "callevel") this.$(".plate-cal").textContent = `${TAPE_CAL_LEVELS[i] ?? "320"} nWb/m`;
        if (!this.bus || !this.transfer) this.drawTransfer();
      });
      this.choices[id] = c;
      this.$(slot).append(c.el);
    };
    choice("voicing", ["Studio", "Portable"], ".slot-voicing");
    choice("speed", ["3.75", "7.5", "15", "30"], ".slot-speed");
    choice("stock", ["Workhorse", "High Output", "Old Reel"], ".slot-stock");
    choice("autogain", ["Off", "Match"], ".slot-autogain");
    choice("callevel", TAPE_CAL_LEVELS, ".slot-callevel");
  }

  buildSteppers() {
    this.buildUnitSteppers({ unitName: (u) => `${u} · ${TAPE_UNITS[u - 1] ?? ""}`, help: TAPE_HELP });
    this.unitStepper.onChange((u) => (this.$(".plate-unit").textContent = `JX-0004-${String(u).padStart(2, "0")}`));
  }

  buildRail() {
    const select = this.$(".presets");
    select.title = TAPE_HELP.presets;
    this.fillPresetMenu(select, TAPE_PRESETS);
    select.addEventListener("change", () => this.choosePreset(Number(select.value)));

    this.installFlip();
  }

  choosePreset(p) {
    if (!(p >= 0 && p < TAPE_PRESETS.length) || this.sendPreset(p)) return;
    const keep = ["cal", "power", "chassis", "autogain"];
    for (const [id, knob] of Object.entries(this.knobs)) if (!keep.includes(id)) knob.set(knob.def.def);
    for (const [id, v] of Object.entries(jxDefaults("voicing speed stock callevel"))) this.choices[id].choose(v);
    for (const id of ["transport", "coloron", "delta"]) this.toggles[id].send(jxDefaultOn(id));
    this.unitStepper.set(jxDefault("unit"));
    for (const [id, v] of Object.entries(jxPresets()[p].values)) {
      if (this.knobs[id]) this.knobs[id].set(v);
      else if (this.choices[id]) this.choices[id].choose(v);
      else if (id === "unit") this.unitStepper.set(v);
      else if (this.toggles[id]) this.toggles[id].send(v > 0.5);
    }
  }

  /* ---- displays ---- */

  renderMeters(m, now = performance.now()) {
    const dt = this.lastFrame === null ? 1 / 30 : Math.min(0.1, (now - this.lastFrame) / 1000);
    this.lastFrame = now;
    const level = (db) => Math.pow(10, Math.max(-70, db) / 20);
    vuStep(this.vu[0], level(tapeNumber(m.in, -60)), dt);
    vuStep(this.vu[1], level(tapeNumber(m.out, -60)), dt);
    this.shown.in = tapeNumber(m.in, -60);
    this.shown.flux += (tapeNumber(m.flux, 0) - this.shown.flux) * Math.min(1, 13 * dt);
    this.shown.wear += (tapeNumber(m.wear, 0) - this.shown.wear) * Math.min(1, 7 * dt);
    const speed = tapeNumber(m.speed, 0);
    const ag = tapeNumber(m.ag, 0);

    const nominal = TAPE_SPEEDS[this.params.speed] ?? 15;
    const target = nominal * Math.pow(2, this.params.varispeed / 12);
    this.$(".speed-value").textContent = speed < 10 ? speed.toFixed(2) : speed.toFixed(1);
    this.$(".state-line").textContent =
      speed < 0.02 ? "STOPPED" : Math.abs(speed - target) <= 0.025 * target ? "LOCKED" : "SPOOLING";
    this.bar(".act-flux", this.shown.flux);
    this.bar(".act-speed", speed / (nominal * 1.08));
    this.bar(".act-wear", this.shown.wear);
    this.$(".match-value").textContent = `${tapeSigned(ag, 1)} dB`;

    const reduced = window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    if (!reduced) this.reelAngle = (this.reelAngle + speed * 76 * dt) % 360;
    this.$(".reel-left").style.transform = `rotate(${this.reelAngle}deg)`;
    this.$(".reel-right").style.transform = `rotate(${-0.73 * this.reelAngle}deg)`;
    this.drawVu();
    if (this.transfer || !this.bus) this.drawTransfer();
  }

  bar(selector, fraction) {
    this.$(`${selector} .fill`).style.width = `${Math.max(0, Math.min(1, fraction)) * 100}%`;
  }

  drawVu() {
    const canvases = [this.$(".vu-in"), this.$(".vu-out")];
    canvases.forEach((canvas, i) => {
      const c = canvas && canvasContext(canvas, this);
      if (!c) return;
      const { ctx, w, h } = c;
      const style = getComputedStyle(this.inner);
      const paper = style.getPropertyValue("--meter-paper").trim() || "#d8c5a4";
      const ink = style.getPropertyValue("--meter-ink").trim() || "#34271f";
      const oxide = style.getPropertyValue("--oxide").trim() || "#78351f";
      ctx.fillStyle = paper;
      ctx.fillRect(0, 0, w, h);
      const cx = w / 2, cy = h * 1.05, r = h * 0.8;
      const angle = (vu) => ((Math.max(-20, Math.min(3, vu)) + 8.5) / 11.5) * 0.56;
      ctx.strokeStyle = ink;
      ctx.fillStyle = ink;
      ctx.font = "8px sans-serif";
      ctx.textAlign = "center";
      for (const t of [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]) {
        const a = angle(t);
        ctx.strokeStyle = t > 0 ? oxide : ink;
        ctx.beginPath();
        ctx.moveTo(cx + Math.sin(a) * r, cy - Math.cos(a) * r);
        ctx.lineTo(cx + Math.sin(a) * (r - 7), cy - Math.cos(a) * (r - 7));
        ctx.stroke();
        if ([-20, -10, 0, 3].includes(t)) ctx.fillText(String(t), cx + Math.sin(a) * (r + 8), cy - Math.cos(a) * (r + 8));
      }
      const db = 20 * Math.log10(Math.max(1e-6, this.vu[i].p));
      const a = angle(db + 14);
      ctx.strokeStyle = oxide;
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(cx + Math.sin(a) * r, cy - Math.cos(a) * r);
      ctx.stroke();
      ctx.lineWidth = 1;
      ctx.fillStyle = ink;
      ctx.fillText(i === 0 ? "VU · IN" : "VU · OUT", cx, h * 0.62);
    });
  }

  drawTransfer() {
    const canvas = this.$(".transfer");
    const c = canvas && canvasContext(canvas, this);
    if (!c) return;
    const { ctx, w, h } = c;
    const style = getComputedStyle(this.inner);
    const lineColour = style.getPropertyValue("--display-line").trim() || "#2e2925";
    const inkColour = style.getPropertyValue("--display-ink").trim() || "#dec8a7";
    const oxide = style.getPropertyValue("--oxide").trim() || "#78351f";
    const accent = style.getPropertyValue("--accent-hi").trim() || "#d47743";
    const x = (db) => ((db + 60) / 66) * w;
    const y = (db) => h - ((db + 60) / 66) * h;
    ctx.strokeStyle = lineColour;
    for (const g of [-48, -24, 0]) {
      ctx.beginPath();
      ctx.moveTo(x(g), 0);
      ctx.lineTo(x(g), h);
      ctx.moveTo(0, y(g));
      ctx.lineTo(w, y(g));
      ctx.stroke();
    }
    ctx.beginPath();
    ctx.moveTo(x(-60), y(-60));
    ctx.lineTo(x(6), y(6));
    ctx.stroke();

    const points = this.transfer || tapeApproxTransfer(this.params);
    const inputDb = Math.max(-60, Math.min(6, this.shown.in));
    const at = (db) => {
      for (let i = 1; i < points.length; i++) {
        if (points[i][0] >= db) {
          const [x0, y0] = points[i - 1], [x1, y1] = points[i];
          return y0 + ((y1 - y0) * (db - x0)) / Math.max(1e-9, x1 - x0);
        }
      }
      return points[points.length - 1][1];
    };
    let knee = null;
    for (let db = -60; db <= 6; db += 1.5) {
      if (db - at(db) > 0.7) {
        knee = db;
        break;
      }
    }
    if (knee !== null && knee < inputDb) {
      ctx.fillStyle = oxide;
      ctx.beginPath();
      ctx.moveTo(x(knee), y(knee));
      for (let db = knee; db <= inputDb; db += 0.5) ctx.lineTo(x(db), y(at(db)));
      ctx.lineTo(x(inputDb), y(inputDb));
      ctx.closePath();
      ctx.fill();
    }
    ctx.strokeStyle = inkColour;
    ctx.lineWidth = 2;
    ctx.beginPath();
    points.forEach(([px, py], i) => (i ? ctx.lineTo(x(px), y(py)) : ctx.moveTo(x(px), y(py))));
    ctx.stroke();
    ctx.lineWidth = 1;
    ctx.strokeStyle = accent;
    ctx.beginPath();
    ctx.moveTo(x(inputDb), 0);
    ctx.lineTo(x(inputDb), h);
    ctx.stroke();
  }

  /* ---- browser mode ---- */

  startSimulator() {
    const sim = { level: -60, phrase: -60, left: 0, ag: 0, speed: 15 };
    jxAnimate((dt, now) => {
      sim.left -= dt;
      if (sim.left <= 0) {
        sim.phrase = Math.random() < 0.75 ? -28 + 23 * Math.random() : -60;
        sim.left = 0.4 + Math.random();
      }
      sim.level += (sim.phrase - sim.level) * Math.min(1, 8 * dt);
      const portable = this.params.voicing === 1;
      const running = this.toggles.transport.value;
      const target = running ? (TAPE_SPEEDS[this.params.speed] ?? 15) * Math.pow(2, this.params.varispeed / 12) : 0;
      const rate = portable ? (running ? 1.7 : 1.15) : running ? 4.8 : 6.2;
      sim.speed += (target - sim.speed) * Math.min(1, rate * dt);
      const input = sim.level + this.params.input;
      const out = input - Math.max(0, input + 10) * 0.3;
      const aim = this.params.autogain === 1 ? Math.max(-12, Math.min(12, sim.level - out)) : 0;
      sim.ag += Math.max(-6 * dt, Math.min(6 * dt, aim - sim.ag));
      this.renderMeters({ in: input, out: out + sim.ag, ag: sim.ag, flux: Math.min(1, Math.pow(10, input / 20) * 2), speed: sim.speed, wear: this.knobs.headwear.value, ips: sim.speed }, now);
    }, 1 / 30);
  }
}

const TAPE_STYLE = `
:host {
  --panel: #181716; --panel-hi: #24211e; --chassis: #11100f; --well: #0d0e0e; --well-hi: #141414;
  --ink: #eee9df; --ink-dim: #a8a096; --ink-faint: #655f59; --line: #37312d; --line-soft: #292522;
  --accent: #a94e29; --accent-hi: #d47743; --oxide: #78351f; --on-accent: #fff2e4; --knob-track: #423832;
  --cap-a: #443d37; --cap-b: #1c1a18; --pointer: #f1e5d5; --display-line: #2e2925; --display-ink: #dec8a7;
  --display-dim: #8c7d6a; --display-faint: #5f5449; --meter-paper: #d8c5a4; --meter-ink: #34271f;
  --display-ink-dim: var(--display-dim); --display-ink-faint: var(--display-faint);
  --mono: "Cascadia Code", Consolas, "SF Mono", monospace;
  --sans: "Segoe UI", system-ui, -apple-system, sans-serif;
  font-family: var(--sans);
  color: var(--text);
}
* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 712px; position: relative; perspective: 2400px; color: var(--text); }
.flipper { position: relative; display: grid; transform-style: preserve-3d; transition: transform 0.62s ease-in-out; }
.module.flipped .flipper { transform: rotateY(180deg); }
.face { grid-area: 1 / 1; }
.module:not(.flipped) .rear, .module.flipped .front { visibility: hidden; }
.face { transition: visibility 0s linear 0.31s; }
@media (prefers-reduced-motion: reduce) { .flipper, .face { transition: none; } }
.face {
  backface-visibility: hidden; -webkit-backface-visibility: hidden;
  background: linear-gradient(180deg, var(--panel-hi), var(--panel) 70px);
  border: 1px solid var(--line); border-radius: 6px; padding: 8px 12px;
  display: flex; flex-direction: column; gap: 7px; min-height: 590px;
  box-shadow: 0 0 0 3px var(--chassis), 0 12px 40px rgba(0,0,0,0.55);
}
.rear { transform: rotateY(180deg); }
.label, .knob-label, .section, .foot, .tag { font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim); }
.readout, .knob-readout { font-family: var(--mono); font-variant-numeric: tabular-nums; }
.rail { display: flex; align-items: center; gap: 6px; min-height: 34px; }
.brand { flex: 1; min-width: 0; }
.wordmark { font-size: 20px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-text); }
.family { font-size: 9px; letter-spacing: 0.1em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; }
button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
button:hover { color: var(--text); }
button.on { background: var(--accent-fill); border-color: var(--accent-hi); color: var(--on-accent); }
.seg { display: inline-flex; }
.seg > button { border-radius: 0; margin-left: -1px; }
.seg > button:first-child { border-radius: 3px 0 0 3px; margin-left: 0; }
.seg > button:last-child { border-radius: 0 3px 3px 0; }
.abc .ab-slot.filled::after { content: "•"; margin-left: 2px; color: var(--accent-text); }
${jxPresetMenuStyle(190)}
.power { width: 20px; height: 20px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #3a2a22, #1a1210); }
.power.on { background: radial-gradient(circle at 40% 35%, #ffc49a, var(--accent-hi) 60%, var(--oxide)); border-color: var(--accent-hi);
  box-shadow: 0 0 8px rgba(212, 119, 67, 0.6); }
.delta { font-family: var(--mono); min-width: 22px; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; position: relative; }
.machine { display: grid; grid-template-columns: 1fr 1.15fr 1fr; gap: 7px; }
.vu-box { display: flex; flex-direction: column; gap: 3px; }
canvas.vu-in, canvas.vu-out { width: 100%; height: 150px; border-radius: 3px; }
.transport-well { display: flex; flex-direction: column; align-items: center; gap: 4px; }
.reels { display: flex; gap: 18px; justify-content: center; padding-top: 6px; }
.reel { width: 62px; height: 62px; border-radius: 50%; border: 2px solid var(--line); position: relative;
  background: radial-gradient(circle, var(--well-hi) 0 18%, var(--oxide) 19% 62%, var(--panel-hi) 63%); }
.reel::before, .reel::after { content: ""; position: absolute; left: 50%; top: 6px; bottom: 6px; width: 3px; margin-left: -1.5px;
  background: var(--line); border-radius: 2px; }
.reel::after { transform: rotate(60deg); }
.speed-line { font-family: var(--mono); font-size: 20px; color: var(--well-text); }
.speed-unit { font-size: 9px; color: var(--well-dim); margin-left: 3px; letter-spacing: 0.1em; }
.state-line { font-size: 10px; letter-spacing: 0.16em; color: var(--accent-text); }
.tag { font-size: 9px; color: var(--well-dim); }
canvas.transfer { width: 100%; height: 81px; }
.activity { display: grid; grid-template-columns: repeat(3, 1fr) auto; gap: 10px; align-items: center; }
.bar-row { display: grid; grid-template-columns: 34px 1fr; align-items: center; gap: 4px; font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
.bar { position: relative; height: 6px; background: var(--meter-track); border: 1px solid var(--track-edge); border-radius: 2px; overflow: hidden; }
.bar .fill { position: absolute; left: 0; top: 0; bottom: 0; width: 0; background: linear-gradient(90deg, var(--meter-fill), var(--meter-fill-hi)); }
.match { font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
.match-value { font-family: var(--mono); color: var(--text); font-size: 11px; letter-spacing: 0; }
.banks { display: grid; grid-template-columns: 1fr 1.25fr; gap: 7px; }
.bank { border: 1px solid var(--line-soft); border-radius: 4px; padding: 5px 7px; background: rgba(0,0,0,0.08); display: flex; flex-direction: column; gap: 5px; }
.knob-row { display: flex; justify-content: space-around; align-items: flex-end; flex-wrap: wrap; gap: 2px; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 56px; }
${JX_KNOB_CSS}
.segs { display: grid; grid-template-columns: auto 1fr; gap: 4px 8px; align-items: center; }
button.transport { letter-spacing: 0.1em; font-size: 9px; }
.foot { display: flex; justify-content: space-between; align-items: center; font-size: 9px; color: var(--text-faint); gap: 6px; }
.module.off .machine, .module.off .banks, .module.off .activity, .module.off .front .foot { opacity: 0.48; }
.module.uncoloured .bank-path { opacity: 0.45; }
.rear-head { display: flex; align-items: center; gap: 8px; }
.rear-head .titles { flex: 1; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.cards { display: grid; grid-template-columns: 1fr 1fr; gap: 7px; }
.card { border: 1px solid var(--line-soft); border-radius: 4px; padding: 6px 8px; display: flex; flex-direction: column; gap: 5px; align-items: center; }
.card.wide { grid-column: 1 / -1; }
/* The rear's cards share the face's height, their contents centred; the service trims spread out. */
.cards { flex: 1; grid-auto-rows: 1fr; }
.card { justify-content: center; }
.card .knob-row { align-self: stretch; justify-content: space-evenly; }
/* The record bank's knobs sit in the middle of the bank's height, not at its top. */
.bank > .knob-row { flex: 1; align-items: center; }
.stepper { display: inline-flex; align-items: center; gap: 6px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 130px; text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; justify-content: center; }
${jxSwatchStyle(30, 22)}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 14px; font-size: 9px; letter-spacing: 0.08em; }
.plate .k { color: var(--well-dim); }
.plate .v { font-family: var(--mono); color: var(--well-text); }
${jxCssOverlayStyle(420, { textHeight: 320, textSize: 10 })}`;

const TAPE_MARKUP = `
<div class="module">
 <div class="flipper">
  <section class="face front">
   <div class="rail">
    ${jxBrandMarkup("TAPE", "Hysteresis tape machine · Module 04")}
    <div class="ab-host"></div>
    <span class="slot-color"></span>
    <select class="presets" aria-label="Presets"></select>
    <span class="slot-delta"></span>
    <button type="button" class="to-rear">Rear ⇄</button>
    <span class="slot-power"></span>
   </div>
   <div class="machine">
    <div class="well vu-box"><span class="tag">RECORD · INPUT</span><canvas class="vu-in"></canvas></div>
    <div class="well transport-well">
     <div class="reels"><div class="reel reel-left"></div><div class="reel reel-right"></div></div>
     <div><span class="speed-line speed-value">0.00</span><span class="speed-unit">IPS</span></div>
     <div class="state-line">LOCKED</div>
    </div>
    <div class="well vu-box"><span class="tag">REPRO · OUTPUT</span><canvas class="vu-out"></canvas></div>
   </div>
   <div class="well"><span class="tag">Live magnetic transfer</span><canvas class="transfer"></canvas></div>
   <div class="well activity">
    <div class="bar-row">Flux<div class="bar act-flux"><div class="fill"></div></div></div>
    <div class="bar-row">Speed<div class="bar act-speed"><div class="fill"></div></div></div>
    <div class="bar-row">Wear<div class="bar act-wear"><div class="fill"></div></div></div>
    <div class="match">MATCH <span class="match-value">+0.0 dB</span></div>
   </div>
   <div class="banks">
    <div class="bank"><span class="label">Record level · alignment</span><div class="knob-row" data-knobs="level"></div></div>
    <div class="bank bank-path"><span class="label">Transport · tape path</span>
     <div class="knob-row" data-knobs="path"></div>
     <div class="segs">
      <span class="label">Voicing</span><span class="slot-voicing"></span>
      <span class="label">Speed · IPS</span><span class="slot-speed"></span>
      <span class="label">Stock</span><span class="slot-stock"></span>
      <span class="label">Autogain</span><span class="slot-autogain"></span>
     </div>
     <span class="slot-transport"></span>
    </div>
   </div>
   <div class="foot"><span>Magnetic memory · variable-speed transport · stereo record/repro</span></div>
  </section>
  <section class="face rear">
   <div class="rear-head">
    <div class="titles">
     <div class="wordmark">JX <span>TAPE</span></div>
     <div class="family">Service bay · transport and head alignment</div>
     <div class="build"></div>
    </div>
    <button type="button" class="to-front">Front ⇄</button>
   </div>
   <div class="cards">
    <div class="card wide"><span class="section">Service trims · head stack · supply</span><div class="knob-row" data-knobs="service"></div></div>
    <div class="card"><span class="section">Operating calibration</span><span class="label">Cal Level · nWb/m</span><span class="slot-callevel"></span></div>
    <div class="card"><span class="section">Unit variance</span><span class="slot-unit"></span></div>
    <div class="card"><span class="section">Rack · Chassis Frame</span><span class="slot-frame"></span></div>
    <div class="card"><span class="section">Faceplate theme</span><div class="swatches"></div></div>
    <div class="card wide plate">
     <span class="k">RECORD SYSTEM</span><span class="v">BIAS OSCILLATOR</span>
     <span class="k">REPRO SYSTEM</span><span class="v">GAP / AZIMUTH</span>
     <span class="k">TRANSPORT</span><span class="v">3-SOURCE SERVO</span>
     <span class="k">REFERENCE</span><span class="v plate-cal">320 nWb/m</span>
     <span class="k">UNIT</span><span class="v plate-unit">JX-0004-01</span>
    </div>
   </div>
   <div class="foot"><span>Module 04 · made of math · no branded hardware affiliation</span></div>
  </section>
 </div>
</div>
`;

if (!customElements.get(TAPE_TAG)) customElements.define(TAPE_TAG, JxTapeModule);
