/* The channel strip's page: one face of four columns (PRE, EQ, COMP, OUT) built from the page's
   markup, every control bound to its parameter through the editor's relays (or, opened as a file,
   through the simulator made from the plug-in's description), the meters and the measured curves
   the editor pushes, and the exact-fill fit that tells the editor the face's size. */

/** One versatile-EQ band row: dot (on), FREQ, GAIN, Q, shape, DYN and THR. Constant markup. */
function stripBandMarkup(n) {
  const p = `vzb${n}`;
  return `<div class="band" data-band="${n}" style="--band: var(--band${n})">
  <button class="band-dot" data-toggle="${p}on" aria-label="Band ${n} on" title="Band ${n} on."></button>
  <div data-knob="${p}freq" data-label="FREQ" data-size="32" data-fmt="hz" title="Band ${n} frequency."></div>
  <div data-knob="${p}gain" data-label="GAIN" data-size="32" data-fmt="db" title="Band ${n} gain."></div>
  <div data-knob="${p}q" data-label="Q" data-size="32" data-fmt="two" data-dim="q" title="Band ${n} Q."></div>
  <div class="stack"><select data-select="${p}shape" aria-label="Band ${n} shape" title="Band ${n} shape."></select><button data-toggle="${p}dyn" title="Band ${n} dynamic: the gain follows the level above THR.">DYN</button></div>
  <div data-knob="${p}thresh" data-label="THR" data-size="26" data-fmt="idb" title="Band ${n} dynamic threshold."></div>
</div>`;
}

/** What the versatile EQ's models leave out, dimmed: the Q knobs (all bands in the stepped
    models, the outer bands in Console E), the pass filters the model lacks, band 3 of the 73 and
    DRIVE of the clean model. */
const STRIP_VZ_DIMMED = {
  q: (model, band) => model === 3 || model === 4 || (model === 1 && (band === 1 || band === 4)),
  highPass: (model) => model === 3,
  lowPass: (model) => model === 3 || model === 4,
  band: (model, band) => model === 4 && band === 3,
  drive: (model) => model === 0,
};

const STRIP_COMP_HUES = ["opto", "mu", "fet", "vca"];

class StripFace {
  constructor(face, bus) {
    this.face = face;
    this.bus = bus;
    // What the shared knobs ask of their host.
    this.inner = face;
    this.viewScale = 1;
    this.dpr = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
    this.colours = readCanvasColours(this);
    this.hues = this.readHues();

    this.knobs = {};
    this.toggles = {};
    this.choices = {};
    this.selects = {};
    this.measuredEq = null;
    this.measuredTransfer = null;
    this.gr = 0;
    this.history = new StripGrHistory();
    this.needles = { in: new JxVuNeedle(), out: new JxVuNeedle() };
    this.clip = { max: null, avg: null };
    this.refreshQueued = false;
    this.fit = null;
  }

  $(selector) {
    return this.face.querySelector(selector);
  }

  $$(selector) {
    return [...this.face.querySelectorAll(selector)];
  }

  readHues() {
    const cs = getComputedStyle(this.face);
    const hue = (name) => cs.getPropertyValue(`--${name}`).trim();
    return Object.fromEntries(
      ["vz", "kiv", "band1", "band2", "band3", "band4", "opto", "mu", "fet", "vca", "line", "ink", "accent-hi"].map((n) => [n, hue(n)])
    );
  }

  // ---- building ----

  build() {
    this.$(".bands").innerHTML = [1, 2, 3, 4].map(stripBandMarkup).join("");
    for (const slot of this.$$("[data-knob]")) this.buildKnob(slot);
    for (const button of this.$$("button[data-toggle]")) this.buildToggle(button);
    for (const slot of this.$$("[data-seg]")) this.buildChoice(slot);
    for (const select of this.$$("select[data-select]")) this.selects[select.dataset.select] = new StripSelect(select.dataset.select, select);
    this.buildPresetMenu();
    this.buildRear();
    this.buildKivPages();
  }

  buildKnob(slot) {
    const param = slot.dataset.knob;
    const fmt = slot.dataset.fmt === "landing" ? (v) => stripSigned(this.preLanding(v), 0) : STRIP_FORMATS[slot.dataset.fmt];
    // A knob with `data-home` returns to that travel position on double-click, else to its default.
    const home = slot.dataset.home === undefined ? undefined : Number(slot.dataset.home);
    const knob = new StripKnob({ param, label: slot.dataset.label, size: Number(slot.dataset.size), fmt, home, help: slot.title }, this);
    slot.removeAttribute("title");
    slot.append(knob.el);
    (this.knobs[param] = this.knobs[param] || []).push(knob);
  }

  buildToggle(button) {
    const param = button.dataset.toggle;
    button.type = "button";
    if (!this.toggles[param]) {
      this.toggles[param] = new JxToggle(param, jxDefaultOn(param), this);
      this.toggles[param].onChange(() => this.requestRefresh());
    }
    this.toggles[param].addView(button);
  }

  buildChoice(slot) {
    const param = slot.dataset.seg;
    const choice = new JxChoice(param, slot.dataset.labels.split("|"), jxDefault(param), this);
    choice.el.className = slot.hasAttribute("data-tabs") ? "tabs" : "seg";
    choice.el.dataset.param = param;
    for (const b of choice.segment.buttons) b.title = slot.title;
    slot.replaceWith(choice.el);
    for (const name of ["data-rms-only", "data-console-only"]) if (slot.hasAttribute(name)) choice.el.setAttribute(name, "");
    choice.onChange(() => this.requestRefresh());
    this.choices[param] = choice;
  }

  buildPresetMenu() {
    const select = this.$("select.presets");
    const heading = document.createElement("option");
    heading.value = "-1";
    heading.textContent = "PRESET…";
    select.append(heading);
    select.addEventListener("change", () => {
      const index = Number(select.value);
      select.value = "-1";
      if (index >= 0) callNativeQuietly(this.bus, "applyPreset", index);
    });
  }

  fillPresetMenu(names) {
    if (!Array.isArray(names)) return;
    const select = this.$("select.presets");
    names.forEach((name, i) => {
      const o = document.createElement("option");
      o.value = String(i);
      o.textContent = String(name);
      select.append(o);
    });
    select.value = "-1";
  }

  buildRear() {
    const button = this.$(".rear-btn");
    button.type = "button";
    const show = (open) => {
      this.$(".rear").hidden = !open;
      button.classList.toggle("on", open);
      button.setAttribute("aria-pressed", String(open));
      this.refit();
    };
    button.addEventListener("click", () => show(this.$(".rear").hidden));
    // The look tests turn the face to its rear the way a user does.
    this.face.showFace = show;
  }

  buildKivPages() {
    const tabs = this.$$("[data-kiv-page]");
    const show = (page) => {
      tabs.forEach((b, i) => {
        b.classList.toggle("on", i === page);
        b.setAttribute("aria-pressed", String(i === page));
      });
      for (const rows of this.$$("[data-kiv-rows]")) rows.hidden = Number(rows.dataset.kivRows) !== page;
      this.refit();
    };
    tabs.forEach((b, i) => b.addEventListener("click", () => show(i)));
    show(0);
  }

  bind() {
    for (const list of Object.values(this.knobs)) for (const knob of list) knob.bind(this.bus);
    for (const t of Object.values(this.toggles)) t.bind(this.bus);
    for (const c of Object.values(this.choices)) c.bind(this.bus);
    for (const s of Object.values(this.selects)) {
      s.bind(this.bus);
      s.onChange(() => this.requestRefresh());
    }
  }

  // ---- the editor ----

  connect() {
    this.bus.on("meters", (m) => this.onMeters(m));
    this.bus.on("curves", (c) => this.onCurves(c));
    callNativeQuietly(this.bus, "getPresetNames").then((names) => this.fillPresetMenu(names));
    return callNativeQuietly(this.bus, "getUiState").then((state) => {
      if (state && typeof state.build === "string") this.$('[data-read="build"]').textContent = state.build.toUpperCase();
    });
  }

  onMeters(m) {
    if (!m || typeof m !== "object" || Array.isArray(m)) return;
    const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : null);
    for (const id of ["in", "out"]) {
      const db = num(m[id]);
      if (db === null) continue;
      const shown = this.needles[id].step(db);
      this.setBar(id, jxLevelFraction(shown));
      this.setRead(id, jxLevelText(shown));
    }
    const rail = num(m.rail);
    if (rail !== null) {
      this.setBar("rail", clampValue(rail, 0, 1));
      this.setRead("rail", rail.toFixed(2));
    }
    const comp = m.comp && typeof m.comp === "object" ? m.comp : {};
    const gr = num(m.gr) ?? num(comp.gr) ?? 0;
    this.gr = Math.max(0, gr);
    this.setRead("gr", this.gr < 0.05 ? "0.0" : this.gr.toFixed(1));
    this.history.push(this.gr);
    const ag = num(m.ag);
    if (ag !== null) this.setRead("ag", stripSigned(ag, 1));
    this.clip = { max: num(m.clipmax), avg: num(m.clipavg) };
    this.showClip();
    if (m.pre && typeof m.pre === "object" && !Array.isArray(m.pre)) {
      for (const id of ["stress", "flux"]) {
        const v = num(m.pre[id]);
        if (v !== null) this.setBar(id, clampValue(v, 0, 1));
      }
    }
    this.drawTransfer();
    this.drawHistory();
  }

  onCurves(c) {
    if (!c || typeof c !== "object" || Array.isArray(c)) return;
    const eq = stripMeasuredResponse(c.eqf, c.eqdb);
    if (eq) this.measuredEq = eq;
    const transfer = jxMeasuredTransfer(c.cin, c.cout);
    if (transfer) this.measuredTransfer = transfer;
    this.requestRefresh();
  }

  setBar(id, fraction) {
    for (const fill of this.$$(`[data-meter="${id}"]`)) fill.style.width = `${(fraction * 100).toFixed(2)}%`;
  }

  setRead(id, text) {
    for (const el of this.$$(`[data-read="${id}"]`)) el.textContent = text;
  }

  /** The clip guard's peak and average reduction while it is in. */
  showClip() {
    const { max, avg } = this.clip;
    const shown = this.on("clipin") && max !== null && avg !== null;
    this.setRead("clip", shown ? `PK ${jxFixedText(max, 1)} · AVG ${jxFixedText(avg, 1)}` : "PK — · AVG —");
  }

  // ---- parameter values as the controls hold them ----

  num(id) {
    return this.knobs[id][0].value;
  }

  index(id) {
    return (this.choices[id] || this.selects[id]).index;
  }

  on(id) {
    return this.toggles[id].value;
  }

  vzModel() {
    return clampValue(Math.round(this.index("vzmodel")), 0, 4);
  }

  /** The stepped model's table for a versatile-EQ knob, or null. */
  snapTable(param) {
    if (!param.startsWith("vz") || !this.choices.vzmodel) return null;
    const tables = VZ_STEPS[this.vzModel()];
    return (tables && tables[param.slice(2)]) || null;
  }

  preLanding(gain) {
    if (!this.choices.premodel || !this.choices.presource) return gain;
    return stripPreLanding(this.index("premodel"), gain, this.index("presource") === 0);
  }

  // ---- redraws, coalesced to one an animation frame ----

  onKnobValue() {
    this.requestRefresh();
  }

  requestRefresh() {
    if (this.refreshQueued) return;
    this.refreshQueued = true;
    requestAnimationFrame(() => {
      this.refreshQueued = false;
      this.refresh();
    });
  }

  refresh() {
    const changedView = this.showViews();
    this.dimVz();
    for (const list of Object.values(this.knobs)) {
      for (const knob of list) {
        knob.format();
        // A knob that just came into view was not drawn while hidden.
        if (changedView) knob.draw();
      }
    }
    this.showClip();
    this.drawEq();
    this.drawTransfer();
    this.drawHistory();
    if (changedView) this.refit();
  }

  /** Shows the views the EQ engine, compressor engine and the FET and VCA laws choose; true when
      anything appeared or went. */
  showViews() {
    let changed = false;
    const hide = (el, hidden) => {
      if (el.hidden !== hidden) {
        el.hidden = hidden;
        changed = true;
      }
    };
    for (const view of this.$$("[data-view]")) hide(view, this.index(view.dataset.view) !== Number(view.dataset.when));
    const law = this.index("fetmodel");
    for (const el of this.$$("[data-hide-law]")) hide(el, law === Number(el.dataset.hideLaw));
    for (const el of this.$$("[data-only-law]")) hide(el, law !== Number(el.dataset.onlyLaw));
    const rms = this.index("vcamodel") === 1;
    for (const el of this.$$("[data-rms-only]")) hide(el, !rms);
    for (const el of this.$$("[data-console-only]")) hide(el, rms);

    const model = this.index("compmodel");
    this.$(".col-comp").dataset.model = String(model);
    this.$(".col-eq").classList.toggle("kiv", this.index("eqmodel") === 1);
    const pos = this.index("eqpos");
    for (const lamp of this.$$("[data-lamp]")) lamp.classList.toggle("lit", Number(lamp.dataset.lamp) === pos);
    return changed;
  }

  dimVz() {
    const model = this.vzModel();
    for (let n = 1; n <= 4; n++) {
      setAvailable(this.$(`[data-band="${n}"]`), !STRIP_VZ_DIMMED.band(model, n));
      setAvailable(this.knobs[`vzb${n}q`][0].el, !STRIP_VZ_DIMMED.q(model, n));
    }
    const hp = STRIP_VZ_DIMMED.highPass(model);
    setAvailable(this.knobs.vzhpfreq[0].el, !hp);
    this.toggles.vzhpon.views.forEach((v) => setAvailable(v.button, !hp));
    const lp = STRIP_VZ_DIMMED.lowPass(model);
    setAvailable(this.knobs.vzlpfreq[0].el, !lp);
    this.toggles.vzlpon.views.forEach((v) => setAvailable(v.button, !lp));
    setAvailable(this.knobs.vzdrive[0].el, !STRIP_VZ_DIMMED.drive(model));
  }

  // ---- displays ----

  canvas(selector) {
    const canvas = this.$(selector);
    return canvas && !canvas.closest("[hidden]") ? canvasContext(canvas, this) : null;
  }

  vzBands() {
    return [1, 2, 3, 4].map((n) => ({
      n,
      on: this.on(`vzb${n}on`),
      shape: this.index(`vzb${n}shape`),
      freq: this.num(`vzb${n}freq`),
      gain: this.num(`vzb${n}gain`),
      q: this.num(`vzb${n}q`),
    }));
  }

  drawEq() {
    const c = this.canvas("canvas.eq-graph");
    if (!c) return;
    const kiv = this.index("eqmodel") === 1;
    const tilt = this.num("tilt");
    let dots;
    let sketch;
    if (kiv) {
      const k = {
        lowBoost: this.num("kiveqplowboost"), lowAtten: this.num("kiveqplowatten"), lowIndex: this.index("kiveqplowfreq"),
        hiBoost: this.num("kiveqphiboost"), bandwidth: this.num("kiveqpbandwidth"), hiIndex: this.index("kiveqphifreq"),
        hiAtten: this.num("kiveqphiatten"),
      };
      const f = stripKivFrequencies(k.lowIndex, k.hiIndex);
      dots = [{ f: f.low, colour: this.hues.kiv }, { f: f.high, colour: this.hues.kiv }];
      sketch = stripKivSketch(k, tilt);
    } else {
      const bands = this.vzBands();
      dots = bands.filter((b) => b.on && b.shape !== 0).map((b) => ({ f: b.freq, colour: this.hues[`band${b.n}`] }));
      sketch = stripVzSketch(bands, tilt);
    }
    stripDrawEqGraph(c.ctx, c.w, c.h, {
      level: this.measuredEq ? stripMeasuredLevel(this.measuredEq) : sketch,
      stroke: kiv ? this.hues.kiv : this.hues.vz,
      centre: this.hues.line,
      dots,
    });
  }

  transferSketch() {
    return stripTransferSketch({
      model: this.index("compmodel"),
      peakReduction: this.num("optopeakreduction"),
      bias: this.num("mubias"),
      fetThreshold: this.num("fetthresh"),
      vcaThreshold: this.num("vcathresh"),
      vcaRatio: this.num("vcaratio"),
    });
  }

  drawTransfer() {
    const c = this.canvas("canvas.transfer");
    if (!c) return;
    const measured = this.measuredTransfer;
    const sketch = measured ? null : this.transferSketch();
    jxDrawTransferThumb(c.ctx, c.w, c.h, {
      diagonal: this.hues.line,
      curve: measured ? jxMeasuredCurve(measured) : sketch.curve,
      stroke: this.hues[STRIP_COMP_HUES[this.index("compmodel")]] || this.hues["accent-hi"],
      dot: stripTransferDot(measured, sketch, this.gr),
      dotColour: this.hues.ink,
    });
  }

  drawHistory() {
    const c = this.canvas("canvas.gr-history");
    if (c) this.history.draw(c.ctx, c.w, c.h, this.hues["accent-hi"]);
  }

  // ---- fit ----

  refit() {
    if (this.fit) this.fit.request();
  }

  /** A new scale: canvases take the new pixel size and everything redraws. */
  rescale(scale) {
    this.viewScale = scale;
    for (const canvas of this.$$("canvas")) sizeCanvas(canvas, this);
    for (const list of Object.values(this.knobs)) for (const knob of list) knob.draw();
    this.refresh();
  }
}

/** Builds the page on the editor's relays, or on the simulator when opened as a file. */
async function startStripPage() {
  const host = await makeJuceBus();
  const bus = host || jxSimulatorBus(window.jxPluginDescription);
  if (host) installRaise(host);
  const face = document.querySelector("[data-jx-page]");
  const page = new StripFace(face, bus);
  page.build();
  page.bind();
  face.setAttribute("data-bound", "");
  page.fit = installFaceFit({ box: document.querySelector(".fitbox"), face, bus, onScale: (s) => page.rescale(s) });
  page.setBar("rail", 1);
  page.refresh();
  await page.connect();
  if (document.fonts && document.fonts.ready) await document.fonts.ready;
  face.setAttribute("data-ready", "");
  return page;
}
