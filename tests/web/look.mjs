// How a faceplate looks to its user, measured in the page: the text it shows (each piece with its
// box, size, colour and whether it is exempt from contrast rules), the colour painted behind each
// piece, its meter tracks, and the boxes text may not leave. Everything is read from the running
// page and from screenshots of it, never from the page's own tables. A module page is read inside
// its element's shadow root; a plain page (no custom element) inside the element it marks
// data-jx-page="<tag>", which also carries data-ready and, when it has a rear, showFace(rear).
import fs from "node:fs";
import path from "node:path";
import { repoRoot } from "./harness.mjs";

/** Where test screenshots are kept: JX_ARTEFACT_DIR, else the default build tree's. */
export function artefactDir(...sub) {
  const dir = path.join(process.env.JX_ARTEFACT_DIR || path.join(repoRoot, "build", "test-artefacts", "web"), ...sub);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

/** WCAG 2 contrast ratio of two sRGB colours [r, g, b] (0..255). */
export function contrastRatio(a, b) {
  const lum = ([r, g, bl]) => {
    const c = (v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(bl);
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The contrast a piece of text needs: 3:1 from 18 px up, else 4.5:1 (WCAG AA). */
export const requiredContrast = (fontPx) => (fontPx >= 18 ? 3 : 4.5);

/** Waits until the page has applied its saved look (theme, fonts) and painted it. */
export async function waitForReady(page, tag) {
  await page.waitForFunction((t) => (document.querySelector(t) || document.querySelector(`[data-jx-page="${t}"]`))?.hasAttribute("data-ready"), tag);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await painted(page);
}

/** Waits for two animation frames: whatever changed before has been laid out and painted. */
export function painted(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
}

/** The stock themes the page offers (its swatches' themes), house theme first; [null] when none. */
export function stockThemes(page, tag) {
  return page.evaluate((t) => {
    const m = document.querySelector(t) || document.querySelector(`[data-jx-page="${t}"]`);
    return m.themes ? Object.keys(m.themes.opts.themes) : [null];
  }, tag);
}

/** Faces of the module: front, and rear when it has one. */
export function faces(page, tag) {
  return page.evaluate((t) => {
    const m = document.querySelector(t) || document.querySelector(`[data-jx-page="${t}"]`);
    return (m.shadowRoot || m).querySelector(".rear") ? ["front", "rear"] : ["front"];
  }, tag);
}

/** Shows one face in one theme (not saved) and waits until it is painted. */
export async function show(page, tag, theme, face) {
  await page.evaluate(
    ([t, id, rear]) => {
      const m = document.querySelector(t) || document.querySelector(`[data-jx-page="${t}"]`);
      if (id !== null) m.themes.applyTheme(id, false);
      if (m.showFace) m.showFace(rear);
    },
    [tag, theme, face === "rear"]
  );
  await painted(page);
}

// ---- In-page probes: each runs as page.evaluate(fn, tag) and returns plain data. ----

/* The visible text of the module: one record per element that holds text of its own (a select
   counts with its chosen entry, a text box with its contents). */
function probeTexts(tag) {
  const host = document.querySelector(tag) || document.querySelector(`[data-jx-page="${tag}"]`);
  const root = host.shadowRoot || host;
  const parse = (c) => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return [0, 0, 0, 0];
    const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const up = (el) => el.parentElement || (el.parentNode && el.parentNode.host) || null;
  // Group opacity of the element and everything above it, up to the page.
  const opacityOf = (el) => {
    let o = 1;
    for (let e = el; e; e = up(e)) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  // Exempt: the logo, and controls a user cannot operate (disabled, or dimmed and deaf to the pointer).
  const exemptWhy = (el) => {
    if (el.closest(".wordmark, [data-logo]")) return "logo";
    if (el.closest(":disabled, [aria-disabled='true']")) return "disabled";
    for (let e = el; e && e !== host; e = up(e)) {
      const s = getComputedStyle(e);
      if (Number(s.opacity) < 1 && s.pointerEvents === "none") return "disabled";
    }
    return null;
  };
  const visible = (el) => {
    const s = getComputedStyle(el);
    if (s.visibility !== "visible" || s.display === "none") return false;
    if (el.closest("[hidden]")) return false;
    return opacityOf(el) > 0.02;
  };
  const onScreen = (r) => r.width > 0.5 && r.height > 0.5 && r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight;
  const nameOf = (el) => {
    const cls = typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\s+/).join(".") : "";
    return `${el.tagName.toLowerCase()}${cls}`;
  };
  const rectOf = (r) => ({ x: r.left, y: r.top, w: r.width, h: r.height });
  const out = [];
  const all = root.querySelectorAll("*");
  for (const el of all) {
    if (el.closest("svg") && el.tagName.toLowerCase() !== "text") continue;
    const tagName = el.tagName.toLowerCase();
    if (["style", "script", "option", "canvas", "template"].includes(tagName)) continue;
    if (!visible(el)) continue;
    const s = getComputedStyle(el);
    let rects = [];
    let text = "";
    if (tagName === "select" || tagName === "textarea" || tagName === "input") {
      const r = el.getBoundingClientRect();
      const pad = (k) => parseFloat(s[k]) || 0;
      const inner = { x: r.left + pad("paddingLeft"), y: r.top + pad("paddingTop"),
        w: r.width - pad("paddingLeft") - pad("paddingRight"), h: r.height - pad("paddingTop") - pad("paddingBottom") };
      if (tagName === "select") text = el.selectedOptions[0] ? el.selectedOptions[0].textContent : "";
      else text = el.value || el.placeholder || "";
      if (!text.trim() || !onScreen(r)) continue;
      if (tagName === "select") {
        // The chosen entry's width in the menu's type; the box shows no more than its inside.
        const ctx = document.createElement("canvas").getContext("2d");
        ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
        const scale = r.width / el.offsetWidth || 1;
        const tw = ctx.measureText(text).width * scale;
        rects = [{ x: inner.x, y: inner.y, w: Math.min(inner.w, tw), h: inner.h }];
      } else rects = [inner];
    } else {
      for (const node of el.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
        text += node.textContent;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) if (onScreen(r)) rects.push(rectOf(r));
      }
      text = text.trim();
      if (!rects.length) continue;
    }
    const box = el.getBoundingClientRect();
    out.push({
      name: nameOf(el),
      text: text.slice(0, 40),
      fontPx: parseFloat(s.fontSize),
      color: parse(tagName === "text" ? s.fill : s.color),
      opacity: opacityOf(el),
      exempt: exemptWhy(el),
      rects,
      box: rectOf(box),
      control: tagName,
    });
  }
  return out;
}

/* Hides every text of the module (not its backgrounds), so a screenshot shows what lies behind
   the text; `false` shows it again. */
function probeHideText([tag, hide]) {
  const host = document.querySelector(tag) || document.querySelector(`[data-jx-page="${tag}"]`);
  const root = host.shadowRoot || host;
  let style = root.querySelector("style[data-look-probe]");
  if (!hide) {
    if (style) style.remove();
    return;
  }
  if (!style) {
    style = document.createElement("style");
    style.dataset.lookProbe = "";
    style.textContent = `*, *::placeholder { color: transparent !important; -webkit-text-fill-color: transparent !important;
      text-shadow: none !important; caret-color: transparent !important; }
      text { fill: transparent !important; }`;
    root.append(style);
  }
}

/* Boxes text may not leave: every element of the module that clips its content (overflow other
   than visible) with the text inside it, and elements whose own text is wider than they are. */
function probeOverflows(tag) {
  const host = document.querySelector(tag) || document.querySelector(`[data-jx-page="${tag}"]`);
  const root = host.shadowRoot || host;
  const up = (el) => el.parentElement || (el.parentNode && el.parentNode.host) || null;
  const nameOf = (el) => {
    const cls = typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\s+/).join(".") : "";
    return `${el.tagName.toLowerCase()}${cls}`;
  };
  const shown = (el) => {
    const s = getComputedStyle(el);
    return s.visibility === "visible" && s.display !== "none" && !el.closest("[hidden]");
  };
  const faults = [];
  for (const el of root.querySelectorAll("*")) {
    const tagName = el.tagName.toLowerCase();
    if (["style", "script", "option", "canvas", "template", "svg"].includes(tagName) || el.closest("svg")) continue;
    if (!shown(el)) continue;
    const s = getComputedStyle(el);
    if (tagName === "select") {
      // Every entry of a menu must fit its box when chosen.
      const ctx = document.createElement("canvas").getContext("2d");
      ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      for (const o of el.options) {
        const w = ctx.measureText(o.textContent).width;
        if (w > room + 0.5) faults.push(`${nameOf(el)} cuts "${o.textContent}" (${w.toFixed(0)} px text in ${room.toFixed(0)} px)`);
      }
      continue;
    }
    const hasText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    if (!hasText || el.getBoundingClientRect().width < 0.5) continue;
    // Text wider or taller than its own box (spilling out, or clipped or cut with an ellipsis).
    const range = document.createRange();
    range.selectNodeContents(el);
    const t = range.getBoundingClientRect();
    if (t.width < 0.5) continue;
    const what = `${nameOf(el)} "${el.textContent.trim().slice(0, 30)}"`;
    if (s.display !== "inline") {
      const b = el.getBoundingClientRect();
      // A tight line height leaves the glyphs' own box a little taller than the line.
      const slackY = Math.max(2, 0.2 * parseFloat(s.fontSize));
      if (t.right > b.right + 1 || t.left < b.left - 1 || t.bottom > b.bottom + slackY || t.top < b.top - slackY)
        faults.push(`${what} overflows its box`);
      else if (s.overflowX !== "visible" && el.scrollWidth > el.clientWidth + 1) faults.push(`${what} is cut off`);
    }
    // Text outside an ancestor that clips it (its panel, well or the faceplate itself).
    for (let a = up(el); a && a !== host; a = up(a)) {
      const as = getComputedStyle(a);
      const clips = as.overflowX !== "visible" || as.overflowY !== "visible" || a.classList.contains("face");
      if (!clips) continue;
      const b = a.getBoundingClientRect();
      if (t.right > b.right + 1 || t.left < b.left - 1 || t.bottom > b.bottom + 1 || t.top < b.top - 1) {
        faults.push(`${what} runs out of ${nameOf(a)}`);
        break;
      }
    }
  }
  return faults;
}

/* Meter tracks: each element whose class names a fill ("fill", "level-fill", ...) inside a track.
   `mode` "empty" or "full" sets every fill to that end (the page's next frame moves them back); the
   result lists each track's centre for sampling. */
function probeMeters([tag, mode]) {
  const host = document.querySelector(tag) || document.querySelector(`[data-jx-page="${tag}"]`);
  const root = host.shadowRoot || host;
  const out = [];
  for (const fill of root.querySelectorAll("[class]")) {
    if (![...fill.classList].some((c) => c === "fill" || c.endsWith("-fill"))) continue;
    const track = fill.parentElement;
    const s = getComputedStyle(track);
    if (s.visibility !== "visible" || track.closest("[hidden]")) continue;
    const r = track.getBoundingClientRect();
    if (r.width < 4 || r.height < 3) continue;
    const vertical = r.height > r.width;
    const amount = mode === "full" ? "100%" : "0%";
    if (vertical) fill.style.height = amount;
    else fill.style.width = amount;
    fill.style.transition = "none";
    // Away from markers at the ends: the whole track as a user sees it (its edge included), and
    // its middle line, where a full track shows its fill.
    const x = vertical ? r.left : r.left + r.width * 0.35;
    const y = vertical ? r.top + r.height * 0.35 : r.top;
    const w = vertical ? r.width : r.width * 0.3;
    const h = vertical ? r.height * 0.3 : r.height;
    const middle = vertical
      ? { x: Math.floor(r.left + r.width / 2), y, w: 1, h }
      : { x, y: Math.floor(r.top + r.height / 2), w, h: 1 };
    out.push({ name: `${track.className} > ${fill.className}`, x, y, w: Math.max(1, w), h: Math.max(1, h), middle });
  }
  return out;
}

/** The page's texts, with `bg`: the screenshot (PNG buffer) taken with the text hidden. */
export async function texts(page, tag) {
  return page.evaluate(probeTexts, tag);
}

export async function backgroundShot(page, tag) {
  await page.evaluate(probeHideText, [tag, true]);
  await painted(page);
  const shot = await page.screenshot();
  await page.evaluate(probeHideText, [tag, false]);
  await painted(page);
  return shot;
}

export const overflows = (page, tag) => page.evaluate(probeOverflows, tag);

export async function meterTracks(page, tag, mode) {
  const tracks = await page.evaluate(probeMeters, [tag, mode]);
  await painted(page);
  return tracks;
}

/** Pixels of a PNG screenshot as RGBA rows ({w, h, data}), decoded by the browser itself. */
export async function decodeShot(page, png) {
  const { w, h, b64 } = await page.evaluate(async (src) => {
    const blob = await (await fetch(`data:image/png;base64,${src}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    const bytes = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { w: bitmap.width, h: bitmap.height, b64: btoa(text) };
  }, png.toString("base64"));
  return { w, h, data: Buffer.from(b64, "base64") };
}

/** The pixels [r, g, b] of `image` inside rectangle `r` (viewport pixels). */
export function pixelsIn(image, r) {
  const px = [];
  const x0 = Math.max(0, Math.floor(r.x));
  const y0 = Math.max(0, Math.floor(r.y));
  const x1 = Math.min(image.w, Math.ceil(r.x + r.w));
  const y1 = Math.min(image.h, Math.ceil(r.y + r.h));
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const i = (y * image.w + x) * 4;
      px.push([image.data[i], image.data[i + 1], image.data[i + 2]]);
    }
  return px;
}

/** The text's colour as painted over `bg`: its own alpha and its group opacity blended in. */
export function paintedText(color, opacity, bg) {
  const a = color[3] * opacity;
  return [0, 1, 2].map((k) => color[k] * a + bg[k] * (1 - a));
}

/** The contrast a piece of text has against what is painted behind it: the lowest found over
    nine tenths of its background (a stray tick or marker under a corner does not count). */
export function textContrast(item, image) {
  const ratios = [];
  for (const r of item.rects) {
    for (const bg of pixelsIn(image, r)) ratios.push(contrastRatio(paintedText(item.color, item.opacity, bg), bg));
  }
  if (!ratios.length) return null;
  ratios.sort((a, b) => a - b);
  return ratios[Math.floor(ratios.length * 0.1)];
}

/** The median colour of the pixels in a rectangle (a stray edge pixel does not move it). */
export function medianColour(image, r) {
  const px = pixelsIn(image, r);
  if (!px.length) return [0, 0, 0];
  return [0, 1, 2].map((k) => px.map((p) => p[k]).sort((a, b) => a - b)[Math.floor(px.length / 2)]);
}

/** The mean colour of the pixels in a rectangle: how a thin strip reads as a whole. */
export function meanColour(image, r) {
  const px = pixelsIn(image, r);
  const sum = [0, 0, 0];
  for (const p of px) for (let k = 0; k < 3; k++) sum[k] += p[k];
  return sum.map((v) => v / Math.max(1, px.length));
}

/** Pairs of text pieces whose boxes overlap (each box trimmed of its font's leading). */
export function overlaps(items) {
  const boxes = [];
  items.forEach((item, i) => {
    for (const r of item.rects) {
      const trimY = Math.min(r.h * 0.18, 3);
      boxes.push({ i, x0: r.x + 0.5, x1: r.x + r.w - 0.5, y0: r.y + trimY, y1: r.y + r.h - trimY });
    }
  });
  const found = new Set();
  for (let a = 0; a < boxes.length; a++)
    for (let b = a + 1; b < boxes.length; b++) {
      const p = boxes[a];
      const q = boxes[b];
      if (p.i === q.i) continue;
      if (p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) {
        const [i, j] = [p.i, q.i].sort((x, y) => x - y);
        found.add(`${items[i].name} "${items[i].text}" overlaps ${items[j].name} "${items[j].text}"`);
      }
    }
  return [...found];
}
