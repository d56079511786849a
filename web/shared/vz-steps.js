/* The versatile EQ's stepped models (550 and 73): the values their knobs land on. Both the
   versatile EQ's page and the strip's EQ slot step the same engine's knobs. */

const VZ_GAIN_STEPS = [-12, -9, -6, -4, -2, 0, 2, 4, 6, 9, 12];

/** The knobs the stepped models snap, by model. */
const VZ_STEPS = {
  3: {
    b1freq: [30, 40, 50, 100, 200, 300, 400],
    b2freq: [75, 150, 180, 240, 500, 700, 1000],
    b3freq: [800, 1500, 3000, 5000, 8000, 10000, 12500],
    b4freq: [2500, 5000, 7000, 10000, 12500, 15000, 20000],
    b1gain: VZ_GAIN_STEPS, b2gain: VZ_GAIN_STEPS, b3gain: VZ_GAIN_STEPS, b4gain: VZ_GAIN_STEPS,
  },
  4: {
    hpfreq: [50, 80, 160, 300],
    b1freq: [35, 60, 110, 220],
    b2freq: [360, 700, 1600, 3200, 4800, 7200],
    b4freq: [12000],
  },
};

/** The entry of `table` nearest `v`; a tie goes to the earlier entry. */
function vzNearest(table, v) {
  let best = table[0];
  for (const entry of table) if (Math.abs(entry - v) < Math.abs(best - v)) best = entry;
  return best;
}

/** The next entry of `table` from `v` in direction `dir` (+1 up, -1 down), held at the ends. */
function vzNextStep(table, v, dir) {
  const i = table.indexOf(vzNearest(table, v));
  return table[Math.min(table.length - 1, Math.max(0, i + dir))];
}
