/* The clamp's face: three compressor slots, each dressed for the engine screwed into it, a master
   column, a rear panel and a footer, built straight into the document. The page only makes sense
   inside the plug-in: without its editor it says so and stops. */

const CLAMP_TAG = "jx-clamp";
const CLAMP_HOST_REQUIRED = "JX CLAMP — plugin host required";
const CLAMP_SLOT_LETTERS = ["A", "B", "C"];
const CLAMP_ENGINE_LABELS = ["OPTO", "MU", "FET", "VCA"];
const CLAMP_ENGINE_HUES = ["--opto", "--mu", "--fet", "--vca"];
const CLAMP_KNOB_DRAG_PX = 170;
const CLAMP_THUMB_PX = 56;
const CLAMP_DOT_FALL_DB = 2;

/* ---------- formats ---------- */

const clampFormats = {
  db: (v) => {
    const text = jxFixedText(v, 1);
    return Number(text) >= 0 ? `+${text}` : text;
  },
  whole: (v) => jxFixedText(v, 0),
  one: (v) => jxFixedText(v, 1),
  two: (v) => jxFixedText(v, 2),
  times1: (v) => `×${jxFixedText(v, 1)}`,
  times2: (v) => `×${jxFixedText(v, 2)}`,
  ratio: (v) => `${jxFixedText(v, 1)}:1`,
  percent: (v) => `${jxFixedText(v, 0)}%`,
};

/** A CSS custom property of the root, for canvases. */
function clampCssColour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || "#A98442";
}

function clampElement(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/* ---------- controls ----------
   The shared toolkit's knob, segments and toggle. A scope keeps the controls of one cluster (and
   any other relay listener) so that a rebuilt cluster leaves nothing listening behind. */

class ClampScope {
  constructor() {
    this.controls = [];
  }

  adopt(control, host) {
    control.bind(host);
    this.controls.push(control);
    return control;
  }

  /** A listener on a relay state's event that lives as long as the scope. */
  listen(event, fn) {
    jxListen(this, event, fn);
  }

  dispose() {
    for (const control of this.controls.splice(0)) control.unbind();
    jxUnbind(this);
  }
}

/** A canvas drawn at twice its CSS size, sharp when the face is scaled up. */
function clampCanvas(cssPx, className) {
  const canvas = clampElement("canvas", className);
  canvas.width = canvas.height = cssPx * 2;
  canvas.style.width = canvas.style.height = `${cssPx}px`;
  return canvas;
}

/**
 * The clamp's knob: 170 px of pointer travel sweep the whole range whatever the face's scale, the
 * wheel moves a 60th, a double-click goes to mid travel (or the knob's own `home`). Drawn as a
 * bare arc in the engine's hue with a pointer line, no cap.
 */
class ClampKnob extends JxGestureKnob {
  constructor(def) {
    super({ taper: "relay", travel: CLAMP_KNOB_DRAG_PX, size: 34, home: 0.5, ...def }, { viewScale: 1 });
    this.hue = clampCssColour(def.hue || "--accent");
    this.el.append(this.readout, this.el.querySelector(".knob-label"));
    this.canvas.width = this.canvas.height = this.def.size * 2;
  }

  draw() {
    if (!this.hue) return;
    const size = this.def.size;
    const ctx = this.canvas.getContext("2d");
    ctx.setTransform(this.canvas.width / size, 0, 0, this.canvas.height / size, 0, 0);
    ctx.clearRect(0, 0, size, size);
    const c = size / 2;
    const r = c - 3;
    const angle = (0.75 + 1.5 * clampValue(this.position(this.value), 0, 1)) * Math.PI;
    ctx.lineCap = "round";
    ctx.lineWidth = 2.5;
    ctx.strokeStyle = "#2A2C31";
    ctx.beginPath();
    ctx.arc(c, c, r, 0.75 * Math.PI, 2.25 * Math.PI);
    ctx.stroke();
    ctx.strokeStyle = this.hue;
    ctx.beginPath();
    ctx.arc(c, c, r, 0.75 * Math.PI, angle);
    ctx.stroke();
    ctx.lineWidth = 1.8;
    ctx.strokeStyle = "#E8E6E1";
    ctx.beginPath();
    ctx.moveTo(c + Math.cos(angle) * (r - 8), c + Math.sin(angle) * (r - 8));
    ctx.lineTo(c + Math.cos(angle) * (r - 1), c + Math.sin(angle) * (r - 1));
    ctx.stroke();
  }
}

/** A knob. `def`: {id, label, fmt (1 decimal), size (34), hue (CSS property), home, tip}. */
function clampKnob(host, scope, def) {
  const given = { param: def.id, label: def.label, fmt: def.fmt || clampFormats.one, size: def.size, hue: def.hue, help: def.tip, home: def.home };
  const knob = new ClampKnob(Object.fromEntries(Object.entries(given).filter(([, v]) => v !== undefined)));
  return scope.adopt(knob, host).el;
}

/**
 * Segments on a combo-box state, button i for choice i, with an optional row label below.
 * `def`: {id, labels, label, hue, tip, className}; `onIndex(i)` hears every update.
 */
function clampSegments(host, scope, def, onIndex) {
  const row = clampElement("div", `segrow ${def.className || ""}`.trim());
  row.dataset.param = def.id;
  if (def.tip) row.title = def.tip;
  if (def.hue) row.style.setProperty("--hue", `var(${def.hue})`);
  const choice = new JxChoice(def.id, def.labels, 0);
  if (onIndex) choice.onChange(onIndex);
  row.append(choice.el);
  if (def.label) row.append(clampElement("div", "rowlabel", def.label));
  scope.adopt(choice, host);
  return row;
}

/** A button on a toggle state: lit while on, a click inverts it; shown unbound when the
    library has no toggle states. */
function clampToggle(host, scope, def) {
  const button = makeButton(def.text, `btn ${def.className || ""}`.trim(), def.tip);
  button.dataset.param = def.id;
  const toggle = new JxToggle(def.id, false);
  toggle.addView(button);
  scope.adopt(toggle, host);
  if (!toggle.state) button.classList.add("unbound");
  return button;
}

/* ---------- clusters: one builder per engine ---------- */

const CLAMP_HPF_LABELS = ["OFF", "60", "100", "200"];

/** The FET law (0 "76", 1 "760", 2 "GERM", 3 "PREC") and the VCA law (0 Console Bus, 1 RMS Punch). */
function clampFetLaw(host, prefix) {
  return Math.round((Number(host.getComboBoxState(`${prefix}fetmodel`).value) || 0) * 3);
}

function clampVcaLaw(host, prefix) {
  return Math.round(Number(host.getComboBoxState(`${prefix}vcamodel`).value) || 0);
}

function clampRow(...children) {
  const row = clampElement("div", "krow");
  row.append(...children);
  return row;
}

const CLAMP_CLUSTERS = [
  // 0 Opto
  (host, scope, el, p, hue) => {
    const knob = (id, label, fmt, size) => clampKnob(host, scope, { id: p + id, label, fmt, size, hue });
    el.append(
      clampRow(
        knob("optopeakreduction", "PEAK RED", clampFormats.whole, 40),
        knob("optogain", "DRIVE", clampFormats.db),
        knob("optothd", "THD", clampFormats.whole),
        knob("optoiron", "IRON", clampFormats.whole)
      ),
      clampRow(
        knob("optoattack", "ATK ×", clampFormats.times1),
        knob("optorelease", "REL ×", clampFormats.times1),
        knob("optotilt", "SC TILT", clampFormats.db)
      ),
      clampRow(
        clampSegments(host, scope, { id: p + "optomode", labels: ["COMP", "LIMIT"], label: "MODE", hue }),
        clampSegments(host, scope, { id: p + "optomodel", labels: ["JX-2A", "JX-3A"], label: "VOICE", hue })
      )
    );
  },
  // 1 Mu
  (host, scope, el, p, hue) => {
    el.append(
      clampSegments(host, scope, { id: p + "mutimeconst", labels: ["1", "2", "3", "4", "5", "6"], label: "TIME CONSTANT", hue }),
      clampRow(
        clampKnob(host, scope, { id: p + "mubias", label: "BIAS", fmt: clampFormats.two, size: 40, hue }),
        clampKnob(host, scope, { id: p + "muiron", label: "IRON", fmt: clampFormats.times2, hue })
      ),
      clampRow(
        clampSegments(host, scope, { id: p + "mumode", labels: ["MASTER", "BCAST"], label: "MODE", hue }),
        clampSegments(host, scope, { id: p + "muschpf", labels: CLAMP_HPF_LABELS, label: "SC HPF", hue })
      )
    );
  },
  // 2 FET
  (host, scope, el, p, hue) => {
    const law = clampFetLaw(host, p);
    const ratios = clampElement("div", "segrow");
    const ratioButtons = clampElement("div", "krow");
    for (const r of ["4", "8", "12", "20"]) ratioButtons.append(clampToggle(host, scope, { id: `${p}fetr${r}`, text: r }));
    ratios.append(ratioButtons, clampElement("div", "rowlabel", "RATIO · CHORDABLE"));

    const knobs = clampRow();
    if (law !== 0) knobs.append(clampKnob(host, scope, { id: p + "fetthresh", label: "THRESH", fmt: clampFormats.db, size: 40, hue }));
    knobs.append(
      clampKnob(host, scope, { id: p + "fetattack", label: "ATK ms", fmt: clampFormats.two, hue }),
      clampKnob(host, scope, { id: p + "fetrelease", label: "REL ms", fmt: clampFormats.whole, hue }),
      clampKnob(host, scope, { id: p + "fetschpf", label: "SC HPF", fmt: clampFormats.whole, hue })
    );

    const last = clampRow();
    if (law === 1) {
      last.append(
        clampKnob(host, scope, { id: p + "fetgatethresh", label: "G THR", fmt: clampFormats.db, hue }),
        clampToggle(host, scope, { id: p + "fetgateon", text: "GATE", tip: "The 760's expander/gate ahead of the cell." })
      );
    }
    last.append(clampSegments(host, scope, { id: p + "fetrev", labels: ["BLACK", "BLUE"], hue }));

    el.append(
      clampSegments(host, scope, { id: p + "fetmodel", labels: ["76", "760", "GERM", "PREC"], label: "LAW", hue }),
      ratios,
      knobs,
      last
    );
  },
  // 3 VCA
  (host, scope, el, p, hue) => {
    const rms = clampVcaLaw(host, p) === 1;
    el.append(
      clampRow(
        clampKnob(host, scope, { id: p + "vcathresh", label: "THRESH", fmt: clampFormats.db, size: 40, hue }),
        clampKnob(host, scope, { id: p + "vcaratio", label: "RATIO", fmt: clampFormats.ratio, size: 40, hue }),
        clampKnob(host, scope, { id: p + "vcamakeup", label: "MAKEUP", fmt: clampFormats.db, hue })
      )
    );
    if (rms) {
      const note = clampElement("div", "note", "TIMING · PROGRAM-DEPENDENT (RMS DETECTOR)");
      note.title = "The RMS-class law has no attack/release controls — its RMS detector owns the timing.";
      el.append(note);
    } else {
      el.append(
        clampSegments(host, scope, { id: p + "vcaattack", labels: [".1", ".3", "1", "3", "10", "30"], label: "ATTACK ms", hue }),
        clampSegments(host, scope, { id: p + "vcarelease", labels: [".1", ".3", ".6", "1.2", "AUTO"], label: "RELEASE s", hue })
      );
    }
    const last = clampRow(clampSegments(host, scope, { id: p + "vcamodel", labels: ["BUS", "RMS"], hue }));
    if (rms) last.append(clampSegments(host, scope, { id: p + "vcaknee", labels: ["HARD", "EASY"], hue }));
    last.append(clampSegments(host, scope, { id: p + "vcaschpf", labels: CLAMP_HPF_LABELS, label: "SC HPF", hue }));
    el.append(last);
  },
];

/* ---------- transfer thumbnail ---------- */

/** A slot's thumbnail: the unity diagonal, and once a curve has been measured the curve and a dot
    at the slot's live input level on it. */
function clampDrawThumb(canvas, measured, liveDb, accent) {
  const n = CLAMP_THUMB_PX;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(canvas.width / n, 0, 0, canvas.height / n, 0, 0);
  ctx.clearRect(0, 0, n, n);
  let dot = null;
  if (measured) {
    const input = Math.min(0, Math.max(JX_TRANSFER_FLOOR_DB, liveDb));
    dot = { x: jxTransferFraction(input), y: jxTransferFraction(jxInterpolate(measured.cin, measured.cout, input)) };
  }
  jxDrawTransferThumb(ctx, n, n, {
    diagonal: "#1D1F23",
    curve: measured ? jxMeasuredCurve(measured) : null,
    stroke: accent,
    dot,
    dotColour: "#F5F0E6",
  });
}

/* ---------- the face ---------- */

function clampHeader(host, scope, rearPanel, showRear) {
  const header = clampElement("div", "header");
  const mark = clampElement("div", "mark");
  const word = clampElement("div", "wordmark", "JX ");
  word.append(clampElement("span", "", "CLAMP"));
  mark.append(word, clampElement("div", "family", "GAIN MANAGEMENT SYSTEM"));

  const menu = clampElement("select", "preset");
  menu.title = "Chain recipes. Sound parameters only — frame, DRIVE CAL, autogain and power never move.";
  const first = clampElement("option", "", "PRESET…");
  first.value = "-1";
  menu.append(first);
  menu.addEventListener("change", () => {
    const index = Number(menu.value);
    menu.value = "-1";
    if (index >= 0) callNativeQuietly(host, "applyPreset", index);
  });
  callNativeQuietly(host, "getPresetNames").then((names) => {
    if (!Array.isArray(names)) return;
    names.forEach((name, i) => {
      const option = clampElement("option", "", String(name));
      option.value = String(i);
      menu.append(option);
    });
  });

  const delta = clampToggle(host, scope, {
    id: "delta",
    text: "Δ",
    tip: "Plays only the DIFFERENCE the chain makes. Gain-matched: the six bracket faders are dialed out, so louder never reads as different.",
  });
  const rear = clampElement("button", "btn rear-button", "REAR ⇄");
  rear.type = "button";
  rear.title = "Rear panel — shared supply and calibration for all three slots.";
  rear.addEventListener("click", () => showRear(rearPanel.hidden));
  const quality = clampSegments(host, scope, {
    id: "quality",
    labels: ["ECO", "HQ"],
    tip: "ECO/HQ solver budget. Offline bounces always render full physics.",
  });
  const power = clampToggle(host, scope, { id: "power", text: "⏻", className: "power", tip: "Power — bypass crossfade, latency constant." });
  header.append(mark, menu, delta, rear, quality, power);
  return header;
}

/** One slot column; `slot` collects what the meters, curves and rebuilds reach later. */
function clampSlotColumn(host, scope, slot) {
  const p = slot.prefix;
  const column = clampElement("div", "slot");
  column.dataset.slot = slot.letter;

  const head = clampElement("div", "slot-head");
  slot.grText = clampElement("span", "gr", "0.0");
  slot.grText.id = `gr${slot.index + 1}`;
  head.append(clampElement("span", "slot-name", `SLOT ${slot.letter}`), slot.grText, clampElement("span", "caption", "GR dB"));

  const engage = clampToggle(host, scope, { id: p + "in", text: "IN", tip: "Slot engage — out is a wire at constant latency." });
  const engines = clampSegments(
    host,
    scope,
    {
      id: p + "model",
      labels: CLAMP_ENGINE_LABELS,
      label: "ENGINE",
      tip: "Which compressor is screwed into this slot. Switch fades between control-warm engines.",
    },
    (engine) => slot.onEngine(engine)
  );
  const row = clampElement("div", "slot-row");
  row.append(engage, engines);

  const thumbRow = clampElement("div", "thumbrow");
  thumbRow.title =
    "MEASURED transfer — a stepped 1 kHz sine through this slot’s real engine, −48..0 dB, settled per level. The dot rides the real GR.";
  slot.thumb = clampCanvas(CLAMP_THUMB_PX, "thumb");
  const thumbText = clampElement("div", "thumbtext");
  thumbText.append(clampElement("div", "caption", "TRANSFER"), clampElement("div", "caption", "MEASURED"));
  thumbRow.append(slot.thumb, thumbText);

  slot.cluster = clampElement("div", "cluster");

  const bracketTip =
    "The standalones’ gain dance: INPUT feeds the slot (detectors and rail draw hear it — more input, more compression), MAKEUP is a clean fader after the rail tap.";
  const bracket = clampElement("div", "bracket");
  bracket.append(
    clampKnob(host, scope, { id: p + "drive", label: "INPUT", fmt: clampFormats.db, tip: bracketTip }),
    clampKnob(host, scope, { id: p + "makeup", label: "MAKEUP", fmt: clampFormats.db, tip: bracketTip })
  );

  column.append(head, row, thumbRow, slot.cluster, bracket);
  return column;
}

function clampMeterRow(label, fillClass, text) {
  const row = clampElement("div", "meter");
  const track = clampElement("div", "track");
  const fill = clampElement("div", fillClass);
  track.append(fill);
  const value = clampElement("div", "mval", text);
  row.append(clampElement("div", "caption", label), track, value);
  return { row, fill, value };
}

function clampMasterColumn(host, scope, meters) {
  const column = clampElement("div", "master");
  meters.in = clampMeterRow("IN", "level-fill", "−∞");
  meters.out = clampMeterRow("OUT", "level-fill", "−∞");
  meters.rail = clampMeterRow("RAIL", "rail-fill", "1.00");
  const order = clampSegments(host, scope, {
    id: "order",
    labels: ["A·B·C", "A·C·B", "B·A·C", "B·C·A", "C·A·B", "C·B·A"],
    label: "ORDER",
    className: "order",
    tip: "Chain order — which slot feeds which. Switching rides a 30 ms wire crossfade; the slots keep their settings.",
  });
  order.style.width = "100%";
  const autogain = clampSegments(host, scope, {
    id: "autogain",
    labels: ["OFF", "MATCH"],
    tip: "Match Bypass holds the chain at the untouched signal's loudness.",
  });
  const agLine = clampElement("div", "agline");
  meters.ag = clampElement("span", "agval", "+0.0");
  agLine.append(clampElement("span", "caption", "AUTOGAIN"), meters.ag);
  const knobs = clampElement("div", "masterknobs");
  knobs.append(
    clampKnob(host, scope, {
      id: "mix",
      label: "MIX",
      fmt: clampFormats.percent,
      size: 40,
      home: 1,
      tip: "Latency-aligned dry/wet — parallel compression lives here.",
    }),
    clampKnob(host, scope, { id: "output", label: "OUTPUT", fmt: clampFormats.db, size: 40, tip: "Output trim, after everything." })
  );
  column.append(meters.in.row, meters.out.row, meters.rail.row, order, autogain, agLine, knobs);
  return column;
}

const CLAMP_REAR_KNOBS = [
  { id: "bleed", label: "BLEED", fmt: clampFormats.times2, tip: "Slot-boundary crosstalk." },
  { id: "sag", label: "SAG", fmt: clampFormats.times1, tip: "PSU sag depth — how much a hungry slot starves its neighbors." },
  { id: "cal", label: "DRIVE CAL", fmt: clampFormats.times2, tip: "Level-neutral drive into every engine — the honest/color axis." },
  { id: "draw", label: "DRAW", fmt: clampFormats.times2, tip: "Supply draw declared to an external rack." },
  { id: "chassis", label: "FRAME", fmt: clampFormats.whole, tip: "External JX Rack frame number." },
  { id: "unit", label: "UNIT", fmt: clampFormats.whole, tip: "Serial number — deterministic device scatter." },
  { id: "pair", label: "PAIR", fmt: clampFormats.two, tip: "Right channel walks toward a partner unit." },
  { id: "input", label: "INPUT", fmt: clampFormats.db, tip: "Input trim, ahead of everything." },
];

/* ---------- events ---------- */

const clampNumber = (v) => typeof v === "number" && Number.isFinite(v);

function clampMeterHandler(slots, meters) {
  const needles = { in: new JxVuNeedle(), out: new JxVuNeedle() };
  return (payload) => {
    if (!payload || typeof payload !== "object") return;
    for (const key of ["in", "out"]) {
      if (!clampNumber(payload[key])) continue;
      const level = needles[key].step(payload[key]);
      meters[key].fill.style.width = `${jxLevelFraction(level) * 100}%`;
      meters[key].value.textContent = jxLevelText(level);
    }
    if (clampNumber(payload.rail)) {
      meters.rail.fill.style.width = `${clampValue(payload.rail, 0, 1) * 100}%`;
      meters.rail.value.textContent = payload.rail.toFixed(2);
    }
    for (const slot of slots) {
      const n = slot.index + 1;
      const level = payload[`in${n}`];
      if (clampNumber(level)) {
        slot.liveIn = level > slot.liveIn ? level : Math.max(level, slot.liveIn - CLAMP_DOT_FALL_DB);
        slot.redrawThumb();
      }
      const gr = payload[`gr${n}`];
      if (clampNumber(gr)) {
        slot.grText.textContent = gr >= 0.05 ? gr.toFixed(1) : "0.0";
        slot.redrawThumb();
      }
    }
    if (clampNumber(payload.ag)) meters.ag.textContent = clampFormats.db(payload.ag);
  };
}

function clampCurvesHandler(slots) {
  return (payload) => {
    if (!payload || typeof payload !== "object") return;
    for (const slot of slots) {
      const n = slot.index + 1;
      // A slot that was never measured comes as a row of zeros: it keeps what it had.
      const measured = jxMeasuredTransfer(payload[`cin${n}`], payload[`cout${n}`]);
      if (!measured) continue;
      slot.curve = measured;
      slot.redrawThumb();
    }
  };
}

/* ---------- start ---------- */

function clampBuildFace(host) {
  const scope = new ClampScope();
  const box = clampElement("div");
  box.id = "fitBox";
  const face = clampElement("div");
  face.id = "face";
  face.dataset.jxPage = CLAMP_TAG;
  const frame = clampElement("div");
  frame.id = "frame";
  face.append(frame);
  box.append(face);
  document.body.replaceChildren(box);

  // Building the clusters already asks for a fit, so the fit exists before anything is bound.
  const fitter = installFaceFit({ box, face, bus: host });

  const rear = clampElement("div", "rear");
  rear.hidden = true;
  let rearButton = null;
  const showRear = (open) => {
    rear.hidden = !open;
    if (rearButton) rearButton.classList.toggle("on", open);
    fitter.request();
  };
  face.showFace = showRear;

  const accentHi = clampCssColour("--accent-hi");
  const slots = CLAMP_SLOT_LETTERS.map((letter, index) => {
    const slot = {
      index,
      letter,
      prefix: `c${index + 1}`,
      engine: -1,
      law: null,
      curve: null,
      liveIn: -80,
      clusterScope: null,
    };
    slot.redrawThumb = () => clampDrawThumb(slot.thumb, slot.curve, slot.liveIn, accentHi);
    slot.build = (engine) => {
      if (slot.clusterScope) slot.clusterScope.dispose();
      slot.clusterScope = new ClampScope();
      slot.engine = engine;
      slot.law = engine === 2 ? clampFetLaw(host, slot.prefix) : engine === 3 ? clampVcaLaw(host, slot.prefix) : null;
      slot.cluster.replaceChildren();
      CLAMP_CLUSTERS[engine](host, slot.clusterScope, slot.cluster, slot.prefix, CLAMP_ENGINE_HUES[engine]);
      fitter.request();
    };
    // The engine segments' first update comes before the cluster exists: nothing to rebuild yet.
    slot.onEngine = (engine) => {
      if (slot.cluster && engine !== slot.engine) slot.build(engine);
    };
    return slot;
  });

  const main = clampElement("div", "main");
  for (const slot of slots) main.append(clampSlotColumn(host, scope, slot));
  const meters = {};
  main.append(clampMasterColumn(host, scope, meters));

  for (const def of CLAMP_REAR_KNOBS) rear.append(clampKnob(host, scope, def));

  const footer = clampElement("div", "footer");
  const build = clampElement("span", "build", "");
  footer.append(clampElement("span", "", "JX CLAMP · GRAVELHORN LABS · THREE SLOTS ONE SUPPLY"), build);
  const header = clampHeader(host, scope, rear, showRear);
  rearButton = header.querySelector(".rear-button");
  frame.append(header, main, rear, footer);

  for (const slot of slots) {
    const model = host.getComboBoxState(`${slot.prefix}model`);
    slot.build(Math.min(3, Math.max(0, Math.round((Number(model.value) || 0) * 3))));
    slot.redrawThumb();
    // A new FET or VCA law dresses the cluster anew (THRESH, the gate, the timing rows).
    const redress = (engine, lawOf) => () => {
      if (slot.engine !== engine || lawOf(host, slot.prefix) === slot.law) return;
      requestAnimationFrame(() => {
        if (slot.engine === engine && lawOf(host, slot.prefix) !== slot.law) slot.build(engine);
      });
    };
    scope.listen(host.getComboBoxState(`${slot.prefix}fetmodel`).valueChangedEvent, redress(2, clampFetLaw));
    scope.listen(host.getComboBoxState(`${slot.prefix}vcamodel`).valueChangedEvent, redress(3, clampVcaLaw));
  }

  callNativeQuietly(host, "getUiState").then((ui) => {
    if (ui && typeof ui.build === "string") build.textContent = ui.build.toUpperCase();
    face.dataset.ready = "";
  });
  host.on("meters", clampMeterHandler(slots, meters));
  host.on("curves", clampCurvesHandler(slots));
  face.dataset.bound = "";
}

async function startClampPage() {
  const host = await makeJuceBus();
  if (!host) {
    // Nothing to bind and nothing to simulate: the page says where it belongs and stops there.
    const notice = clampElement("div", "host-required", CLAMP_HOST_REQUIRED);
    notice.dataset.jxPage = CLAMP_TAG;
    notice.dataset.bound = "";
    notice.dataset.ready = "";
    document.body.replaceChildren(notice);
    return;
  }
  installRaise(host);
  clampBuildFace(host);
  // Last: every control, listener and the fit are in place when the editor hears the page.
  host.emit("uiReady", {});
}

startClampPage();
