/* FET display column: the shared displays on a 24-dB scale with the FET's bars and curve. */

function fetTimeText(ms) {
  if (ms < 1) return `${Math.round(ms * 1000)} µs`;
  if (ms < 100) return `${ms.toFixed(1)} ms`;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

/** Approximate static curve from the controls, used until the editor measures the real one. */
function simTransfer(p, on) {
  const ins = [];
  const outs = [];
  const weight = (on.r4 ? 1 : 0) + 2.2 * (on.r8 ? 1 : 0) + 3.4 * (on.r12 ? 1 : 0) + 4.8 * (on.r20 ? 1 : 0);
  const anyRatio = on.r4 || on.r8 || on.r12 || on.r20;
  for (let level = -60; level <= 0; level += 2) {
    let out = level;
    if (p.model === 0) {
      if (anyRatio && !on.atkoff) {
        const knee = -26 + Math.min(10, 1.6 * weight);
        const ratio = 1 + 1.1 * weight;
        out = level < knee ? level : knee + (level - knee) / ratio;
      }
    } else {
      out = level < p.thresh ? level : p.thresh + (level - p.thresh) / Math.max(1, p.ratio);
      if (p.model === 1 && on.gateon && level < p.gatethresh) {
        out -= Math.min(20, (p.gatethresh - level) * (p.gatemode === 1 ? 19 : 1));
      }
      if (p.model === 1 && on.limiter) out = Math.min(out, -4);
    }
    ins.push(level);
    outs.push(out);
  }
  return { in: ins, out: outs };
}

/** The FET's column: FET, stage and iron bars, and the gate trace in the history. */
class FetDisplays extends JxDisplays {
  constructor(m) {
    super(m, {
      grMax: 24,
      needleTicks: [0, 6, 12, 18, 24],
      activity: { fet: ".act-fet .fill", stg: ".act-stg .fill", flux: ".act-iron .fill" },
      gate: true,
      simTransfer: () => simTransfer(m.params, m.toggleValues()),
    });
  }
}
