/* Exact fill for the plain pages whose editor keeps the window at the face's aspect ratio: the face
   is scaled from its top-left corner to fill the window with no inset and no upper limit, and each
   fit tells the editor the face's unscaled size ("faceSize") when it differs from the size last
   told, so the editor can lock the window to that ratio and the fill stays exact. */

const JX_FACE_MIN_PX = 50;
const JX_WINDOW_MIN_PX = 40;

/**
 * Installs the fit of `face` (scaled) inside `box` (takes the scaled size). `bus` gets the
 * "faceSize" calls (none without one); `onScale(s)` runs after every change of scale. Fits are
 * coalesced to one per animation frame; they run at once, on window resize, on any size change of
 * the face, when the fonts are ready and 250 ms and 1000 ms after start. Returns
 * {request, scale()}: `request` asks for a fit (a page calls it after showing or hiding parts of
 * the face).
 */
function installFaceFit({ box, face, bus = null, onScale = null }) {
  let queued = false;
  let scale = 1;
  let reportedW = null;
  let reportedH = null;

  const request = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      fit();
    });
  };

  // Too small a face (still loading) or window commits nothing: the fit is tried again next frame.
  const fit = () => {
    const w = face.offsetWidth;
    const h = face.offsetHeight;
    if (w < JX_FACE_MIN_PX || h < JX_FACE_MIN_PX || window.innerWidth < JX_WINDOW_MIN_PX || window.innerHeight < JX_WINDOW_MIN_PX) {
      request();
      return;
    }
    const s = Math.min(window.innerWidth / w, window.innerHeight / h);
    face.style.transformOrigin = "0 0";
    face.style.transform = `scale(${s})`;
    box.style.width = `${w * s}px`;
    box.style.height = `${h * s}px`;
    if (s !== scale) {
      scale = s;
      if (onScale) onScale(s);
    }
    if (w !== reportedW || h !== reportedH) {
      reportedW = w;
      reportedH = h;
      callNativeQuietly(bus, "faceSize", w, h);
    }
  };

  window.addEventListener("resize", request);
  if (typeof ResizeObserver !== "undefined") new ResizeObserver(request).observe(face);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(request, () => {});
  setTimeout(request, 250);
  setTimeout(request, 1000);
  request();
  return { request, scale: () => scale };
}
