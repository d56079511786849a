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
    const pen = this.needlePen(ctx, cx, cy, angle);

    // The glow brightens with the reduction shown.
    const glow = ctx.createRadialGradient(cx, cy, 0, cx, cy, 0.6 * w);
    const centreAlpha = 0.03 + (Math.min(this.shown, MU_GR_MAX) / MU_GR_MAX) * 0.1;
    glow.addColorStop(0, col.accentHi);
    glow.addColorStop(1, "rgba(0,0,0,0)");
    ctx.globalAlpha = centreAlpha;
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, w, h);
    ctx.globalAlpha = 1;

    this.drawNeedleTicks(ctx, pen, R, [0, 6, 12, 18, 24], "7.5px 'Cascadia Code', Consolas, 'SF Mono', monospace");
    this.drawNeedleZone(ctx, pen, { cx, cy, R, angle, grMax: MU_GR_MAX });
    this.drawNeedleHold(ctx, pen, R);

    ctx.strokeStyle = col.accentHi;
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    pen.line(Math.min(this.shown, MU_GR_MAX), R - 52, R - 4);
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

    ctx.lineWidth = 1;
    ctx.strokeStyle = col.line;
    for (const g of [6, 12, 18]) {
      ctx.beginPath();
      ctx.moveTo(left, y(g));
      ctx.lineTo(left + plotW, y(g));
      ctx.stroke();
    }

    this.drawGrTrace(ctx, xAt, y, { fill: col.accentHi, stroke: col.accentHi });
  }
}
