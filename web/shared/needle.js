/* Level readouts of the plain pages: a level in dB through the VU movement (vuStep, meters.js),
   its bar and its text. */

const JX_NEEDLE_FLOOR_DB = -70;
const JX_BAR_SPAN_DB = 60;

/** One level on the VU movement: each `step` moves the needle by the time since the step before
    (at most 0.1 s; none on the first, the needle starts at rest) toward the new level, floored at
    -70 dB, and returns the level it shows. */
class JxVuNeedle {
  constructor(clock = () => performance.now()) {
    this.clock = clock;
    this.vu = makeVu(0);
    this.last = null;
  }

  step(db) {
    const now = this.clock();
    const dt = this.last === null ? 0 : Math.min(0.1, Math.max(0, (now - this.last) / 1000));
    this.last = now;
    const level = Number.isFinite(db) ? Math.max(JX_NEEDLE_FLOOR_DB, db) : JX_NEEDLE_FLOOR_DB;
    const position = vuStep(this.vu, Math.pow(10, level / 20), dt);
    return 20 * Math.log10(Math.max(position, 1e-6));
  }
}

/** The bar's fill (0..1) for a level: -60 dB empty, 0 dB full. */
function jxLevelFraction(db) {
  return Math.min(1, Math.max(0, (db + JX_BAR_SPAN_DB) / JX_BAR_SPAN_DB));
}

/** A level's text: "−∞" at or below -69.5 dB, else one decimal. */
function jxLevelText(db) {
  return !(db > -69.5) ? "−∞" : jxFixedText(db, 1);
}
