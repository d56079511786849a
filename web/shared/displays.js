/* The compressor display column: needle, level and activity bars, transfer curve, GR history,
   attack scope. Each page configures it with its scale, bars and approximate curve. */

const HISTORY_FRAMES = 180;
const PK_FRAMES = 150;
const CURVE_REDRAW_DB = 0.6;

/** Output of a curve at an input level: linear between the first point at or above it and the
    point before; the level itself when no point lies at or above it. */
function curveOutputAt(curve, lv) {
  const ins = curve.in;
  const outs = curve.out;
  for (let i = 0; i < ins.length; i++) {
    if (ins[i] >= lv) {
      if (i === 0) return outs[0];
      const step = ins[i] - ins[i - 1] || 1;
      const t = (lv - ins[i - 1]) / step;
      return outs[i - 1] + (outs[i] - outs[i - 1]) * t;
    }
  }
  return lv;
}

/**
 * The display column shared by the compressor pages: GR needle with hold and target zone, level
 * and activity bars, transfer curve with its live dot, six-second GR history with transient ticks
 * and SNAP readout, and the attack-scope inset. `options`:
 *   grMax        the needle's and history's full scale (dB)
 *   needleTicks  the labelled needle ticks
 *   activity     {meterKey: selector of the bar's fill}
 *   gate         true: the history also draws the `gate` key's reduction as a dim trace
 *   simTransfer  () => {in, out}: the approximate curve shown until the editor measured one
 */
class JxDisplays extends JxGrColumn {
  /** `m` is the module: it gives `$` (shadow query), colours and the zone. */
  constructor(m, options) {
    super(m, HISTORY_FRAMES, PK_FRAMES);
    this.options = options;
    this.grMax = options.grMax;
    this.needleCanvas = m.$(".needle");
    this.curveCanvas = m.$(".curve");
    this.historyCanvas = m.$(".history");
    this.snapText = m.$(".snap");
    this.activity = {};
    for (const [key, selector] of Object.entries(options.activity)) this.activity[key] = m.$(selector);

    this.liveLevel = -60;
    this.curveDirty = true;
    this.gateRing = new Float32Array(HISTORY_FRAMES);
    this.hitRing = new Uint8Array(HISTORY_FRAMES);
    this.lastHits = null;
    this.sinceHit = 1e9;
    this.snap = null;
    this.scope = null;
    this.scopePrev = null;
    this.scopeMs = -1;
    this.scopeSpan = 12;
    this.transfer = null;
  }

  curve() {
    return this.transfer || this.options.simTransfer();
  }

  setTransfer(t) {
    const ok = t && Array.isArray(t.in) && Array.isArray(t.out) && t.in.length === t.out.length;
    this.transfer = ok ? { in: t.in.map(Number), out: t.out.map(Number) } : null;
    this.drawCurve();
  }

  /** One `meters` frame. `now` (ms) is for tests and the simulator; events use the clock. */
  renderMeters(meters, now = performance.now()) {
    const { dt, num, gr } = this.beginFrame(meters, now);

    for (const key of Object.keys(this.activity)) {
      const v = Math.max(0, Math.min(1, num(key)));
      this.activity[key].style.width = `${v * 100}%`;
    }

    const previous = this.liveLevel;
    this.liveLevel = num("in", -70);
    if (Math.abs(this.liveLevel - previous) > CURVE_REDRAW_DB || this.curveDirty) this.drawCurve();

    const hits = Number.isFinite(meters.hits) ? Math.trunc(meters.hits) : null;
    const hit = hits !== null && this.lastHits !== null && hits !== this.lastHits;
    if (hits !== null) this.lastHits = hits;
    this.sinceHit = hit ? 0 : this.sinceHit + dt;
    if (this.sinceHit < 0.2 && Number.isFinite(meters.snap)) this.snap = meters.snap;
    if (this.sinceHit < 4 && this.lastHits > 0 && this.snap !== null) {
      this.snapText.textContent = `· SNAP ${this.snap.toFixed(1)} dB`;
      this.snapText.style.opacity = String(Math.min(1, this.sinceHit / 0.4));
    } else {
      this.snapText.textContent = "";
    }

    if (Array.isArray(meters.atkscope) && meters.atkscope.length > 8) {
      this.scopePrev = this.scope;
      this.scope = meters.atkscope.map((v) => (Number.isFinite(v) ? v : 0));
      this.scopeMs = Number.isFinite(meters.atkms) ? meters.atkms : -1;
      this.scopeSpan = Number.isFinite(meters.atkspan) && meters.atkspan > 0 ? meters.atkspan : 12;
    }

    this.gateRing[this.writePos] = this.options.gate ? Math.max(0, -num("gate")) : 0;
    this.hitRing[this.writePos] = hit ? 1 : 0;
    this.endFrame(gr);
  }

  redrawAll() {
    this.drawNeedle();
    this.drawCurve();
    this.drawHistory();
  }

  drawNeedle() {
    const c = canvasContext(this.needleCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const cx = w / 2;
    const cy = h + 44;
    const R = h + 14;
    const a0 = -Math.PI / 2 - 0.6;
    const angle = (g) => a0 + (Math.min(this.grMax, Math.max(0, g)) / this.grMax) * 1.2;
    const pen = this.needlePen(ctx, cx, cy, angle);

    const glow = ctx.createRadialGradient(cx, 0.9 * h, 4, cx, 0.9 * h, 0.6 * w);
    ctx.globalAlpha = 0.03 + (0.1 * Math.min(this.shown, this.grMax)) / this.grMax;
    glow.addColorStop(0, col.accentHi);
    glow.addColorStop(1, "rgba(0,0,0,0)");
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, w, h);
    ctx.globalAlpha = 1;

    this.drawNeedleTicks(ctx, pen, R, this.options.needleTicks, "9px 'Cascadia Code', Consolas, 'SF Mono', monospace");
    ctx.strokeStyle = col.line;
    ctx.beginPath();
    ctx.arc(cx, cy, R, angle(0), angle(this.grMax));
    ctx.stroke();

    this.drawNeedleZone(ctx, pen, { cx, cy, R, angle, grMax: this.grMax });
    this.drawNeedleHold(ctx, pen, R);

    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    pen.line(Math.min(this.shown, this.grMax), R - 48, R - 4);
  }

  drawCurve() {
    this.curveDirty = false;
    const c = canvasContext(this.curveCanvas, this.m);
    if (!c) {
      this.curveDirty = true;
      return;
    }
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const x = (db) => 26 + ((db + 60) / 60) * (w - 36);
    const y = (db) => 20 + (-db / 60) * (h - 38);
    const clampDb = (db) => Math.min(0, Math.max(-60, db));

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    ctx.fillStyle = col.displayFaint;
    ctx.font = "9px 'Cascadia Code', Consolas, 'SF Mono', monospace";
    ctx.textAlign = "right";
    ctx.textBaseline = "middle";
    for (const g of [-48, -36, -24, -12, 0]) {
      ctx.beginPath();
      ctx.moveTo(x(g), y(-60));
      ctx.lineTo(x(g), y(0));
      ctx.moveTo(x(-60), y(g));
      ctx.lineTo(x(0), y(g));
      ctx.stroke();
      ctx.fillText(String(g), x(-60) - 4, y(g));
    }

    ctx.strokeStyle = col.displayDim;
    ctx.globalAlpha = 0.4;
    ctx.setLineDash([3, 4]);
    ctx.beginPath();
    ctx.moveTo(x(-60), y(-60));
    ctx.lineTo(x(0), y(0));
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;

    const curve = this.curve();
    if (!curve.in.length) return;
    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 1.8;
    ctx.beginPath();
    curve.in.forEach((lin, i) => {
      const px = x(clampDb(lin));
      const py = y(clampDb(curve.out[i]));
      if (i === 0) ctx.moveTo(px, py);
      else ctx.lineTo(px, py);
    });
    ctx.stroke();

    if (this.liveLevel > -58) {
      const lv = clampDb(this.liveLevel);
      const out = clampDb(curveOutputAt(curve, lv));
      this.liveDot = { in: lv, out };
      ctx.fillStyle = col.pointer;
      ctx.beginPath();
      ctx.arc(x(lv), y(out), 3, 0, 2 * Math.PI);
      ctx.fill();
    } else {
      this.liveDot = null;
    }
  }

  drawHistory() {
    const c = canvasContext(this.historyCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const left = 8;
    const right = 8 + (this.scope ? 118 : 0);
    const plotW = w - left - right;
    const y = (g) => 5 + Math.min(1, Math.max(0, g) / this.grMax) * (h - 10);
    const xAt = (i) => left + (i / (HISTORY_FRAMES - 1)) * plotW;
    const frame = (i) => (this.writePos + i) % HISTORY_FRAMES;

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    for (const g of [6, 12, 18]) {
      ctx.beginPath();
      ctx.moveTo(left, y(g));
      ctx.lineTo(left + plotW, y(g));
      ctx.stroke();
    }

    if (this.options.gate) {
      ctx.strokeStyle = col.accentHi;
      ctx.globalAlpha = 0.35;
      ctx.beginPath();
      for (let i = 0; i < HISTORY_FRAMES; i++) {
        const py = y(this.gateRing[frame(i)]);
        if (i === 0) ctx.moveTo(xAt(i), py);
        else ctx.lineTo(xAt(i), py);
      }
      ctx.stroke();
    }

    this.drawGrTrace(ctx, xAt, y, { fill: col.accentHi });

    ctx.strokeStyle = col.pointer;
    ctx.globalAlpha = 0.7;
    ctx.lineWidth = 1;
    for (let i = 0; i < HISTORY_FRAMES; i++) {
      if (!this.hitRing[frame(i)]) continue;
      ctx.beginPath();
      ctx.moveTo(xAt(i), 1);
      ctx.lineTo(xAt(i), 6);
      ctx.stroke();
    }
    ctx.globalAlpha = 1;

    if (this.scope) this.drawScope(ctx, w, h);
  }

  drawScope(ctx, w, h) {
    const col = this.m.colours;
    const x0 = w - 116;
    const width = 108;
    const top = 5;
    const bottom = h - 5;
    const insetH = bottom - top;

    ctx.strokeStyle = col.line;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(w - 122, top);
    ctx.lineTo(w - 122, bottom);
    ctx.stroke();
    for (let ms = 0; ms <= this.scopeSpan + 1e-9; ms += 2) {
      const tx = x0 + (ms / this.scopeSpan) * width;
      ctx.beginPath();
      ctx.moveTo(tx, bottom);
      ctx.lineTo(tx, bottom - 3);
      ctx.stroke();
    }

    const gmax = Math.max(3, ...this.scope);
    const trace = (values) => {
      const n = values.length;
      ctx.beginPath();
      values.forEach((g, i) => {
        const px = x0 + (i / (n - 1)) * width;
        const py = bottom - Math.min(1, Math.max(0, g) / gmax) * (insetH - 8);
        if (i === 0) ctx.moveTo(px, py);
        else ctx.lineTo(px, py);
      });
      ctx.stroke();
    };
    if (this.scopePrev && this.scopePrev.length > 1) {
      ctx.strokeStyle = col.pointer;
      ctx.globalAlpha = 0.28;
      ctx.lineWidth = 1;
      trace(this.scopePrev);
      ctx.globalAlpha = 1;
    }
    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 1.5;
    trace(this.scope);

    ctx.font = "8px 'Cascadia Code', Consolas, 'SF Mono', monospace";
    ctx.textBaseline = "top";
    ctx.textAlign = "left";
    ctx.fillStyle = col.displayDim;
    ctx.fillText(`ATK · ${Math.round(this.scopeSpan)} MS`, x0, top);
    if (this.scopeMs >= 0) {
      ctx.textAlign = "right";
      ctx.fillStyle = col.accentHi;
      const text = this.scopeMs < 1 ? `${Math.round(this.scopeMs * 1000)} µs` : `${this.scopeMs.toFixed(2)} ms`;
      ctx.fillText(text, x0 + width, top);
    }
  }
}
