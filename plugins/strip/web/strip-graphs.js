/* The strip page's small displays: the EQ curve (measured, else sketched from the knobs), the
   compressor transfer thumbnail's sketch and working dot, and the gain-reduction history. */

const STRIP_EQ_LOW_HZ = 20;
const STRIP_EQ_HIGH_HZ = 24000;
const STRIP_EQ_RANGE_DB = 24;
const STRIP_CURVE_SPAN = 0.42;
const STRIP_GR_HISTORY = 92;

/** Where a frequency sits on the graph's logarithmic axis: 0 at 20 Hz, 1 at 24 kHz. */
function stripLogX(f) {
  return Math.log(f / STRIP_EQ_LOW_HZ) / Math.log(STRIP_EQ_HIGH_HZ / STRIP_EQ_LOW_HZ);
}

/** A measured response worth showing, {x (log-axis positions), db}, or null. */
function stripMeasuredResponse(eqf, eqdb) {
  if (!Array.isArray(eqf) || !Array.isArray(eqdb) || eqf.length < 2) return null;
  const n = Math.min(eqf.length, eqdb.length);
  if (n < 2) return null;
  return { x: eqf.slice(0, n).map((f) => stripLogX(Math.max(1e-3, Number(f)))), db: eqdb.slice(0, n).map(Number) };
}

/** A bump on the log axis: `height` at `centre`, falling off over `width`. */
function stripBump(x, centre, height, width) {
  const d = (x - centre) / width;
  return height * Math.exp(-d * d);
}

function stripTiltLine(x, tilt) {
  return (tilt / 6) * (x - 0.55) * 0.8;
}

/** The versatile EQ sketched from its knobs, in units of the graph's half height. `bands`:
    [{on, shape, freq, gain, q}]. */
function stripVzSketch(bands, tilt) {
  const live = bands.filter((b) => b.on && b.shape !== 0);
  return (x) =>
    live.reduce((sum, b) => sum + stripBump(x, stripLogX(b.freq), b.gain / 24, 0.04 + 0.16 / Math.max(0.3, b.q)), 0) +
    stripTiltLine(x, tilt);
}

const STRIP_KIV_LOW_HZ = [20, 30, 60, 100];
const STRIP_KIV_HIGH_HZ = [3000, 4000, 5000, 8000, 10000, 12000, 16000];

/** The passive EQ's low and high-boost frequencies for their choice indices. */
function stripKivFrequencies(lowIndex, highIndex) {
  return { low: STRIP_KIV_LOW_HZ[lowIndex] ?? 60, high: STRIP_KIV_HIGH_HZ[highIndex] ?? 10000 };
}

/** The passive EQ sketched from its knobs. `k`: {lowBoost, lowAtten, lowIndex, hiBoost,
    bandwidth, hiIndex, hiAtten}. */
function stripKivSketch(k, tilt) {
  const f = stripKivFrequencies(k.lowIndex, k.hiIndex);
  const low = stripLogX(f.low);
  const high = stripLogX(f.high);
  const top = stripLogX(15000);
  return (x) =>
    stripBump(x, low - 0.03, (1.1 * k.lowBoost) / 10, 0.2) +
    stripBump(x, low + 0.12, (-0.9 * k.lowAtten) / 10, 0.16) +
    stripBump(x, high, k.hiBoost / 10, 0.06 + k.bandwidth / 40) +
    stripBump(x, top, -k.hiAtten / 10, 0.2) +
    stripTiltLine(x, tilt);
}

/**
 * Draws the EQ curve into a cleared w x h context: a centre line, the curve and dots on it.
 * `level(x)` gives the curve at log-axis position x in units of the half height (-1..1 fills the
 * curve's span); `dots`: [{f, colour}].
 */
function stripDrawEqGraph(ctx, w, h, { level, stroke, centre, dots }) {
  const yOf = (u) => h / 2 - clampValue(u, -1, 1) * STRIP_CURVE_SPAN * h;
  ctx.strokeStyle = centre;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, Math.round(h / 2) + 0.5);
  ctx.lineTo(w, Math.round(h / 2) + 0.5);
  ctx.stroke();

  ctx.strokeStyle = stroke;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  for (let px = 0; px <= w; px++) {
    const y = yOf(level(px / w));
    if (px === 0) ctx.moveTo(px, y);
    else ctx.lineTo(px, y);
  }
  ctx.stroke();

  for (const dot of dots) {
    const x = clampValue(stripLogX(dot.f), 0, 1);
    ctx.fillStyle = dot.colour;
    ctx.beginPath();
    ctx.arc(x * w, yOf(level(x)), 2.5, 0, 2 * Math.PI);
    ctx.fill();
  }
}

/** The measured response as `stripDrawEqGraph` takes it. */
function stripMeasuredLevel(measured) {
  return (x) => jxInterpolate(measured.x, measured.db, x) / STRIP_EQ_RANGE_DB;
}

/**
 * The transfer sketched before the first measurement, as fractions of the square: unity up to a
 * knee set by the engine's main control, then a slope (the VCA's from its ratio). `c`: {model
 * (0 opto, 1 mu, 2 FET, 3 VCA), peakReduction, bias, fetThreshold, vcaThreshold, vcaRatio}.
 */
function stripTransferSketch(c) {
  let knee;
  if (c.model === 0) knee = 1 - c.peakReduction / 160;
  else if (c.model === 1) knee = 0.55 - 0.15 * c.bias;
  else knee = clampValue(((c.model === 2 ? c.fetThreshold : c.vcaThreshold) + 60) / 70, 0, 1);
  const slope = c.model === 3 ? 1 / Math.max(1, c.vcaRatio * 0.5) : 0.3;
  const curve = (x) => (x < knee ? x : knee + (x - knee) * slope);
  return { curve, knee };
}

/** The working dot: on a measured transfer at -12 dB in, its output less the live reduction; on
    the sketch a quarter past the knee, lowered by the reduction over 60 dB. */
function stripTransferDot(measured, sketch, gr) {
  if (measured) {
    const out = jxInterpolate(measured.cin, measured.cout, -12);
    return { x: jxTransferFraction(-12), y: jxTransferFraction(out - gr) };
  }
  const x = sketch.knee + 0.25;
  return { x, y: sketch.curve(x) - gr / 60 };
}

/** The last 92 gain reductions (dB, positive), oldest first. */
class StripGrHistory {
  constructor() {
    this.values = new Array(STRIP_GR_HISTORY).fill(0);
  }

  push(gr) {
    this.values.push(Math.max(0, gr));
    if (this.values.length > STRIP_GR_HISTORY) this.values.shift();
  }

  /** One point a pixel column, 2 px from the top at none, 2 px from the bottom at 20 dB. */
  draw(ctx, w, h, colour) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    this.values.forEach((gr, i) => {
      const x = (i / (STRIP_GR_HISTORY - 1)) * w;
      const y = 2 + clampValue(gr / 20, 0, 1) * (h - 4);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
    ctx.stroke();
  }
}
