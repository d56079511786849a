/* Variable-mu display column: needle, level bars, CV and Bite bars, GR history. */

const MU_GR_MAX = 24;
const MU_HISTORY_FRAMES = 180;
const MU_PK_FRAMES = 150;
const MU_CV_FULL_SCALE = 80;
const MU_BITE_FALL_PER_S = 3.0;

/** CV bar width in percent: 80 V fills the track. */
function muCvPercent(cv) {
  const v = Number.isFinite(cv) ? cv : 0;
  return Math.min(100, Math.max(0, (v / MU_CV_FULL_SCALE) * 100));
}

/** The Bite bar's held value: jumps up at once, falls 3.0 per second. */
function muBiteHold(held, bite, dt) {
  const b = Number.isFinite(bite) ? bite : 0;
  return Math.max(held - MU_BITE_FALL_PER_S * dt, b, 0);
}

class MuDisplays extends JxGrColumn {
  /** `m` is the module: it gives `$` (shadow query), colours and the target zone. */
  constructor(m) {
    super(m, MU_HISTORY_FRAMES, MU_PK_FRAMES);
    this.needleCanvas = m.$(".needle");
    this.historyCanvas = m.$(".history");
    this.cvFill = m.$(".act-cv .fill");
    this.biteFill = m.$(".act-bite .fill");
    this.bite = 0;
  }

  /** One `meters` frame. `now` (ms) is for tests and the simulator; events use the clock. */
  renderMeters(meters, now = performance.now()) {
    const { dt, num, gr } = this.beginFrame(meters, now);

    this.cvFill.style.width = `${muCvPercent(num("cv"))}%`;
    this.bite = muBiteHold(this.bite, num("bite"), dt);
    this.biteFill.style.width = `${Math.min(1, this.bite) * 100}%`;

    this.endFrame(gr);
  }

  redrawAll() {
    this.drawNeedle();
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
    const angle = (g) => a0 + (Math.min(MU_GR_MAX, Math.max(0, g)) / MU_GR_MAX) * 1.2;
    const at = (g, r) => [cx + Math.cos(angle(g)) * r, cy + Math.sin(angle(g)) * r];
    const line = (g, r0, r1) => {
      const [x0, y0] = at(g, r0);
      const [x1, y1] = at(g, r1);
      ctx.beginPath();
      ctx.moveTo(x0, y0);
      ctx.lineTo(x1, y1);
      ctx.stroke();
    };

    // The glow brightens with the reduction shown.
    const glow = ctx.createRadialGradient(cx, cy, 0, cx, cy, 0.6 * w);
    const centreAlpha = 0.03 + (Math.min(this.shown, MU_GR_MAX) / MU_GR_MAX) * 0.1;
    glow.addColorStop(0, col.accentHi);
    glow.addColorStop(1, "rgba(0,0,0,0)");
    ctx.globalAlpha = centreAlpha;
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, w, h);
    ctx.globalAlpha = 1;

    ctx.lineWidth = 1;
    ctx.font = "7.5px 'Cascadia Code', Consolas, 'SF Mono', monospace";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (const g of [0, 6, 12, 18, 24]) {
      ctx.strokeStyle = g === 0 ? col.displayDim : col.line;
      line(g, R - 5, R + 4);
      const [tx, ty] = at(g, R + 12);
      ctx.fillStyle = col.displayDim;
      ctx.fillText(String(g), tx, ty);
    }

    const zone = this.m.zone;
    if (zone.range && zone.visibility > 0) {
      const [lo, hi] = zone.range.map((v) => Math.min(MU_GR_MAX, v));
      ctx.strokeStyle = col.accentHi;
      ctx.globalAlpha = 0.16 * zone.visibility;
      ctx.lineWidth = 9;
      ctx.beginPath();
      ctx.arc(cx, cy, R - 0.5, angle(lo), angle(hi));
      ctx.stroke();
      ctx.globalAlpha = 0.5 * zone.visibility;
      ctx.lineWidth = 1;
      line(lo, R - 5, R + 4);
      line(hi, R - 5, R + 4);
      ctx.globalAlpha = 1;
    }

    if (this.hold.value > 0.05) {
      ctx.strokeStyle = col.pointer;
      ctx.globalAlpha = 0.75;
      ctx.lineWidth = 1.5;
      line(this.hold.value, R - 16, R - 4);
      ctx.globalAlpha = 1;
    }

    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    line(Math.min(this.shown, MU_GR_MAX), R - 52, R - 4);
  }

  drawHistory() {
    const c = canvasContext(this.historyCanvas, this.m);
    if (!c) return;
    const { ctx, w, h } = c;
    const col = this.m.colours;
    const left = 8;
    const plotW = w - 16;
    const y = (g) => 5 + Math.min(1, Math.max(0, g) / MU_GR_MAX) * (h - 10);
    const xAt = (i) => left + (i / (MU_HISTORY_FRAMES - 1)) * plotW;
    const frame = (i) => (this.writePos + i) % MU_HISTORY_FRAMES;

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    for (const g of [6, 12, 18]) {
      ctx.beginPath();
      ctx.moveTo(left, y(g));
      ctx.lineTo(left + plotW, y(g));
      ctx.stroke();
    }

    ctx.globalAlpha = 0.16;
    ctx.fillStyle = col.accentHi;
    ctx.beginPath();
    ctx.moveTo(xAt(0), y(0));
    for (let i = 0; i < MU_HISTORY_FRAMES; i++) ctx.lineTo(xAt(i), y(this.grRing[frame(i)]));
    ctx.lineTo(xAt(MU_HISTORY_FRAMES - 1), y(0));
    ctx.closePath();
    ctx.fill();
    ctx.globalAlpha = 1;

    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    for (let i = 0; i < MU_HISTORY_FRAMES; i++) {
      const py = y(this.grRing[frame(i)]);
      if (i === 0) ctx.moveTo(xAt(i), py);
      else ctx.lineTo(xAt(i), py);
    }
    ctx.stroke();
  }
}
