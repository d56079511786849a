/* Meter ballistics shared by every page with meters. */

const VU_OMEGA = 2 * Math.PI * 2.1;
const VU_DAMPING = 0.62;
const BAR_FLOOR_DB = -60;
const PEAK_FALL_PER_S = 14;

/** One step of the VU movement (2.1 Hz, damping 0.62); `s` = {p, v}; returns the new position. */
function vuStep(s, target, dt) {
  const step = Math.min(0.1, Math.max(0, dt));
  s.v += ((target - s.p) * VU_OMEGA * VU_OMEGA - 2 * VU_DAMPING * VU_OMEGA * s.v) * step;
  s.p += s.v * step;
  return s.p;
}

function makeVu(p = 0) {
  return { p, v: 0 };
}

function barPercent(db) {
  return Math.min(100, Math.max(0, ((db - BAR_FLOOR_DB) / -BAR_FLOOR_DB) * 100));
}

/** A level bar: fill on the VU movement of the linear amplitude, a peak marker that jumps up
    and falls 14 % of the bar per second. */
class JxLevelBar {
  constructor(fill, peak) {
    this.fill = fill;
    this.peak = peak;
    this.vu = makeVu(0);
    this.peakPct = 0;
    this.fillPct = 0;
  }

  update(db, dt) {
    const level = Number.isFinite(db) ? db : -70;
    const amp = Math.pow(10, Math.max(-70, level) / 20);
    const shown = Math.max(1e-6, vuStep(this.vu, amp, dt));
    this.fillPct = barPercent(20 * Math.log10(shown));
    const raw = barPercent(level);
    this.peakPct = raw >= this.peakPct ? raw : Math.max(raw, this.peakPct - PEAK_FALL_PER_S * Math.min(0.1, dt));
    if (this.fill) this.fill.style.width = `${this.fillPct}%`;
    if (this.peak) this.peak.style.left = `${this.peakPct}%`;
  }
}

/** Needle hold: jumps to deeper reduction at once, holds 1.2 s, then falls 4 dB/s. */
class JxNeedleHold {
  constructor() {
    this.value = 0;
    this.age = 0;
  }

  update(gr, dt) {
    const g = Number.isFinite(gr) ? Math.max(0, gr) : 0;
    if (g >= this.value) {
      this.value = g;
      this.age = 0;
    } else {
      this.age += dt;
      if (this.age > 1.2) this.value = Math.max(g, this.value - 4 * dt);
    }
    return this.value;
  }
}

/** "PK" readout: the deepest reduction of the last `frames` entries of a ring buffer. */
function ringPeak(ring, writePos, frames) {
  let peak = 0;
  const n = ring.length;
  for (let k = 1; k <= Math.min(frames, n); k++) peak = Math.max(peak, ring[(writePos - k + n) % n]);
  return peak;
}

function formatPeak(peak) {
  return peak < 0.05 ? "PK —" : `PK ${peak.toFixed(1)}`;
}

/**
 * Gain-reduction target zone of a preset: armed with [lo, hi], snapshots the character
 * controls 500 ms later, then fades in while they match the snapshot and out otherwise.
 */
class JxTargetZone {
  constructor(readCharacter) {
    this.readCharacter = readCharacter;
    this.range = null;
    this.snapshot = null;
    this.visibility = 0;
    this.timer = null;
  }

  arm(range) {
    clearTimeout(this.timer);
    this.range = range || null;
    this.snapshot = null;
    this.visibility = 0;
    if (!this.range) return;
    this.timer = setTimeout(() => {
      this.snapshot = this.readCharacter();
    }, 500);
  }

  matches() {
    if (!this.snapshot) return false;
    const now = this.readCharacter();
    return Object.keys(this.snapshot).every((k) => {
      const ref = this.snapshot[k];
      return Math.abs(now[k] - ref) <= 0.001 * Math.max(1, Math.abs(ref));
    });
  }

  step(dt) {
    if (!this.range) return 0;
    const goal = this.matches() ? 1 : 0;
    this.visibility += (goal - this.visibility) * Math.min(1, 5 * dt);
    if (this.visibility < 0.01 && goal === 0) this.visibility = 0;
    return this.visibility;
  }
}

/**
 * The gain-reduction column a compressor's displays share: needle ballistics and hold, the big
 * GR figure, the auto-gain line, the aim label, in/out bars and the GR history ring with its PK
 * readout. A page's display class extends it with its own drawings (`drawNeedle`,
 * `drawHistory`) and meters. `m` is the module: it gives `$`, colours and the target zone.
 */
class JxGrColumn {
  constructor(m, historyFrames, peakFrames) {
    this.m = m;
    this.peakFrames = peakFrames;
    this.grText = m.$(".gr-value");
    this.pkText = m.$(".gr-pk");
    this.aimText = m.$(".gr-aim");
    this.agText = m.$(".ag-value");
    this.inBar = new JxLevelBar(m.$(".bar-in .fill"), m.$(".bar-in .peak"));
    this.outBar = new JxLevelBar(m.$(".bar-out .fill"), m.$(".bar-out .peak"));
    this.needleVu = makeVu(0);
    this.shown = 0;
    this.hold = new JxNeedleHold();
    this.grRing = new Float32Array(historyFrames);
    this.writePos = 0;
    this.lastEventAt = null;
  }

  /** Starts a `meters` frame at `now` (ms): moves the needle, readouts and bars. Returns the
      frame's time step, a reader of its finite values and its reduction. */
  beginFrame(meters, now) {
    const dt = this.lastEventAt === null ? 1 / 30 : Math.min(0.1, Math.max(0, (now - this.lastEventAt) / 1000));
    this.lastEventAt = now;
    const num = (k, fallback = 0) => (Number.isFinite(meters[k]) ? meters[k] : fallback);
    const gr = Math.max(0, num("gr"));

    let shown = Math.max(0, vuStep(this.needleVu, gr, dt));
    if (shown < 0.01) shown = 0;
    this.shown = shown;
    this.hold.update(gr, dt);
    this.grText.textContent = shown.toFixed(1);

    const ag = num("ag");
    this.agText.textContent = `${ag >= 0 ? "+" : ""}${ag.toFixed(1)} dB`;

    this.aimText.style.opacity = String(this.m.zone.step(dt));
    this.drawNeedle();

    this.inBar.update(num("in", -70), dt);
    this.outBar.update(num("out", -70), dt);
    return { dt, num, gr };
  }

  /** Ends the frame: the reduction joins the history, which redraws, and the PK readout. */
  endFrame(gr) {
    this.grRing[this.writePos] = gr;
    this.writePos = (this.writePos + 1) % this.grRing.length;
    this.drawHistory();
    this.pkText.textContent = formatPeak(ringPeak(this.grRing, this.writePos, this.peakFrames));
  }

  /** Drawing on a needle meter's scale: `at(g, r)`, the point at reduction g on radius r from
      the pivot (cx, cy), and `line(g, r0, r1)`, the stroked radial line between two radii. */
  needlePen(ctx, cx, cy, angle) {
    const at = (g, r) => [cx + Math.cos(angle(g)) * r, cy + Math.sin(angle(g)) * r];
    const line = (g, r0, r1) => {
      const [x0, y0] = at(g, r0);
      const [x1, y1] = at(g, r1);
      ctx.beginPath();
      ctx.moveTo(x0, y0);
      ctx.lineTo(x1, y1);
      ctx.stroke();
    };
    return { at, line };
  }

  /** The scale's labelled ticks (dB) on radius R, in `font`; the zero tick stands out. */
  drawNeedleTicks(ctx, pen, R, ticks, font) {
    const col = this.m.colours;
    ctx.lineWidth = 1;
    ctx.font = font;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (const g of ticks) {
      ctx.strokeStyle = g === 0 ? col.displayDim : col.line;
      pen.line(g, R - 5, R + 4);
      const [tx, ty] = pen.at(g, R + 12);
      ctx.fillStyle = col.displayDim;
      ctx.fillText(String(g), tx, ty);
    }
  }

  /** A preset's target zone as a band on the scale (pivot cx, cy; radius R; the scale ends at
      `grMax`), fading with the zone; `edges` adds a tick at either end. */
  drawNeedleZone(ctx, pen, { cx, cy, R, angle, grMax, edges = true }) {
    const zone = this.m.zone;
    if (!zone.range || !(zone.visibility > 0)) return;
    const [lo, hi] = zone.range.map((v) => Math.min(grMax, v));
    ctx.strokeStyle = this.m.colours.accentHi;
    ctx.globalAlpha = 0.16 * zone.visibility;
    ctx.lineWidth = 9;
    ctx.beginPath();
    ctx.arc(cx, cy, R - 0.5, angle(lo), angle(hi));
    ctx.stroke();
    if (edges) {
      ctx.globalAlpha = 0.5 * zone.visibility;
      ctx.lineWidth = 1;
      pen.line(lo, R - 5, R + 4);
      pen.line(hi, R - 5, R + 4);
      ctx.globalAlpha = 1;
    } else {
      ctx.globalAlpha = 1;
      ctx.lineWidth = 1;
    }
  }

  /** The needle's hold mark, just inside the scale of radius R. */
  drawNeedleHold(ctx, pen, R) {
    if (!(this.hold.value > 0.05)) return;
    ctx.strokeStyle = this.m.colours.pointer;
    ctx.globalAlpha = 0.75;
    ctx.lineWidth = 1.5;
    pen.line(this.hold.value, R - 16, R - 4);
    ctx.globalAlpha = 1;
  }

  /** The history's reduction, oldest first: a filled area (`fill` at `fillAlpha`) under a line
      1.5 px wide, in `stroke` when given (else the stroke colour already set). `xAt(i)` and
      `y(g)` place frame i and reduction g. */
  drawGrTrace(ctx, xAt, y, { fill, fillAlpha = 0.16, stroke = null }) {
    const frames = this.grRing.length;
    const frame = (i) => (this.writePos + i) % frames;
    ctx.globalAlpha = fillAlpha;
    ctx.fillStyle = fill;
    ctx.beginPath();
    ctx.moveTo(xAt(0), y(0));
    for (let i = 0; i < frames; i++) ctx.lineTo(xAt(i), y(this.grRing[frame(i)]));
    ctx.lineTo(xAt(frames - 1), y(0));
    ctx.closePath();
    ctx.fill();
    ctx.globalAlpha = 1;
    if (stroke) ctx.strokeStyle = stroke;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    for (let i = 0; i < frames; i++) {
      const py = y(this.grRing[frame(i)]);
      if (i === 0) ctx.moveTo(xAt(i), py);
      else ctx.lineTo(xAt(i), py);
    }
    ctx.stroke();
  }

  /** Puts the ballistics at rest on a frame, so one frame shows its values as they are. */
  prime(meters) {
    this.needleVu = makeVu(Math.max(0, meters.gr || 0));
    this.inBar.vu = makeVu(Math.pow(10, Math.max(-70, meters.in) / 20));
    this.outBar.vu = makeVu(Math.pow(10, Math.max(-70, meters.out) / 20));
  }
}
