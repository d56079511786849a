/* The compressor transfer thumbnail of the plain pages: input and output both run -48..0 dB over
   the square, a dashed unity diagonal, the measured curve the editor's probe sends ("curves") and
   a working dot. */

const JX_TRANSFER_FLOOR_DB = -48;

/** A measured transfer worth showing, {cin, cout}, or null: both arrays, more than one output,
    and a first output below -1 dB (a probe that has not measured sends all zeros). */
function jxMeasuredTransfer(cin, cout) {
  if (!Array.isArray(cin) || !Array.isArray(cout) || cout.length < 2 || !(cout[0] < -1)) return null;
  const n = Math.min(cin.length, cout.length);
  if (n < 2) return null;
  return { cin: cin.slice(0, n).map(Number), cout: cout.slice(0, n).map(Number) };
}

/** y at `x` on the polyline (xs ascending, ys), linear between points, held beyond the ends. */
function jxInterpolate(xs, ys, x) {
  const n = Math.min(xs.length, ys.length);
  if (!n) return 0;
  if (x <= xs[0]) return ys[0];
  for (let i = 1; i < n; i++) {
    if (x <= xs[i]) {
      const span = xs[i] - xs[i - 1];
      return span > 0 ? ys[i - 1] + ((x - xs[i - 1]) / span) * (ys[i] - ys[i - 1]) : ys[i];
    }
  }
  return ys[n - 1];
}

/** Where a level sits on either axis: 0 at -48 dB, 1 at 0 dB. */
function jxTransferFraction(db) {
  return Math.min(1, Math.max(0, (db - JX_TRANSFER_FLOOR_DB) / -JX_TRANSFER_FLOOR_DB));
}

/**
 * Draws the thumbnail into a cleared context of w x h CSS pixels:
 *   diagonal  colour of the dashed unity line
 *   curve     (x 0..1) -> y 0..1, the output fraction at each pixel column; none: no curve
 *   stroke, width  the curve's colour and width
 *   dot       {x, y} fractions and `dotColour`, `dotRadius`; the dot stays 2 px above the bottom
 */
function jxDrawTransferThumb(ctx, w, h, { diagonal, curve = null, stroke, width = 1.3, dot = null, dotColour, dotRadius = 2 }) {
  ctx.save();
  ctx.setLineDash([2, 3]);
  ctx.lineWidth = 1;
  ctx.strokeStyle = diagonal;
  ctx.beginPath();
  ctx.moveTo(0, h);
  ctx.lineTo(w, 0);
  ctx.stroke();
  ctx.restore();

  if (curve) {
    ctx.strokeStyle = stroke;
    ctx.lineWidth = width;
    ctx.beginPath();
    for (let px = 0; px <= w; px++) {
      const y = (1 - Math.min(1, Math.max(0, curve(px / w)))) * h;
      if (px === 0) ctx.moveTo(px, y);
      else ctx.lineTo(px, y);
    }
    ctx.stroke();
  }

  if (dot) {
    const y = Math.min(h - 2, (1 - Math.min(1, Math.max(0, dot.y))) * h);
    ctx.fillStyle = dotColour;
    ctx.beginPath();
    ctx.arc(Math.min(1, Math.max(0, dot.x)) * w, y, dotRadius, 0, 2 * Math.PI);
    ctx.fill();
  }
}

/** The measured curve as `jxDrawTransferThumb` takes it: output fraction at input fraction x. */
function jxMeasuredCurve(measured) {
  return (x) => jxTransferFraction(jxInterpolate(measured.cin, measured.cout, JX_TRANSFER_FLOOR_DB * (1 - x)));
}
