/* The curve compressor's display column: the shared displays on a 26-dB scale, with the GR dot
   ladder, the Cell and Det bars and the two distortion lights. */

/** Threshold, slope, knee and ceiling of the eight ratio curves, and of British mode at 1:1. */
const SIM_LAWS = [
  [0, 0, 0, 0],
  [-30, 0.5, 15, 0],
  [-28, 2 / 3, 12, 0],
  [-26, 0.75, 8, 0],
  [-24, 5 / 6, 6, 0],
  [-22, 0.9, 4, 0],
  [-18.5, 0.95, 1.5, 0],
  [-20, 1, 1, 0],
];
const SIM_BRIT = [-26, 0.935, 3, 11];

const LED_DB = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 17, 20, 23, 26];
const LED_LABELS = [1, 6, 10, 17, 26];

/** Reduction of the soft knee: nothing below the knee, a parabola inside it, the excess above. */
function softKneeExcess(over, knee) {
  if (knee <= 0) return Math.max(0, over);
  if (over <= -knee / 2) return 0;
  if (over < knee / 2) return ((over + knee / 2) * (over + knee / 2)) / (2 * knee);
  return over;
}

/** Approximate static curve from the controls, used until the editor measures the real one. */
function simTransfer(p) {
  const british = !!p.brit && p.ratio === 0;
  const [thr, slope, rowKnee, ceiling] = british ? SIM_BRIT : SIM_LAWS[Math.max(0, Math.min(7, p.ratio))];
  const knee = p.ratio === 1 && !p.brit ? 15 + 1.5 * p.release : rowKnee;
  const ins = [];
  const outs = [];
  for (let level = -60; level <= 0; level += 2) {
    let reduction = slope * softKneeExcess(level - thr, knee);
    if (ceiling > 0) reduction = Math.min(reduction, ceiling);
    ins.push(level);
    outs.push(level - reduction);
  }
  return { in: ins, out: outs };
}

class OstrelDisplays extends JxDisplays {
  constructor(m) {
    super(m, {
      grMax: 26,
      needleTicks: [0, 6, 12, 18, 26],
      activity: { cell: ".act-cell .fill", det: ".act-det .fill" },
      gate: false,
      simTransfer: () => simTransfer(m.params),
    });
    this.dots = m.$$(".ladder-dot");
    this.lights = [m.$(".light-low"), m.$(".light-red")];
  }

  renderMeters(meters, now = performance.now()) {
    super.renderMeters(meters, now);
    this.dots.forEach((dot, i) => dot.classList.toggle("lit", this.shown >= LED_DB[i]));
    const dist = Number.isFinite(meters.dist) ? meters.dist : 0;
    this.lights[0].classList.toggle("lit", dist >= 0.0025);
    this.lights[1].classList.toggle("lit", dist >= 0.03);
  }
}
