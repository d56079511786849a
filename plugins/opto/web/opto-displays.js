/* Optical displays: meter zone (needle, bars, readouts), activity well, transfer scope, GR history. */

const OPTO_GR_MAX = 20;
const OPTO_HISTORY_FRAMES = 180;
const OPTO_PK_FRAMES = 150;
const OPTO_NEEDLE_H = 86;
const OPTO_KNEE_WIDTH = 14;

/**
 * The browser model of the static curve (before the editor measures one, and in browser mode):
 * a soft knee of 14 dB around a threshold set by peak reduction, then the ratio's straight line,
 * continuous at both knee edges. `p`: {pr, mode, gain, output, mix}.
 */
function optoModelOut(p, input) {
  const threshold = -8 - 0.3 * p.pr;
  const ratio = p.mode === 1 ? 6.0 : 3.2;
  const slope = 1 - 1 / ratio;
  const half = OPTO_KNEE_WIDTH / 2;
  const over = input - threshold;
  let reduction = 0;
  if (over > half) reduction = over * slope;
  else if (over > -half) reduction = ((over + half) * (over + half)) / (2 * OPTO_KNEE_WIDTH) * slope;
  const wet = input - Math.max(0, reduction) + p.gain;
  const m = p.mix / 100;
  const mixed = m * Math.pow(10, wet / 20) + (1 - m) * Math.pow(10, input / 20);
  return 20 * Math.log10(Math.max(1e-6, mixed)) + p.output;
}

/** The live curve at input d: flat pairs [in0, out0, in1, out1, ...], linear between pairs,
    held at the ends; null when it holds fewer than two pairs. */
function optoLiveCurveAt(flat, d) {
  const n = Math.floor((flat ? flat.length : 0) / 2);
  if (n < 2) return null;
  const step = flat[2] - flat[0] || 1;
  const position = Math.min(n - 1, Math.max(0, (d - flat[0]) / step));
  const i0 = Math.min(n - 2, Math.floor(position));
  const t = position - i0;
  return flat[2 * i0 + 1] + (flat[2 * i0 + 3] - flat[2 * i0 + 1]) * t;
}

class OptoDisplays extends JxGrColumn {
  /** `m` is the module: it gives `$`, colours, params and the target zone. */
  constructor(m) {
    super(m, OPTO_HISTORY_FRAMES, OPTO_PK_FRAMES);
    this.needleCanvas = m.$(".needle");
    this.scopeCanvas = m.$(".scope");
    this.historyCanvas = m.$(".history");
    this.activityFills = { tube: m.$(".act-tube .fill"), flux: m.$(".act-flux .fill"), mem: m.$(".act-mem .fill") };
    this.activity = { tube: 0, flux: 0, mem: 0 };

    this.edge = -60;
    this.live = null;
  }

  /** A `transfer` payload: kept as the live curve when it holds at least two pairs. */
  setTransfer(t) {
    const ok = Array.isArray(t) && t.length >= 4 && t.every((v) => Number.isFinite(v));
    if (ok) this.live = t.map(Number);
    this.drawScope();
  }

  /** The curve in dB out at input d: the live one, else the browser model. */
  curveAt(d) {
    const live = optoLiveCurveAt(this.live, d);
    return live === null ? optoModelOut(this.m.modelParams(), d) : live;
  }

  /** The drawn law: the curve less its make-up, so it runs through the diagonal at low levels. */
  lawAt(d) {
    const gainRef = this.curveAt(-60) + 60;
    return this.curveAt(d) - gainRef;
  }

  knee() {
    for (let d = -60; d <= 0.001; d += 1.2) if (d - this.lawAt(d) > 0.7) return d;
    return 0;
  }

  /** One `meters` frame. `now` (ms) is for tests and the simulator; events use the clock. */
  renderMeters(meters, now = performance.now()) {
    const { dt, num, gr } = this.beginFrame(meters, now);

    const rates = { tube: 20, flux: 12, mem: 12 };
    for (const key of ["tube", "flux", "mem"]) {
      const target = Math.max(0, Math.min(1, num(key)));
      this.activity[key] += (target - this.activity[key]) * Math.min(1, rates[key] * dt);
      this.activityFills[key].style.width = `${this.activity[key] * 100}%`;
    }

    const level = num("in", -70);
    const rate = level > this.edge ? 18 : 2.6;
    this.edge += (level - this.edge) * Math.min(1, rate * dt);
    this.drawScope();

    this.endFrame(gr);
  }

  prime(meters) {
    super.prime(meters);
    this.edge = meters.in;
    for (const key of ["tube", "flux", "mem"]) this.activity[key] = meters[key];
  }

  redrawAll() {
    this.drawNeedle();
    this.drawScope();
    this.drawHistory();
  }

  /** Needle geometry: centre, radius and the angle of a reduction (pinned at full scale). */
  needleGeometry(w, h) {
    const R = Math.min(h + 14, w / 2 - 17);
    const cx = w / 2;
    const cy = R + 30;
    const angle = (g) => -Math.PI / 2 - 0.6 + (Math.min(OPTO_GR_MAX, Math.max(0, g)) / OPTO_GR_MAX) * 1.2;
    return { R, cx, cy, angle };
  }

  drawNeedle() {
    const c = canvasContext(this.needleCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const { R, cx, cy, angle } = this.needleGeometry(w, h);
    const pen = this.needlePen(ctx, cx, cy, angle);

    ctx.globalAlpha = 0.03 + (Math.min(this.shown, OPTO_GR_MAX) / OPTO_GR_MAX) * 0.1;
    ctx.fillStyle = col.accent;
    ctx.fillRect(0, 0, w, h);
    ctx.globalAlpha = 1;

    this.drawNeedleTicks(ctx, pen, R, [0, 5, 10, 15, 20], "9px 'Cascadia Code', Consolas, 'SF Mono', monospace");
    ctx.strokeStyle = col.line;
    ctx.beginPath();
    ctx.arc(cx, cy, R, angle(0), angle(OPTO_GR_MAX));
    ctx.stroke();

    this.drawNeedleZone(ctx, pen, { cx, cy, R, angle, grMax: OPTO_GR_MAX, edges: false });
    this.drawNeedleHold(ctx, pen, R);

    ctx.strokeStyle = col.accent;
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    pen.line(this.shown, Math.max(6, R - 52), R - 4);
    this.needleAngle = angle(this.shown);
  }

  drawScope() {
    const c = canvasContext(this.scopeCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const margin = 8;
    const x = (db) => margin + ((db + 60) / 60) * (w - 2 * margin);
    const y = (db) => margin + (-db / 60) * (h - 2 * margin);
    const clamp = (db, hi = 0) => Math.min(hi, Math.max(-60, db));

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    for (const g of [-48, -36, -24, -12]) {
      ctx.beginPath();
      ctx.moveTo(x(g), y(-60));
      ctx.lineTo(x(g), y(0));
      ctx.moveTo(x(-60), y(g));
      ctx.lineTo(x(0), y(g));
      ctx.stroke();
    }
    ctx.strokeStyle = col.displayDim;
    ctx.globalAlpha = 0.4;
    ctx.beginPath();
    ctx.moveTo(x(-60), y(-60));
    ctx.lineTo(x(0), y(0));
    ctx.stroke();
    ctx.globalAlpha = 1;

    const edge = clamp(this.edge);
    if (this.edge > -59.5) {
      ctx.fillStyle = col.accent;
      ctx.globalAlpha = 0.3;
      ctx.beginPath();
      ctx.moveTo(x(-60), y(-60));
      for (let d = -60; d <= edge; d += 1.2) ctx.lineTo(x(d), y(clamp(this.lawAt(d))));
      ctx.lineTo(x(edge), y(clamp(this.lawAt(edge))));
      ctx.lineTo(x(edge), y(-60));
      ctx.closePath();
      ctx.fill();

      const knee = this.knee();
      if (edge > knee + 0.1) {
        ctx.fillStyle = col.pointer;
        ctx.globalAlpha = 0.45;
        ctx.beginPath();
        ctx.moveTo(x(knee), y(knee));
        ctx.lineTo(x(edge), y(edge));
        ctx.lineTo(x(edge), y(clamp(this.lawAt(edge))));
        for (let d = edge; d >= knee; d -= 1.2) ctx.lineTo(x(d), y(clamp(this.lawAt(d))));
        ctx.closePath();
        ctx.fill();
      }
      ctx.strokeStyle = col.pointer;
      ctx.globalAlpha = 0.5;
      ctx.beginPath();
      ctx.moveTo(x(edge), y(-60));
      ctx.lineTo(x(edge), y(0));
      ctx.stroke();
      ctx.globalAlpha = 1;
    }

    ctx.strokeStyle = col.accent;
    ctx.lineWidth = 2;
    ctx.beginPath();
    for (let d = -60; d <= 0.001; d += 1.2) {
      const py = y(clamp(this.lawAt(d), 6));
      if (d === -60) ctx.moveTo(x(d), py);
      else ctx.lineTo(x(d), py);
    }
    ctx.stroke();

    ctx.font = "8px 'Cascadia Code', Consolas, 'SF Mono', monospace";
    ctx.fillStyle = col.displayDim;
    ctx.textBaseline = "bottom";
    ctx.textAlign = "right";
    ctx.fillText("IN dB", w - margin, h - 1);
    ctx.textBaseline = "top";
    ctx.textAlign = "left";
    ctx.fillText("OUT", margin + 2, 1);
  }

  drawHistory() {
    const c = canvasContext(this.historyCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const left = 6;
    const plotW = w - 2 * left;
    const y = (g) => 3 + (Math.min(OPTO_GR_MAX, Math.max(0, g)) / OPTO_GR_MAX) * (h - 6);
    const xAt = (i) => left + (i / (OPTO_HISTORY_FRAMES - 1)) * plotW;

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    for (const g of [5, 10, 15]) {
      ctx.beginPath();
      ctx.moveTo(left, y(g));
      ctx.lineTo(left + plotW, y(g));
      ctx.stroke();
    }

    this.drawGrTrace(ctx, xAt, y, { fill: col.pointer, fillAlpha: 0.18, stroke: col.pointer });
  }
}
