/* The versatile EQ's models as the page knows them: stepped tables, availability, read-outs, and
   browser mode's own response (the editor sends the exact one). */

const VZ_MODELS = [
  { name: "Precision", badge: "64", topology: "64-bit clean biquad cascade · continuous controls · no line coloration",
    note: "Transparent topology. Continuous frequency and Q.",
    family: "Clean cookbook sections, user slopes and shelf widths, nothing added." },
  { name: "Console E", badge: "E", topology: "constant-Q console bands · focused, familiar bell behavior",
    note: "Constant-Q mids. Outer bands can become shelves.",
    family: "Console channel: limited ranges, fixed-Q outer bands, constant-Q mids." },
  { name: "Console G", badge: "G", topology: "proportional-Q console bands · shelf overshoot and punch",
    note: "Proportional Q: bandwidth tightens as gain rises.",
    family: "As E with overshooting shelves and mids that narrow as they move." },
  { name: "Discrete 550", badge: "550", topology: "reciprocal stepped curves · proportional-Q discrete line",
    note: "Reciprocal curves with proportional Q and stepped intent.",
    family: "Stepped frequencies and gains, proportional Q, no pass filters." },
  { name: "Inductor 73", badge: "73", topology: "broad inductor mid · musical shelves and filter proportions",
    note: "Broad inductive mid, fixed-family shelves and filters.",
    family: "Inductor steps, fixed 12 kHz shelf, no third band, no low-pass." },
];

const VZ_SHAPES = ["Off", "Bell", "Low Shelf", "High Shelf", "Notch"];
const VZ_SLOPES = ["6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"];
const VZ_SHAPE_NOTCH = 4;

/** Section types of the response payload (the engine's band types). */
const VZ_TYPE = { none: 0, highPass: 1, lowShelf: 2, bell: 3, notch: 4, highShelf: 5, lowPass: 6 };
/** Band shape choice index to section type. */
const VZ_SHAPE_TYPE = [VZ_TYPE.none, VZ_TYPE.bell, VZ_TYPE.lowShelf, VZ_TYPE.highShelf, VZ_TYPE.notch];

/** What a model offers: band 3 at all, the Q knob of band n, the pass filters, the slopes. */
const vzAvailable = {
  band: (model, n) => !(model === 4 && n === 3),
  q: (model, n) => model === 0 || ((model === 1 || model === 2) && (n === 2 || n === 3)),
  highPass: (model) => model !== 3,
  lowPass: (model) => model !== 3 && model !== 4,
  slopes: (model) => model === 0,
};

/** Where the selection goes when its strip dies: the first live one of these. */
const VZ_STRIP_FALLBACK = ["b2", "b1", "b3", "b4"];

/* ---- read-outs ---- */

function vzFrequencyText(v) {
  if (v >= 10000) return `${(v / 1000).toFixed(v >= 100000 ? 0 : 1)}k`;
  if (v >= 1000) return `${(v / 1000).toFixed(2)}k`;
  return `${Math.round(v)} Hz`;
}

function vzSignedText(v, decimals = 1) {
  const text = jxFixedText(v, decimals);
  return Number(text) < 0 ? text : `+${text}`;
}

function vzQText(v) {
  return v < 1 ? v.toFixed(2) : v.toFixed(1);
}

/** A knob's read-out by its kind. */
const VZ_READOUTS = {
  freq: vzFrequencyText,
  db: (v) => `${vzSignedText(v)} dB`,
  q: vzQText,
  thresh: (v) => `${Math.round(v)} dB`,
  percent: (v) => `${Math.round(v)}%`,
  times: (v) => `×${v.toFixed(2)}`,
  number: (v) => `#${Math.round(v)}`,
  pair: (v) => (v <= 0.005 ? "MATCH" : `${Math.round(v * 100)}%`),
};

/** A level read-out: one decimal and " dB", minus infinity below -69. */
function vzLevelText(db) {
  return db < -69 ? "−∞" : `${jxFixedText(db, 1)} dB`;
}

/* ---- browser mode's response ---- */

const VZ_SIM_RATE = 48000;

/** One cookbook biquad's magnitude at f (Hz), for coefficients [b0, b1, b2, a0, a1, a2]. */
function vzBiquadMagnitude(c, f, rate = VZ_SIM_RATE) {
  const w = (2 * Math.PI * Math.min(f, 0.499999 * rate)) / rate;
  const re = (b0, b1, b2) => b0 + b1 * Math.cos(w) + b2 * Math.cos(2 * w);
  const im = (b1, b2) => b1 * Math.sin(w) + b2 * Math.sin(2 * w);
  const num = Math.hypot(re(c[0], c[1], c[2]), im(c[1], c[2]));
  const den = Math.hypot(re(c[3], c[4], c[5]), im(c[4], c[5]));
  return num / Math.max(den, 1e-30);
}

/** Cookbook coefficients of one band section: type (VZ_TYPE), f, gain (dB), q, shelf slope. */
function vzCookbook(type, f, gain, q, slope, rate = VZ_SIM_RATE) {
  const w0 = (2 * Math.PI * Math.min(f, 0.475 * rate)) / rate;
  const cos = Math.cos(w0);
  const sin = Math.sin(w0);
  const A = Math.pow(10, gain / 40);
  const alpha = sin / (2 * Math.max(0.01, q));
  if (type === VZ_TYPE.bell) return [1 + alpha * A, -2 * cos, 1 - alpha * A, 1 + alpha / A, -2 * cos, 1 - alpha / A];
  if (type === VZ_TYPE.notch) return [1, -2 * cos, 1, 1 + alpha, -2 * cos, 1 - alpha];
  if (type === "bandpass") return [alpha, 0, -alpha, 1 + alpha, -2 * cos, 1 - alpha];
  const sa = (sin / 2) * Math.sqrt(Math.max(0, (A + 1 / A) * (1 / slope - 1) + 2));
  const r = 2 * Math.sqrt(A) * sa;
  if (type === VZ_TYPE.lowShelf) {
    return [A * (A + 1 - (A - 1) * cos + r), 2 * A * (A - 1 - (A + 1) * cos), A * (A + 1 - (A - 1) * cos - r),
      A + 1 + (A - 1) * cos + r, -2 * (A - 1 + (A + 1) * cos), A + 1 + (A - 1) * cos - r];
  }
  return [A * (A + 1 + (A - 1) * cos + r), -2 * A * (A - 1 + (A + 1) * cos), A * (A + 1 + (A - 1) * cos - r),
    A + 1 - (A - 1) * cos + r, 2 * (A - 1 - (A + 1) * cos), A + 1 - (A - 1) * cos - r];
}

/** The shelf slope each model gives its shelves. */
function vzShelfSlope(model, q) {
  return [clampValue(q / 0.70710678, 0.1, 1.8), 1, 1.55, 0.85, 0.72][model] ?? 1;
}

/**
 * The page's settings voiced the way the model's hardware would: a plain record {model, eqIn,
 * listen, hp: {on, f, order}, lp, bands: [{on, type, f, gain, q, dynamic}]}. `p` is the page's
 * parameter mirror (plain values).
 */
function vzVoice(p) {
  const model = clampValue(Math.round(p.model), 0, 4);
  const top = 0.475 * VZ_SIM_RATE;
  const hp = { on: p.hpon > 0.5, f: p.hpfreq, order: clampValue(Math.round(p.hpslope), 0, 3) + 1 };
  const lp = { on: p.lpon > 0.5, f: p.lpfreq, order: clampValue(Math.round(p.lpslope), 0, 3) + 1 };
  const bands = [1, 2, 3, 4].map((n) => {
    const shape = clampValue(Math.round(p[`b${n}shape`]), 0, 4);
    const type = VZ_SHAPE_TYPE[shape];
    return { on: p[`b${n}on`] > 0.5 && type !== VZ_TYPE.none, type, f: clampValue(p[`b${n}freq`], 5, top),
      gain: clampValue(p[`b${n}gain`], -24, 24), q: clampValue(p[`b${n}q`], 0.1, 20), dynamic: p[`b${n}dyn`] > 0.5 };
  });
  const keepOr = (b, keep, other) => (b.type === keep ? keep : other);

  if (model === 1 || model === 2) {
    hp.order = 3;
    hp.f = clampValue(hp.f, 16, 350);
    lp.order = 2;
    lp.f = clampValue(lp.f, 3000, top);
    const ranges = [[30, 450], [200, 2500], [600, 7000], [1500, 16000]];
    bands.forEach((b, i) => {
      b.f = clampValue(b.f, ranges[i][0], Math.min(ranges[i][1], top));
      b.gain = clampValue(b.gain, -18, 18);
      if (i === 0) b.type = keepOr(b, VZ_TYPE.bell, VZ_TYPE.lowShelf);
      else if (i === 3) b.type = keepOr(b, VZ_TYPE.bell, VZ_TYPE.highShelf);
      else b.type = VZ_TYPE.bell;
      if (i === 0 || i === 3) b.q = model === 1 ? 1.3 : 0.8;
      else if (model === 1) b.q = clampValue(b.q, 0.5, 4);
      else b.q = (1 + (Math.abs(b.gain) * 0.75) / 18) * clampValue(b.q, 0.5, 4);
    });
  } else if (model === 3) {
    hp.on = false;
    lp.on = false;
    bands.forEach((b, i) => {
      b.f = Math.min(vzNearest(VZ_STEPS[3][`b${i + 1}freq`], b.f), top);
      b.gain = vzNearest(VZ_GAIN_STEPS, b.gain);
      b.q = 0.65 + 0.105 * Math.abs(b.gain);
      if (i === 0) b.type = keepOr(b, VZ_TYPE.lowShelf, VZ_TYPE.bell);
      else if (i === 3) b.type = keepOr(b, VZ_TYPE.highShelf, VZ_TYPE.bell);
      else b.type = VZ_TYPE.bell;
    });
  } else if (model === 4) {
    hp.f = vzNearest(VZ_STEPS[4].hpfreq, hp.f);
    hp.order = 3;
    lp.on = false;
    const [b1, b2, b3, b4] = bands;
    Object.assign(b1, { type: VZ_TYPE.lowShelf, f: vzNearest(VZ_STEPS[4].b1freq, b1.f), gain: clampValue(b1.gain, -16, 16), q: 0.70710677 });
    Object.assign(b2, { type: VZ_TYPE.bell, f: Math.min(vzNearest(VZ_STEPS[4].b2freq, b2.f), top), gain: clampValue(b2.gain, -18, 18), q: 1 });
    Object.assign(b3, { on: false, type: VZ_TYPE.none });
    Object.assign(b4, { type: VZ_TYPE.highShelf, f: Math.min(12000, top), gain: clampValue(b4.gain, -16, 16), q: 0.70710677 });
  } else {
    for (const b of bands) if (b.type === VZ_TYPE.highPass || b.type === VZ_TYPE.lowPass) b.type = VZ_TYPE.bell;
  }
  for (const b of bands) {
    if (b.type === VZ_TYPE.notch) b.dynamic = false;
    if (b.type === VZ_TYPE.none) b.on = false;
  }
  return { model, eqIn: p.power > 0.5 && p.eqin > 0.5, listen: clampValue(Math.round(p.listen), 0, 4), hp, lp, bands };
}

/** The grid: 320 log-spaced points and up to 49 around each active band, sorted, near twins dropped. */
function vzSimGrid(v) {
  const f = [];
  for (let i = 0; i < 320; i++) f.push(20 * Math.pow(1000, i / 319));
  v.bands.forEach((b, i) => {
    const listened = v.listen === i + 1;
    if (!v.eqIn || (!listened && (v.listen !== 0 || !b.on))) return;
    const span = Math.min(Math.log(1000), 3 / clampValue(b.q, 0.1, 20));
    const c = clampValue(b.f, 20, 20000);
    for (let j = -24; j <= 24; j++) {
      const x = c * Math.exp((span * j) / 24);
      if (x >= 20 && x <= 20000) f.push(x);
    }
  });
  f.sort((a, b) => a - b);
  return f.filter((x, i) => i === 0 || Math.abs(x - f[i - 1]) > 1e-9 * x);
}

/** A pass filter's dB at f: -10 log10(1 + ratio^(2 order)), ratio f/corner or corner/f. */
function vzPassDb(filter, f, highPass) {
  if (!filter.on) return 0;
  const ratio = highPass ? filter.f / f : f / filter.f;
  return -10 * Math.log10(1 + Math.pow(ratio, 2 * filter.order));
}

/** Browser mode's response payload, shaped like the editor's. Dynamic bands rest flat. */
function vzSimResponse(p) {
  const v = vzVoice(p);
  const frequencies = vzSimGrid(v);
  const sections = [0, 1, 2, 3, 4, 5].map(() => new Array(frequencies.length).fill(0));
  const toDb = (m) => 20 * Math.log10(Math.max(m, 1e-15));
  if (v.eqIn) {
    frequencies.forEach((f, k) => {
      if (v.listen) {
        const b = v.bands[v.listen - 1];
        sections[v.listen][k] = toDb(vzBiquadMagnitude(vzCookbook("bandpass", b.f, 0, clampValue(b.q, 0.5, 8), 1), f));
        return;
      }
      sections[0][k] = vzPassDb(v.hp, f, true);
      sections[5][k] = vzPassDb(v.lp, f, false);
      v.bands.forEach((b, i) => {
        if (!b.on) return;
        const gain = b.dynamic ? 0 : b.gain;
        sections[i + 1][k] = toDb(vzBiquadMagnitude(vzCookbook(b.type, b.f, gain, b.q, vzShelfSlope(v.model, b.q)), f));
      });
    });
  }
  const total = frequencies.map((_, k) => sections.reduce((sum, s) => sum + s[k], 0));
  const nodes = v.bands.map((b, i) => ({
    band: i + 1,
    enabled: v.eqIn && (v.listen ? v.listen === i + 1 : b.on),
    frequency: b.f,
    gain: v.listen ? 0 : b.gain,
    q: b.q,
    shape: v.listen ? VZ_TYPE.bell : b.type,
    dynamic: !v.listen && b.dynamic,
    qactive: vzAvailable.q(v.model, i + 1),
  }));
  return { frequencies, total, bands: sections, nodes, model: v.model, enabled: v.eqIn };
}

/* ---- the preset menu's labels, index-aligned with the factory presets (their values come from
   the plug-in's description) ---- */

const VZ_PRESET_LABELS = [
  "Manual Reference", "Vocal Air & Body", "Drum Bus Punch", "Mud Cut & Sheen", "Silky Master", "Surgical Notch",
  "Rumble & Hiss Guard", "Iron Drive Stop (Demo)",
];
