/* Faceplate themes: token sets, user CSS (sanitised), swatches and the custom-CSS editor. */

const THEME_TOKENS = [
  "--panel", "--panel-hi", "--chassis", "--well", "--ink", "--ink-dim", "--ink-faint", "--line",
  "--line-soft", "--accent", "--accent-hi", "--on-accent", "--knob-track", "--cap-a", "--cap-b",
  "--pointer", "--display-line", "--display-ink-dim", "--display-ink-faint",
];

/* Text colours a theme's tokens imply, kept readable whatever the tokens are. A theme says how a
   faceplate is coloured; small print, dimmed labels, readouts in a display well and lit buttons
   must still read at 4.5:1 (WCAG AA). Each derived colour is its token, moved toward the colour
   that reads best on its backgrounds only as far as needed, so a theme that already reads keeps
   its exact colours. The page's styles use these for text; the tokens keep painting the rest. */
const JX_LEGIBLE = 4.6;
const JX_LIT_LEGIBLE = 6;

/** [r, g, b] of any CSS colour the browser understands; null when it understands none. */
function cssColourRgb(text) {
  const probe = cssColourRgb.ctx || (cssColourRgb.ctx = document.createElement("canvas").getContext("2d"));
  probe.fillStyle = "#010203";
  probe.fillStyle = String(text || "").trim();
  const v = probe.fillStyle;
  if (v === "#010203" && String(text).trim().toLowerCase() !== "#010203") return null;
  const hex = /^#([0-9a-f]{6})$/i.exec(v);
  if (hex) return [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16));
  const m = /rgba?\(([^)]+)\)/.exec(v);
  return m ? m[1].split(",").slice(0, 3).map(Number) : null;
}

function rgbLuminance([r, g, b]) {
  const c = (v) => {
    const x = v / 255;
    return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
}

function rgbContrast(a, b) {
  const [hi, lo] = [rgbLuminance(a), rgbLuminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const rgbCss = (c) => `rgb(${c.map((v) => Math.round(v)).join(", ")})`;

/** `fg` moved toward black or white (whichever reads better on every one of `bgs`) until it
    reaches `ratio` against all of them; `fg` itself when it already does. */
function legibleOn(fg, bgs, ratio = JX_LEGIBLE) {
  const worst = (c) => Math.min(...bgs.map((b) => rgbContrast(c, b)));
  if (worst(fg) >= ratio) return fg;
  const mix = (to, t) => fg.map((v, i) => v + (to[i] - v) * t);
  const [black, white] = [[0, 0, 0], [255, 255, 255]];
  const to = worst(white) >= worst(black) ? white : black;
  for (let t = 0.05; t < 1; t += 0.05) if (worst(mix(to, t)) >= ratio) return mix(to, t);
  return to;
}

/** A fill for lit buttons that keeps `ink` readable on it: `fill` itself when it does, else
    `fill` darkened or lightened away from the ink as far as needed. The small type on a lit
    button renders thinner than its colour (its strokes blend into the fill), so it asks more. */
function legibleFill(fill, ink, ratio = JX_LIT_LEGIBLE) {
  if (rgbContrast(fill, ink) >= ratio) return fill;
  const to = rgbLuminance(ink) > 0.4 ? [0, 0, 0] : [255, 255, 255];
  for (let t = 0.05; t < 1; t += 0.05) {
    const c = fill.map((v, i) => v + (to[i] - v) * t);
    if (rgbContrast(c, ink) >= ratio) return c;
  }
  return to;
}

/** An empty meter track: the well's colour, moved away from the fill colours `fills` until a
    user tells an empty track from a full one (3:1 as WCAG asks of graphics, with room for a thin
    track blurred by scaling). */
function trackOff(well, fills, ratio = 4) {
  const worst = (c) => Math.min(...fills.map((f) => rgbContrast(c, f)));
  if (worst(well) >= ratio) return well;
  // Darker than the fill wherever that can be told apart (an empty track reads dark), else lighter.
  const toward = (to) => {
    for (let t = 0.05; t < 1; t += 0.05) {
      const c = well.map((v, i) => v + (to[i] - v) * t);
      if (worst(c) >= ratio) return c;
    }
    return to;
  };
  const dark = toward([0, 0, 0]);
  const light = toward([255, 255, 255]);
  if (worst(dark) >= 3.4) return dark;
  return worst(light) > worst(dark) ? light : dark;
}

/**
 * The derived text colours of the theme now showing on `el` (the faceplate's `.module`):
 * --text (ink), --text-dim (ink-dim) and --text-faint (ink-faint) on the panel; --well-text and
 * --well-dim (display-ink-dim) in display wells; --accent-text (accent-hi as text on the panel);
 * --accent-fill (the lit fill behind on-accent text); --meter-fill and --meter-fill-hi (a meter's
 * fill), --meter-track and --track-edge (an empty meter's track and its edge), plainly apart.
 */
function applyLegibleColours(el) {
  const style = getComputedStyle(el);
  const token = (name, fallback) => cssColourRgb(style.getPropertyValue(name)) || fallback;
  const ink = token("--ink", [232, 230, 225]);
  const panel = token("--panel", [23, 24, 27]);
  const panelHi = token("--panel-hi", panel);
  const well = token("--well", panel);
  const accent = token("--accent", ink);
  // Zones and panels a shade darker than the panel carry text too.
  const onPanel = [panel, panelHi, panel.map((v) => v * 0.9)];
  const wellInk = legibleOn(token("--display-ink", ink), [well]);
  // A meter's fill is the accent, brightened (or darkened) where the well would swallow it.
  const fills = [legibleOn(accent, [well], 4), legibleOn(token("--accent-hi", accent), [well], 4)];
  const track = trackOff(well, fills);
  const derived = {
    "--text": legibleOn(ink, onPanel),
    "--text-dim": legibleOn(token("--ink-dim", ink), onPanel),
    "--text-faint": legibleOn(token("--ink-faint", ink), onPanel),
    "--well-text": wellInk,
    "--well-dim": legibleOn(token("--display-ink-dim", wellInk), [well]),
    "--accent-text": legibleOn(token("--accent-hi", accent), onPanel),
    "--well-accent": legibleOn(token("--accent-hi", accent), [well]),
    "--accent-fill": legibleFill(accent, token("--on-accent", ink)),
    "--meter-fill": fills[0],
    "--meter-fill-hi": fills[1],
    "--meter-track": track,
    // A track's edge reads with its empty inside, not as a bright frame that looks lit.
    "--track-edge": rgbLuminance(track) > rgbLuminance(accent) ? track : trackOff(token("--line-soft", well), fills),
  };
  for (const [name, colour] of Object.entries(derived)) el.style.setProperty(name, rgbCss(colour));
}

/** A theme from its colours in THEME_TOKENS order. */
function jxThemeFromColours(name, colours) {
  const tokens = {};
  THEME_TOKENS.forEach((token, i) => (tokens[token] = colours[i]));
  return { name, swatch: { panel: colours[0], accent: colours[9] }, tokens };
}

/** A faceplate's own look at its host element: its token colours in THEME_TOKENS order, the
    family's type faces. */
function jxHostStyle(colours) {
  const tokens = THEME_TOKENS.map((token, i) => `${token}: ${colours[i]};`).join(" ");
  return `:host {
  ${tokens}
  --mono: "Cascadia Code", Consolas, "SF Mono", monospace;
  --sans: "Segoe UI", system-ui, -apple-system, sans-serif;
  font-family: var(--sans);
  color: var(--text);
}`;
}

/** The custom-CSS editor's starting text: a comment (`title`), then the module's tokens one a
    line, their colours in THEME_TOKENS order. */
function jxCssTemplate(title, colours) {
  const lines = THEME_TOKENS.map((token, i) => `  ${token}: ${colours[i]};`);
  return `/* ${title} */\n.module {\n${lines.join("\n")}\n}\n`;
}

/** The theme swatches' own look, each `width` x `height` pixels; a page lays out their
    `.swatches` row itself. */
function jxSwatchStyle(width = 34, height = 24) {
  return `.swatch { width: ${width}px; height: ${height}px; position: relative; padding: 0; border-radius: 3px; }
.swatch.on { outline: 2px solid var(--accent-hi); outline-offset: 1px; }
.swatch-dot { position: absolute; right: 4px; bottom: 4px; width: 8px; height: 8px; border-radius: 50%; }
.swatch-text { font-size: 9px; font-family: var(--mono); color: var(--text); }`;
}

const JX_SWATCH_CSS = jxSwatchStyle();

/** The custom-CSS editor's overlay: a dimmed cover holding a box `boxWidth` pixels wide; the
    text area `textHeight` pixels high in `textSize` type, the hint in `hintSize`. */
function jxCssOverlayStyle(boxWidth, { textHeight = 360, textSize = 11, hintSize = 10 } = {}) {
  return `.css-overlay { position: absolute; inset: 0; background: rgba(0,0,0,0.6); display: flex; align-items: center;
  justify-content: center; z-index: 10; }
.css-overlay[hidden] { display: none; }
.css-box { width: ${boxWidth}px; background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 10px;
  display: flex; flex-direction: column; gap: 6px; }
.css-title { font-size: 12px; font-weight: 600; letter-spacing: 0.08em; }
.css-hint { font-size: ${hintSize}px; color: var(--text-dim); }
.css-text { height: ${textHeight}px; background: var(--well); border: 1px solid var(--line); border-radius: 3px;
  font-family: var(--mono); font-size: ${textSize}px; padding: 6px; resize: none; user-select: text; }
.css-actions { display: flex; justify-content: flex-end; gap: 6px; }
`;
}

/* User CSS may restyle the page but never run script or load anything from elsewhere. */
const CSS_SCRIPTISH = /expression\s*\(|javascript\s*:|vbscript\s*:|-moz-binding|behavior\s*:/i;

function isDataUrl(text) {
  return /^\s*data:/i.test(text);
}

/** True when a declaration value references anything that is not an inline data URL. */
function cssValueLoadsRemote(value) {
  const v = String(value);
  if (CSS_SCRIPTISH.test(v)) return true;
  const urlRe = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*))\s*\)/gi;
  let m;
  while ((m = urlRe.exec(v))) {
    const arg = m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3];
    if (!isDataUrl(arg)) return true;
  }
  if (/url\(/i.test(v.replace(urlRe, ""))) return true;
  if (/(?:image-set|src)\s*\(/i.test(v)) {
    const strRe = /"([^"]*)"|'([^']*)'/g;
    while ((m = strRe.exec(v))) if (!isDataUrl(m[1] !== undefined ? m[1] : m[2])) return true;
  }
  return false;
}

/** Text-level pass: comments out (as spaces, so no tokens join), @import and markup closers
    gone, remote or script-like values replaced. The CSSOM pass (`scrubStyleSheet`) follows. */
function sanitizeCss(text) {
  let css = String(text == null ? "" : text);
  css = css.replace(/\/\*[\s\S]*?(\*\/|$)/g, " ");
  css = css.replace(/<\/?\s*style/gi, " ").replace(/<[!]--|-->/g, " "); // "<[!]" so the page can be written inline
  css = css.replace(/@import[^;{}]*(;|$)/gi, " ");
  css = css.replace(/@namespace[^;{}]*(;|$)/gi, " ");
  css = css.replace(/(?:-webkit-)?image-set\s*\((?:[^()]|\([^()]*\))*\)/gi, (m) => (cssValueLoadsRemote(m) ? "none" : m));
  css = css.replace(/url\(\s*(?:"[^"]*"|'[^']*'|[^)]*)\s*\)/gi, (m) => (cssValueLoadsRemote(m) ? "none" : m));
  css = css.replace(/expression\s*\(/gi, "(").replace(/(?:java|vb)script\s*:/gi, "");
  css = css.replace(/-moz-binding|behavior\s*:/gi, "");
  return css;
}

/** CSSOM pass: the browser's own parse catches what escapes or odd spacing hid from the text
    pass. Removes imports, font faces with remote sources and any declaration that loads. */
function scrubRules(list) {
  for (let i = list.cssRules.length - 1; i >= 0; i--) {
    const rule = list.cssRules[i];
    const name = rule.constructor && rule.constructor.name;
    if (name === "CSSImportRule" || name === "CSSNamespaceRule") {
      list.deleteRule(i);
      continue;
    }
    if (rule.style) {
      const style = rule.style;
      for (let j = style.length - 1; j >= 0; j--) {
        const prop = style[j];
        if (cssValueLoadsRemote(style.getPropertyValue(prop))) style.removeProperty(prop);
      }
      if (name === "CSSFontFaceRule" && cssValueLoadsRemote(rule.cssText)) {
        list.deleteRule(i);
        continue;
      }
    }
    if (rule.cssRules) scrubRules(rule);
  }
}

/** A constructed sheet holding the user's CSS, sanitised twice; null when the browser cannot
    construct sheets (the caller then falls back to a style element's text). */
function makeUserSheet(text) {
  const css = sanitizeCss(text);
  if (typeof CSSStyleSheet === "undefined" || !("replaceSync" in CSSStyleSheet.prototype)) return null;
  try {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    scrubRules(sheet);
    return sheet;
  } catch (_) {
    return null;
  }
}

/** User CSS lives in the module's shadow root, where the module's own tag matches nothing: a rule
    on the tag (as in "jx-kiv { --accent: ... }") is a rule on the shadow host. */
function hostSelectors(css, tag) {
  if (!css || !tag) return css;
  const escaped = tag.replace(/[-]/g, "\\-");
  return String(css).replace(new RegExp(`(^|[{};,\\s])${escaped}(?=[\\s{,.:\\[>+~])`, "g"), "$1:host");
}

/** The value of a token declaration in a CSS text, kept only when it looks like a colour. */
function cssTokenValue(css, token) {
  const re = new RegExp(token.replace(/[-]/g, "\\-") + "\\s*:\\s*([^;}]+)", "i");
  const m = re.exec(String(css || ""));
  if (!m) return null;
  const v = m[1].trim();
  return /^[#a-z0-9(),.%\s-]{1,64}$/i.test(v) && !/url|expression/i.test(v) ? v : null;
}

function readLocal(key) {
  try {
    return window.localStorage.getItem(key) || "";
  } catch (_) {
    return "";
  }
}

function writeLocal(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (_) {
    /* browser mode without storage: nothing to keep */
  }
}

/**
 * The theme system of one module. `opts`: {tag, themes (id -> {name, tokens, swatch}), house,
 * houseColours {panel, accent}, template, bus, onApplied, legacyKeys}. The module owns one instance and
 * exposes `applyTheme` through it. A page with tokens of its own names them in `tokens` (else
 * THEME_TOKENS); `storageKeys` {skin, css} names browser mode's keys (else "<tag>.skin" and
 * "<tag>.user-css"); `cssSwatch: false` leaves out the "CSS" swatch for a page that opens the
 * editor (`openEditor`) and clears the CSS (`clearCss`) from buttons of its own; `editorTitle`
 * heads the editor.
 */
class JxThemes {
  constructor(module, opts) {
    this.module = module;
    this.opts = opts;
    this.bus = opts.bus;
    this.themeId = opts.house;
    this.customCss = "";
    this.userThemes = [];
    this.themesFolder = "";
    this.swatches = new Map();
    this.userStyle = document.createElement("style");
    this.userSheet = null;
    this.tokens = opts.tokens || THEME_TOKENS;
    const keys = opts.storageKeys || {};
    this.storageKeys = { skin: keys.skin || `${opts.tag}.skin`, css: keys.css || `${opts.tag}.user-css` };
    module.shadowRoot.append(this.userStyle);
  }

  setUserCss(source) {
    const root = this.module.shadowRoot;
    const text = hostSelectors(source, this.opts.tag);
    const base = (root.adoptedStyleSheets || []).filter((s) => s !== this.userSheet);
    this.userSheet = null;
    this.userStyle.textContent = "";
    if (!text) {
      if (root.adoptedStyleSheets) root.adoptedStyleSheets = base;
      return;
    }
    const sheet = makeUserSheet(text);
    if (sheet && root.adoptedStyleSheets) {
      this.userSheet = sheet;
      root.adoptedStyleSheets = [...base, sheet];
    } else {
      this.userStyle.textContent = sanitizeCss(text);
    }
  }

  applyTheme(id, persist = true) {
    const el = this.module;
    for (const token of this.tokens) el.style.removeProperty(token);
    const themeId = String(id == null ? "" : id);
    if (themeId === "custom") {
      this.setUserCss(this.customCss || this.opts.template);
    } else if (themeId.startsWith("user:")) {
      const name = themeId.slice(5);
      const file = this.userThemes.find((t) => t.name === name);
      this.setUserCss(file ? file.css : "");
    } else {
      this.setUserCss("");
      const theme = this.opts.themes[themeId] || this.opts.themes[this.opts.house];
      for (const [token, value] of Object.entries(theme.tokens || {})) {
        if (this.tokens.includes(token)) el.style.setProperty(token, String(value));
      }
    }
    this.themeId = themeId;
    if (this.module.inner) applyLegibleColours(this.module.inner);
    for (const [id2, swatch] of this.swatches) swatch.classList.toggle("on", id2 === themeId);
    if (this.opts.onApplied) this.opts.onApplied();
    if (!persist) return;
    if (this.bus) callNativeQuietly(this.bus, "saveUiSettings", themeId, this.customCss || "");
    else {
      writeLocal(this.storageKeys.skin, themeId);
      writeLocal(this.storageKeys.css, this.customCss || "");
    }
  }

  makeSwatch(id, name, panel, accent, text) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "swatch";
    b.title = name;
    b.setAttribute("aria-label", `Faceplate: ${name}`);
    b.style.background = panel || this.opts.houseColours.panel;
    if (text) {
      const label = document.createElement("span");
      label.className = "swatch-text";
      // The label sits on the swatch's own colour, not the theme's panel.
      const back = cssColourRgb(b.style.background) || [23, 24, 27];
      label.style.color = rgbLuminance(back) > 0.18 ? "#111111" : "#f4f2ee";
      label.textContent = text;
      b.append(label);
    } else {
      const dot = document.createElement("span");
      dot.className = "swatch-dot";
      dot.style.background = accent || this.opts.houseColours.accent;
      b.append(dot);
    }
    this.swatches.set(id, b);
    return b;
  }

  /** Built-in swatches, then the custom-CSS swatch and its overlay; with `opts.editor` ({area,
      apply, folder}: a text box, its button and a line for the themes folder on the panel itself)
      those take the swatch's and the overlay's place. */
  buildSwatches(container, overlayParent) {
    this.swatchBox = container;
    for (const [id, theme] of Object.entries(this.opts.themes)) {
      const b = this.makeSwatch(id, theme.name, theme.swatch && theme.swatch.panel, theme.swatch && theme.swatch.accent);
      b.addEventListener("click", () => this.applyTheme(id));
      container.append(b);
    }
    if (this.opts.editor) {
      const { area, apply } = this.opts.editor;
      area.value = this.opts.template;
      apply.addEventListener("click", () => {
        this.customCss = area.value;
        this.applyTheme("custom");
      });
      return;
    }
    if (this.opts.cssSwatch !== false) {
      const css = this.makeSwatch("custom", "Custom CSS", null, null, "CSS");
      css.addEventListener("click", () => this.openEditor());
      container.append(css);
    }
    this.overlayParent = overlayParent;
    this.buildEditor();
  }

  addUserSwatches(themes) {
    this.userThemes = [];
    for (const t of Array.isArray(themes) ? themes : []) {
      if (!t || typeof t.name !== "string" || typeof t.css !== "string") continue;
      this.userThemes.push({ name: t.name, css: t.css });
      const id = `user:${t.name}`;
      const b = this.makeSwatch(id, `${t.name} (themes folder)`, cssTokenValue(t.css, "--panel"), cssTokenValue(t.css, "--accent"));
      b.addEventListener("click", () => this.applyTheme(id));
      this.swatchBox.append(b);
    }
  }

  buildEditor() {
    const overlay = document.createElement("div");
    overlay.className = "css-overlay";
    overlay.hidden = true;
    const box = document.createElement("div");
    box.className = "css-box";
    const title = document.createElement("div");
    title.className = "css-title";
    title.textContent = this.opts.editorTitle || "Custom Faceplate CSS";
    const hint = document.createElement("div");
    hint.className = "css-hint";
    const area = document.createElement("textarea");
    area.spellcheck = false;
    area.className = "css-text";
    const row = document.createElement("div");
    row.className = "css-actions";
    const close = makeButton("Close", "css-close");
    const apply = makeButton("Apply", "css-apply");
    row.append(close, apply);
    box.append(title, hint, area, row);
    overlay.append(box);
    overlay.addEventListener("click", (e) => {
      if (e.target === overlay) this.closeEditor();
    });
    close.addEventListener("click", () => this.closeEditor());
    apply.addEventListener("click", () => {
      this.customCss = area.value;
      this.applyTheme("custom");
    });
    this.overlayParent.append(overlay);
    this.editor = { overlay, area, hint };
  }

  openEditor() {
    this.editor.area.value = this.customCss || this.opts.template;
    this.editor.overlay.hidden = false;
  }

  closeEditor() {
    this.editor.overlay.hidden = true;
  }

  /** Empties the custom CSS and keeps that; a page showing it returns to its house palette. */
  clearCss() {
    this.customCss = "";
    if (this.opts.editor) this.opts.editor.area.value = this.opts.template;
    this.applyTheme(this.themeId === "custom" ? this.opts.house : this.themeId);
  }

  setHint(folder) {
    this.themesFolder = folder;
    if (this.opts.editor) {
      this.opts.editor.folder.textContent = folder;
      this.opts.editor.folder.title = folder;
      return;
    }
    this.editor.hint.textContent =
      "The tokens below drive every color on the module — edit and apply. " +
      `Drop .css files into ${folder} and they appear as swatches when the window reopens.`;
  }

  /** Start-up: the saved theme comes back without being saved again. In browser mode a page
      with `legacyKeys` {skin, css} falls back to the keys an earlier page wrote (never written). */
  async start(onBuild) {
    if (!this.bus) {
      const legacy = this.opts.legacyKeys || {};
      const read = (key, old) => readLocal(key) || (old ? readLocal(old) : "");
      this.customCss = read(this.storageKeys.css, legacy.css);
      if (this.opts.editor && this.customCss) this.opts.editor.area.value = this.customCss;
      this.applyTheme(read(this.storageKeys.skin, legacy.skin) || this.opts.house, false);
      return;
    }
    let state;
    try {
      state = await this.bus.callNative("getUiState");
    } catch (_) {
      state = null;
    }
    if (!state || typeof state !== "object") {
      this.applyTheme(this.opts.house, false);
      return;
    }
    this.addUserSwatches(state.themes);
    if (typeof state.customCss === "string") this.customCss = state.customCss;
    if (this.opts.editor && this.customCss) this.opts.editor.area.value = this.customCss;
    if (typeof state.themesFolder === "string" && state.themesFolder) this.setHint(state.themesFolder);
    if (typeof state.build === "string" && onBuild) onBuild(state.build);
    this.applyTheme(typeof state.theme === "string" && state.theme ? state.theme : this.opts.house, false);
  }
}
