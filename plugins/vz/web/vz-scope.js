/* The versatile EQ's response graph: the range ladder, the plot's geometry, the curves and the
   band handles. */

const VZ_PLOT = { left: 42, right: 12, top: 24, bottom: 27 };
const VZ_RANGES = [6, 12, 18, 24, 36];
const VZ_RANGE_MAX = 48;
const VZ_GRID_HZ = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];
const VZ_GRID_LABELS = { 20: "20", 100: "100", 1000: "1k", 10000: "10k" };
const VZ_MAJOR_HZ = [100, 1000, 10000];
const VZ_HANDLE_RADIUS = 8;
const VZ_HANDLE_GRAB = 14;
const VZ_HANDLE_WHEEL = 26;

/** The graph's range: the first rung at least 1.15 times the largest level drawn, else 48 dB. */
function vzRange(response) {
  let peak = 0;
  if (response) {
    for (const list of [response.total, ...response.bands]) for (const v of list) peak = Math.max(peak, Math.abs(v));
  }
  return VZ_RANGES.find((r) => r >= 1.15 * peak) ?? VZ_RANGE_MAX;
}

/** A response payload made safe to draw, or null when it cannot be drawn: at least two
    frequencies and as many totals; every array reduced to its finite numbers. */
function vzAcceptResponse(r) {
  if (!r || typeof r !== "object" || !Array.isArray(r.frequencies) || !Array.isArray(r.total)) return null;
  const finite = (list) => (Array.isArray(list) ? list.filter((v) => typeof v === "number" && Number.isFinite(v)) : []);
  const frequencies = finite(r.frequencies);
  const total = finite(r.total);
  if (frequencies.length < 2 || total.length !== frequencies.length) return null;
  const bands = [0, 1, 2, 3, 4, 5].map((i) => finite(Array.isArray(r.bands) ? r.bands[i] : null));
  const nodes = Array.isArray(r.nodes) ? r.nodes.filter((n) => n && typeof n === "object") : [];
  return { frequencies, total, bands, nodes, model: r.model, enabled: r.enabled !== false };
}

/** The plot's geometry on a canvas w x h at range R. */
function vzGeometry(w, h, R) {
  const plotW = w - VZ_PLOT.left - VZ_PLOT.right;
  const plotH = h - VZ_PLOT.top - VZ_PLOT.bottom;
  return {
    w, h, R, plotW, plotH,
    x: (f) => VZ_PLOT.left + (Math.log(clampValue(f, 20, 20000) / 20) / Math.log(1000)) * plotW,
    y: (db) => VZ_PLOT.top + ((R - clampValue(db, -R, R)) / (2 * R)) * plotH,
    /** Fractions of the plot (0..1) at a point. */
    fx: (x) => clampValue((x - VZ_PLOT.left) / plotW, 0, 1),
    fy: (y) => clampValue((y - VZ_PLOT.top) / plotH, 0, 1),
    inside: (x, y) => x >= VZ_PLOT.left && x <= w - VZ_PLOT.right && y >= VZ_PLOT.top && y <= h - VZ_PLOT.bottom,
  };
}

/** A curve's level at f, interpolated linearly between the payload's frequencies. */
function vzLevelAt(frequencies, levels, f) {
  const n = Math.min(frequencies.length, levels.length);
  if (n === 0) return 0;
  if (f <= frequencies[0]) return levels[0];
  for (let i = 1; i < n; i++) {
    if (frequencies[i] >= f) {
      const t = (f - frequencies[i - 1]) / (frequencies[i] - frequencies[i - 1] || 1);
      return levels[i - 1] + (levels[i] - levels[i - 1]) * t;
    }
  }
  return levels[n - 1];
}

/** The graph's colours, from the module's tokens. */
function vzGraphColours(module) {
  const cs = getComputedStyle(module.inner || module);
  const get = (name, fallback) => (cs.getPropertyValue(name) || "").trim() || fallback;
  return {
    line: get("--display-line", "#1c2638"), ink: get("--display-ink", "#c7d6ef"), dim: get("--display-dim", "#71809a"),
    accent: get("--accent", "#43d5e9"), capB: get("--cap-b", "#151a25"),
    bands: [1, 2, 3, 4].map((n) => get(`--band${n}`, "#43d5e9")),
  };
}

/** The handles of the enabled bands: {band, x, y, node}; the page's own values stand in for a
    node the payload lacks. */
function vzHandles(response, geometry, fallbackNode) {
  const handles = [];
  if (!response) return handles;
  for (let n = 1; n <= 4; n++) {
    const node = response.nodes.find((o) => o.band === n) || fallbackNode(n);
    if (!node || !node.enabled) continue;
    const f = clampValue(Number.isFinite(node.frequency) ? node.frequency : 1000, 20, 20000);
    const level = vzLevelAt(response.frequencies, response.bands[n], f);
    handles.push({ band: n, x: geometry.x(f), y: geometry.y(level), node });
  }
  return handles;
}

/** The handle nearest (x, y) within `reach` pixels, or null. */
function vzHandleAt(handles, x, y, reach) {
  let best = null;
  let bestDistance = reach;
  for (const h of handles) {
    const d = Math.hypot(h.x - x, h.y - y);
    if (d <= bestDistance) {
      best = h;
      bestDistance = d;
    }
  }
  return best;
}

function vzTrace(ctx, g, frequencies, levels) {
  const n = Math.min(frequencies.length, levels.length);
  ctx.beginPath();
  for (let i = 0; i < n; i++) {
    const x = g.x(frequencies[i]);
    const y = g.y(levels[i]);
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.stroke();
}

function vzDrawGrid(ctx, g, colours) {
  ctx.lineWidth = 1;
  ctx.font = "9px monospace";
  ctx.textBaseline = "alphabetic";
  for (const f of VZ_GRID_HZ) {
    const x = Math.round(g.x(f)) + 0.5;
    ctx.globalAlpha = VZ_MAJOR_HZ.includes(f) ? 1 : 0.6;
    ctx.strokeStyle = colours.line;
    ctx.beginPath();
    ctx.moveTo(x, VZ_PLOT.top);
    ctx.lineTo(x, g.h - VZ_PLOT.bottom);
    ctx.stroke();
    ctx.globalAlpha = 1;
    if (VZ_GRID_LABELS[f]) {
      ctx.fillStyle = colours.ink;
      ctx.textAlign = f === 20 ? "left" : "center";
      ctx.fillText(VZ_GRID_LABELS[f], x, g.h - VZ_PLOT.bottom + 13);
    }
  }
  ctx.textAlign = "right";
  ctx.textBaseline = "middle";
  for (let k = -3; k <= 3; k++) {
    const db = (k * g.R) / 3;
    const y = Math.round(g.y(db)) + 0.5;
    ctx.globalAlpha = k === 0 ? 1 : 0.65;
    ctx.strokeStyle = k === 0 ? colours.dim : colours.line;
    ctx.beginPath();
    ctx.moveTo(VZ_PLOT.left, y);
    ctx.lineTo(g.w - VZ_PLOT.right, y);
    ctx.stroke();
    ctx.globalAlpha = 1;
    if (k !== 0) {
      ctx.fillStyle = colours.ink;
      ctx.fillText(`${db > 0 ? "+" : ""}${Math.round(db)}`, VZ_PLOT.left - 5, y);
    }
  }
}

/**
 * Draws the graph: grid, pass filters dashed, the bands in their colours, the total, then the
 * handles with their labels and, while nothing is listened, the dynamic bands' live gain.
 * `view`: {response, handles, dyn [4], listening}.
 */
function vzDrawGraph(ctx, g, colours, view) {
  vzDrawGrid(ctx, g, colours);
  const r = view.response;
  if (!r) return;

  ctx.save();
  ctx.beginPath();
  ctx.rect(VZ_PLOT.left, VZ_PLOT.top - 2, g.plotW, g.plotH + 4);
  ctx.clip();
  ctx.lineJoin = "round";
  ctx.setLineDash([3, 3]);
  ctx.lineWidth = 1;
  ctx.strokeStyle = colours.dim;
  ctx.globalAlpha = 0.42;
  vzTrace(ctx, g, r.frequencies, r.bands[0]);
  vzTrace(ctx, g, r.frequencies, r.bands[5]);
  ctx.setLineDash([]);
  ctx.lineWidth = 1.35;
  ctx.globalAlpha = 0.62;
  for (let n = 1; n <= 4; n++) {
    ctx.strokeStyle = colours.bands[n - 1];
    vzTrace(ctx, g, r.frequencies, r.bands[n]);
  }
  ctx.globalAlpha = 1;
  ctx.lineWidth = 2.5;
  ctx.strokeStyle = colours.accent;
  vzTrace(ctx, g, r.frequencies, r.total);
  ctx.restore();

  for (const h of view.handles) {
    const colour = colours.bands[h.band - 1];
    const node = h.node;
    if (!view.listening && node.dynamic) {
      const shelf = node.shape === VZ_TYPE.lowShelf || node.shape === VZ_TYPE.highShelf;
      const live = Number(view.dyn[h.band - 1]) || 0;
      const y = g.y(clampValue(shelf ? live / 2 : live, -g.R, g.R));
      ctx.strokeStyle = colour;
      ctx.fillStyle = colour;
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(h.x, h.y);
      ctx.lineTo(h.x, y);
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(h.x, y, 3.2, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.beginPath();
    ctx.arc(h.x, h.y, VZ_HANDLE_RADIUS, 0, 2 * Math.PI);
    ctx.fillStyle = colours.capB;
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = colour;
    ctx.stroke();
    ctx.fillStyle = colours.ink;
    ctx.font = "bold 8px monospace";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(String(h.band), h.x, h.y + 0.5);
    ctx.font = "7px monospace";
    ctx.textAlign = "left";
    ctx.textBaseline = "alphabetic";
    const gain = Number.isFinite(node.gain) ? node.gain : 0;
    const q = Number.isFinite(node.q) ? node.q : 1;
    const f = Number.isFinite(node.frequency) ? node.frequency : 1000;
    const label = `${vzFrequencyText(f)} ${vzSignedText(gain)} Q${q.toFixed(2)}`;
    ctx.fillText(label, clampValue(h.x + 11, VZ_PLOT.left, g.w - 105), Math.max(32, h.y - 7));
  }
}
