/* The program EQ's response scope and its side meters. */

const KIV_SCOPE_GRID_HZ = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];
const KIV_SCOPE_LABELS = { 100: "100", 1000: "1k", 10000: "10k" };
const KIV_SCOPE_GRID_DB = [-18, -12, -6, 0, 6, 12, 18];

/** x of a frequency on a canvas W wide: 20 Hz at x 20, 20 kHz at W - 10. */
function kivScopeX(f, w) {
  return (Math.log(f / 20) / Math.log(1000)) * (w - 30) + 20;
}

/** y of a level on a canvas H high: ±20 dB inside 14 px of the edges. */
function kivScopeY(db, h) {
  return h / 2 - (db / 20) * (h / 2 - 14);
}

/** Response points of a flat array [f0, dB0, f1, dB1, ...], clamped to the scope's window. */
function kivScopePoints(flat) {
  const points = [];
  if (!Array.isArray(flat)) return points;
  for (let i = 0; i + 1 < flat.length; i += 2) {
    const f = Number(flat[i]);
    const db = Number(flat[i + 1]);
    if (!Number.isFinite(f) || !Number.isFinite(db)) continue;
    points.push([Math.min(20000, Math.max(20, f)), Math.min(20, Math.max(-20, db))]);
  }
  return points;
}

function drawKivScope(canvas, module, flat) {
  const c = canvasContext(canvas, module);
  if (!c) return;
  const { ctx, w, h } = c;
  const colours = module.colours || readCanvasColours(module);

  ctx.lineWidth = 1;
  ctx.font = "8px monospace";
  for (const f of KIV_SCOPE_GRID_HZ) {
    const x = Math.round(kivScopeX(f, w)) + 0.5;
    ctx.strokeStyle = colours.line;
    ctx.beginPath();
    ctx.moveTo(x, 6);
    ctx.lineTo(x, h - 6);
    ctx.stroke();
    if (KIV_SCOPE_LABELS[f]) {
      ctx.fillStyle = colours.displayDim;
      ctx.fillText(KIV_SCOPE_LABELS[f], x + 3, h - 10);
    }
  }
  for (const db of KIV_SCOPE_GRID_DB) {
    const y = Math.round(kivScopeY(db, h)) + 0.5;
    ctx.strokeStyle = db === 0 ? colours.displayFaint : colours.line;
    ctx.beginPath();
    ctx.moveTo(20, y);
    ctx.lineTo(w - 10, y);
    ctx.stroke();
  }

  const points = kivScopePoints(flat);
  if (points.length < 2) return;
  const zero = kivScopeY(0, h);
  ctx.beginPath();
  points.forEach(([f, db], i) => {
    const x = kivScopeX(f, w);
    const y = kivScopeY(db, h);
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.lineWidth = 2;
  ctx.strokeStyle = colours.accent;
  ctx.stroke();
  ctx.lineTo(kivScopeX(points[points.length - 1][0], w), zero);
  ctx.lineTo(kivScopeX(points[0][0], w), zero);
  ctx.closePath();
  ctx.globalAlpha = 0x22 / 255;
  ctx.fillStyle = colours.accent;
  ctx.fill();
  ctx.globalAlpha = 1;
}

/** The number beside a level bar: whole dB, "-∞" at or below -69. */
function kivLevelText(db) {
  if (typeof db !== "number" || !Number.isFinite(db) || db <= -69) return "-∞";
  return String(Math.round(db));
}

/** COIL and IRON: magnetisation 0..1 as a bar (full at 0.4) and a percentage. */
function kivSaturationPercent(value) {
  const v = typeof value === "number" && Number.isFinite(value) ? Math.max(0, value) : 0;
  return { width: Math.min(100, v * 250), text: `${Math.round(v * 100)}%` };
}
