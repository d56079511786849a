/* The faceplate's common look: two faces that flip, the rail, buttons and segments, display
   wells, bars, knobs, strips, the rear panel, swatches and the custom-CSS overlay. A page's own
   style adds its tokens (:host) and its own parts. */

/** A level bar's track, its fill and its peak marker. */
const JX_BAR_CSS = `.bar { position: relative; height: 7px; background: var(--meter-track); border: 1px solid var(--track-edge); border-radius: 2px; overflow: hidden; }
.bar .fill { position: absolute; left: 0; top: 0; bottom: 0; width: 0; background: linear-gradient(90deg, var(--meter-fill), var(--meter-fill-hi)); }
.bar .peak { position: absolute; top: 0; bottom: 0; width: 2px; margin-left: -2px; left: 0; background: var(--pointer); opacity: 0.8; }`;

/** The preset menu, at most `maxWidth` pixels wide. Drawn by the page, not the toolkit:
    WebKitGTK paints a native (light) menu button otherwise. */
function jxPresetMenuStyle(maxWidth) {
  return `select.presets { -webkit-appearance: none; appearance: none; border: 1px solid var(--line); border-radius: 3px;
  font-size: 10px; padding: 2px 16px 2px 5px; max-width: ${maxWidth}px; color: var(--text); background-color: var(--well);
  background-image: linear-gradient(45deg, transparent 50%, var(--ink-dim) 50%),
    linear-gradient(135deg, var(--ink-dim) 50%, transparent 50%);
  background-position: calc(100% - 10px) 55%, calc(100% - 6px) 55%; background-size: 4px 4px; background-repeat: no-repeat; }
select.presets option { background: var(--well); color: var(--text); }`;
}

/** The two faces and the turn between them, inside a `.module` the page sizes. */
const JX_FLIP_CSS = `.flipper { position: absolute; inset: 0; transform-style: preserve-3d; transition: transform 0.65s ease-in-out; }
.module.flipped .flipper { transform: rotateY(180deg); }
/* The face turned away is hidden outright, not only by backface-visibility: a web view that
   flattens 3D transforms (WebKitGTK without compositing) ignores that and would paint the rear
   panel mirrored over the front. The swap happens half-way through the turn, edge-on. */
.module:not(.flipped) .rear, .module.flipped .front { visibility: hidden; }
.face { transition: visibility 0s linear 0.325s; }
@media (prefers-reduced-motion: reduce) { .flipper, .face { transition: none; } }
.face {
  position: absolute; inset: 0; backface-visibility: hidden; -webkit-backface-visibility: hidden;
  background: linear-gradient(180deg, var(--panel-hi), var(--panel) 60px);
  border: 1px solid var(--line); border-radius: 6px; padding: 8px 10px;
  display: flex; flex-direction: column; gap: 6px;
  box-shadow: 0 0 0 3px var(--chassis), 0 12px 40px rgba(0,0,0,0.55);
}
.rear { transform: rotateY(180deg); }`;

const JX_FACEPLATE_CSS = `* { box-sizing: border-box; }
button, select, textarea { font: inherit; color: inherit; }
.module { width: 712px; height: 606px; position: relative; perspective: 2000px; color: var(--text); }
${JX_FLIP_CSS}
.label, .knob-label, .cap, .well-title, .foot {
  font-size: 9px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--text-dim);
}
.num, .knob-readout, .readout { font-family: var(--mono); font-variant-numeric: tabular-nums; }

.rail { display: flex; align-items: center; gap: 5px; height: 38px; }
.brand { flex: 1 0 auto; }
.wordmark { font-size: 19px; font-weight: 700; letter-spacing: 0.06em; line-height: 1; color: var(--ink); }
.wordmark span { color: var(--accent-hi); }
.family { font-size: 9px; letter-spacing: 0.08em; text-transform: uppercase; color: var(--text-dim); margin-top: 3px; white-space: nowrap; }
.stripe { height: 3px; background: linear-gradient(90deg, var(--accent), var(--accent-hi)); border-radius: 2px; }

button { background: var(--panel-hi); border: 1px solid var(--line); border-radius: 3px; padding: 2px 7px;
  font-size: 10px; cursor: pointer; color: var(--text-dim); }
${JX_SEGMENT_CSS}
${jxPresetMenuStyle(200)}
.power { width: 22px; height: 22px; border-radius: 50%; padding: 0; background: radial-gradient(circle at 40% 35%, #3a2a22, #1a1210); }
.power.on { background: radial-gradient(circle at 40% 35%, #ffb36b, #d4561e 60%, #7a2a0c); border-color: #ff9a4a;
  box-shadow: 0 0 8px rgba(255, 140, 60, 0.6); }


.main { flex: 1; display: grid; grid-template-columns: 296px 1fr; gap: 10px; min-height: 0; }
.displays { display: flex; flex-direction: column; gap: 5px; width: 296px; }
.well { background: var(--well); border: 1px solid var(--line-soft); border-radius: 4px; padding: 3px 0 4px; }
.well-title { display: flex; justify-content: space-between; padding: 0 6px 2px; font-size: 9px; }
canvas { display: block; }
canvas.needle { width: 100%; height: 78px; }
canvas.curve { width: 100%; height: 216px; }
canvas.history { width: 100%; height: 46px; }
.meter-row { display: grid; grid-template-columns: 92px 1fr; gap: 6px; padding: 0 6px; }
.gr-big { display: flex; flex-direction: column; }
.gr-value { font-family: var(--mono); font-size: 24px; line-height: 1; color: var(--text); }
.gr-unit { font-size: 9px; letter-spacing: 0.12em; color: var(--text-dim); }
.gr-pk, .gr-aim { font-family: var(--mono); font-size: 9px; color: var(--well-dim); }
.gr-aim { color: var(--accent-text); transition: none; }
.bars { display: flex; flex-direction: column; gap: 4px; justify-content: center; }
.bar-row { display: grid; grid-template-columns: 26px 1fr; align-items: center; gap: 4px; font-size: 9px;
  letter-spacing: 0.1em; color: var(--text-dim); }
${JX_BAR_CSS}
.ag-line { font-size: 9px; letter-spacing: 0.1em; color: var(--text-dim); }
.ag-value { font-family: var(--mono); color: var(--text); letter-spacing: 0; }
.activity { padding: 2px 6px; display: flex; flex-direction: column; gap: 3px; }
.activity .bar { height: 6px; }
.snap { font-family: var(--mono); color: var(--accent-text); letter-spacing: 0; text-transform: none; }

.controls { display: flex; flex-direction: column; gap: 6px; min-width: 0; justify-content: space-between; }
.zone { border: 1px solid var(--line-soft); border-radius: 4px; padding: 4px 6px; background: rgba(0,0,0,0.08); }
.knob-row { display: flex; justify-content: space-around; align-items: flex-end; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 1px; min-width: 58px; }
${JX_KNOB_CSS}
.micro { position: absolute; left: 50%; bottom: 0; transform: translateX(-50%); font-size: 7px; padding: 0 3px;
  line-height: 10px; letter-spacing: 0.06em; text-transform: uppercase; }
.strip { display: flex; align-items: center; gap: 8px; flex-wrap: wrap; }
.strip .label { margin-right: 2px; }
.grid2 { display: grid; grid-template-columns: 1fr 1fr; gap: 6px; }
.grid2 > div { display: flex; align-items: center; gap: 6px; }
.foot { display: flex; justify-content: space-between; font-size: 9px; color: var(--text-faint); }

.rear-head { display: flex; align-items: center; gap: 10px; }
.rear-head .titles { flex: 1; }
.rear-title { font-size: 16px; font-weight: 700; letter-spacing: 0.08em; }
.rear-line { font-size: 9px; color: var(--text-dim); letter-spacing: 0.08em; }
.build { font-family: var(--mono); font-size: 9px; color: var(--text-faint); }
.rear-main { flex: 1; display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
.rear-col { display: flex; flex-direction: column; gap: 10px; }
.section { text-align: center; font-size: 9px; letter-spacing: 0.14em; color: var(--text-dim); text-transform: uppercase; }
.stepper { display: inline-flex; align-items: center; gap: 6px; }
.stepper-value { font-family: var(--mono); font-size: 11px; min-width: 120px; text-align: center; }
.swatches { display: flex; flex-wrap: wrap; gap: 6px; }
${JX_SWATCH_CSS}
.plate { border: 1px solid var(--line); border-radius: 3px; padding: 6px 8px; background: var(--well);
  display: grid; grid-template-columns: auto 1fr; gap: 3px 10px; font-size: 9px; letter-spacing: 0.08em; }
.plate .k { color: var(--text-dim); }
.plate .v { font-family: var(--mono); color: var(--text); }
.stamp { font-size: 9px; line-height: 1.45; color: var(--text-dim); border: 1px dashed var(--line); padding: 6px 8px; border-radius: 3px; }
${jxCssOverlayStyle(560)}`;

/* Markup pieces the faceplates' templates share. */

/** The rail's brand: "JX <word>", with the family line under it when there is one. */
function jxBrandMarkup(word, family) {
  const line = family ? `\n <div class="family">${family}</div>` : "";
  return `<div class="brand">
 <div class="wordmark">JX <span>${word}</span></div>${line}
</div>`;
}

/** The big gain-reduction figure: the value, its unit, the PK hold and a preset's aim. */
const JX_GR_FIGURE_MARKUP = `<div class="gr-big">
 <div class="gr-value">0.0</div>
 <div class="gr-unit">GR dB</div>
 <div class="gr-pk">PK —</div>
 <div class="gr-aim"></div>
</div>`;

/** A level bar (`which` is "in" or "out") after its label: fill and falling peak. */
function jxLevelBarMarkup(label, which) {
  return `<div class="bar-row">${label}<div class="bar bar-${which}"><div class="fill"></div><div class="peak"></div></div></div>`;
}

/** The input and output level bars over the autogain line. */
function jxLevelBarsMarkup(inLabel = "IN", outLabel = "OUT") {
  return `<div class="bars">
 ${jxLevelBarMarkup(inLabel, "in")}
 ${jxLevelBarMarkup(outLabel, "out")}
 <div class="ag-line">AUTOGAIN <span class="ag-value">+0.0 dB</span></div>
</div>`;
}

/** The rear panel's head: its title and line, the build, and the turn back to the front. */
const JX_REAR_HEAD_MARKUP = `<div class="rear-head">
 <div class="titles">
  <div class="rear-title">Rear Panel</div>
  <div class="rear-line">Service Trims · No User-Serviceable Parts — Except These</div>
  <div class="build"></div>
 </div>
 <button type="button" class="to-front">Front ⇄</button>
</div>`;
