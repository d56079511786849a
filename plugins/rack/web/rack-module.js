/* The rack front: <jx-rack>. Frame selector, shared supply rail, chassis controls and the eight
   rack positions. */

const RACK_TAG = "jx-rack";
const RACK_RAIL_EMPTY = 0.8;
const RACK_LED = { live: "#7fae6b", tape: "#c9a05f", idle: "#6b7686" };

/* The rack's knob face: a flat cap and no end ticks. */
const RACK_KNOB_LOOK = {
  bigAbove: 50, inset: 4, ring: [3, 4], cap: 6, pointer: 2, pointerFrom: [0.23, 0.524], pointerTo: [0.923, 0.952],
  ticks: false,
};

function rackCrosstalkDb(v) {
  return v <= 2 / 3 ? -70 + 25 * (v / (2 / 3)) : -45 + 20 * ((v - 2 / 3) / (1 / 3));
}
const RACK_FORMATS = {
  crosstalk: (v) => (v <= 0 ? "BYPASS" : `${Math.round(rackCrosstalkDb(v))} dB`),
  sag: (v) => `\u00d7${v.toFixed(2)}`,
  ripple: (v) => (v <= 0 ? "OFF" : `\u00d7${v.toFixed(2)}`),
  busbar: (v) => (v <= 0 ? "STAR" : `\u00d7${v.toFixed(2)}`),
};

const RACK_KNOBS = [
  { param: "crosstalk", label: "Crosstalk", min: 0, max: 1, def: 0.5, size: 62,
    help: "How much of each neighbour's signal leaks into a unit through the shared chassis, and how deep the shared supply sags under load. At zero the frame is bypassed: no bleed, no hum, no sag.\n\nUnder the hood: sets the aggregate bleed level (-70 dB just above zero, -45 dB at two thirds, -25 dB at full), divided among the mounted units." },
  { param: "sag", label: "PSU Sag", min: 0.5, max: 8, def: 1, size: 46,
    help: "How far the shared supply rail drops when the mounted units draw hard. Busy racks pump together.\n\nUnder the hood: scales the supply's droop per unit of total current; the rail never falls below a quarter." },
  { param: "ripple", label: "PSU Ripple", min: 0, max: 8, def: 1, size: 46,
    help: "Mains hum that rides on the supply rail and grows with the load. OFF removes it.\n\nUnder the hood: a filtered sawtooth at twice the mains frequency, scaled by the total current and each unit's own pickup." },
  { param: "busbar", label: "Bus Bar", min: 0, max: 8, def: 1, size: 46,
    help: "Voltage lost along the power bus from the top of the rack down. Units lower in the rack see a slightly weaker rail. STAR wiring removes it.\n\nUnder the hood: each bus segment drops voltage in proportion to the current of every unit below it." },
].map((k) => ({ ...k, taper: "relay", travel: 180, look: RACK_KNOB_LOOK, fmt: RACK_FORMATS[k.param] }));

const RACK_HELP = {
  frame: "Which of the four chassis frames this rack powers. Units set to the same frame share its supply and hear their neighbours.",
  rail: "The shared supply rail as the units see it right now: 1.000 is a stiff supply; lower values mean the rack is sagging under load.",
  character: "Console: a stiff studio supply with a bright, narrow bleed. Broadcast: a softer supply that sags and hums more, with a darker, wider bleed.",
  mains: "The mains frequency the supply hum is locked to.",
  slots: "The units mounted in this frame, top to bottom. Neighbours in this order bleed into each other, and lower positions sit further down the bus bar. Use the arrows to re-rack a unit. TAPE means the unit is replaying its recorded draw (it is stopped, gone, or out of step with the rack); IDLE means it is loaded but its transport is not running.",
};

const RACK_CSS = `
.module {
  width: 372px; box-sizing: border-box; padding: 14px 14px 10px;
  background: linear-gradient(180deg, #1c1d22, #16171b); color: #d8d4cb;
  font: 12px/1.3 "DejaVu Sans", "Segoe UI", system-ui, sans-serif;
  border: 1px solid #2a2b31; border-radius: 6px;
  --accent: #e0a458; --ink-dim: #8d8a84; --line: #2e2f36; --well: #0f1013;
  --knob-track: #2c2d33; --accent-hi: var(--accent); --cap-a: #2a2b31; --cap-b: #2a2b31; --pointer: #f1ece2;
}
.rail-head { display: flex; justify-content: space-between; align-items: flex-start; gap: 8px; }
.wordmark { font-size: 20px; font-weight: 700; letter-spacing: 0.12em; }
.wordmark span { color: var(--accent); }
.subtitle { color: var(--text-dim); font-size: 9.5px; margin-top: 2px; letter-spacing: 0.03em; }
.frame { text-align: right; }
.frame .cap { color: var(--text-dim); font-size: 10px; text-transform: uppercase; letter-spacing: 0.1em; }
.seg { display: inline-flex; border: 1px solid var(--line); border-radius: 4px; overflow: hidden; margin-top: 3px; }
.seg button {
  background: var(--well); color: var(--text-dim); border: 0; border-left: 1px solid var(--line);
  font: inherit; font-size: 11px; padding: 4px 8px; cursor: pointer; min-width: 24px;
}
.seg button:first-child { border-left: 0; }
.seg button.on { background: var(--accent); color: #1a1309; font-weight: 700; }
.panel { margin-top: 12px; background: #131418; border: 1px solid var(--line); border-radius: 5px; padding: 10px; }
.panel-title { color: var(--text-dim); font-size: 10px; text-transform: uppercase; letter-spacing: 0.12em; }
.supply-row { display: flex; justify-content: space-between; align-items: baseline; }
.rail-value { font: 700 22px/1 "DejaVu Sans Mono", monospace; color: var(--accent); }
.rail-bar { position: relative; height: 8px; margin-top: 8px; background: var(--well); border-radius: 4px; overflow: hidden; }
.rail-fill { position: absolute; inset: 0 auto 0 0; width: 100%; background: linear-gradient(90deg, #8a5a2b, var(--accent)); }
.rail-ticks { position: relative; height: 5px; }
.rail-ticks i { position: absolute; top: 0; width: 1px; height: 5px; background: #4a4b52; }
.controls { display: flex; justify-content: space-between; align-items: flex-end; margin-top: 12px; gap: 8px; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 3px; }
.knob-face { position: relative; cursor: ns-resize; outline: none; border-radius: 50%; touch-action: none; }
.knob-face canvas { display: block; }
.knob-label { color: var(--text-dim); font-size: 10px; text-transform: uppercase; letter-spacing: 0.08em; }
.knob-readout { font: 11px "DejaVu Sans Mono", monospace; color: #e9e4da; min-height: 14px; }
.switch { display: flex; flex-direction: column; align-items: center; gap: 3px; }
.switch .label { color: var(--text-dim); font-size: 10px; text-transform: uppercase; letter-spacing: 0.08em; }
.slots { margin-top: 6px; }
.slot { display: grid; grid-template-columns: 16px 10px 1fr auto auto; align-items: center; gap: 7px;
  padding: 6px 2px; border-top: 1px solid #23242a; }
.slot:first-child { border-top: 0; }
.pos { color: var(--text-dim); font: 11px "DejaVu Sans Mono", monospace; text-align: right; }
.led { width: 8px; height: 8px; border-radius: 50%; background: #2a2b30; }
.who { min-width: 0; }
.name { font-weight: 600; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.track { display: flex; align-items: center; gap: 5px; color: var(--text-dim); font-size: 10.5px; margin-top: 1px; }
.track[hidden], .chip[hidden] { display: none; }
.chip { width: 8px; height: 8px; border-radius: 2px; flex: none; }
.track-name { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.level { height: 3px; margin-top: 4px; background: var(--well); border-radius: 2px; overflow: hidden; }
.level-fill { height: 100%; width: 0; background: #8f8a7e; }
.state { font: 10px "DejaVu Sans Mono", monospace; letter-spacing: 0.08em; min-width: 34px; text-align: right; }
.moves { display: flex; flex-direction: column; gap: 2px; }
.moves button { background: var(--well); color: var(--text-dim); border: 1px solid var(--line); border-radius: 3px;
  font-size: 8px; line-height: 1; padding: 2px 5px; cursor: pointer; }
.moves button:hover { color: #e9e4da; }
.footer { display: flex; flex-wrap: wrap; gap: 2px 10px; margin-top: 10px; color: var(--text-dim); font-size: 9.5px; }
.footer span { white-space: nowrap; }
.footer .build { margin-left: auto; }
`;

function rackMarkup() {
  const knob = (param) => `<div data-knob="${param}"></div>`;
  const sw = (param, label) => `
    <div class="switch" data-param="${param}" title="${RACK_HELP[param]}"><div class="label">${label}</div></div>`;
  const row = (p) => `
    <div class="slot" data-pos="${p}">
      <div class="pos">${p + 1}</div><div class="led"></div>
      <div class="who"><div class="name">\u2014</div>
        <div class="track" hidden><span class="chip" hidden></span><span class="track-name"></span></div>
        <div class="level"><div class="level-fill"></div></div></div>
      <div class="state"></div>
      <div class="moves"><button class="up" title="Move up" aria-label="Move up">\u25b2</button><button class="down" title="Move down" aria-label="Move down">\u25bc</button></div>
    </div>`;
  return `
  <div class="module">
    <div class="rail-head">
      <div><div class="wordmark">JX <span>RACK</span></div>
        <div class="subtitle">Chassis Coordinator \u00b7 Shared PSU \u00b7 Slot Bleed</div></div>
      <div class="frame" title="${RACK_HELP.frame}"><div class="cap">Frame</div></div>
    </div>
    <div class="panel supply" title="${RACK_HELP.rail}">
      <div class="supply-row"><div class="panel-title">Shared Supply Rail</div><div class="rail-value">1.000</div></div>
      <div class="rail-bar"><div class="rail-fill"></div></div>
      <div class="rail-ticks">${[0, 25, 50, 75, 100].map((t) => `<i style="left:calc(${t}% - ${t / 100}px)"></i>`).join("")}</div>
    </div>
    <div class="controls row1">${knob("crosstalk")}${knob("sag")}${sw("character", "Chassis Character")}</div>
    <div class="controls row2">${knob("ripple")}${knob("busbar")}${sw("mains", "Mains")}</div>
    <div class="panel" title="${RACK_HELP.slots}">
      <div class="panel-title">Slots \u00b7 Adjacency Order</div>
      <div class="slots">${[0, 1, 2, 3, 4, 5, 6, 7].map(row).join("")}</div>
    </div>
    <div class="footer"><span>Coordinator \u00b7 Modules Keep Their Own Tracks</span><span class="build"></span></div>
  </div>`;
}

class JxRackModule extends JxModuleBase {
  mount(bus) {
    if (!this.beginMount(bus)) return;
    // Knobs drawn at device pixels blur in the Linux web view once the front is scaled down.
    this.minCanvasRatio = 1;
    this.buildShell(RACK_CSS, rackMarkup());

    this.knobs = {};
    for (const def of RACK_KNOBS) {
      const knob = new JxKnob(def, this);
      this.knobs[def.param] = knob;
      this.q(`[data-knob="${def.param}"]`).replaceWith(knob.el);
    }
    this.frame = new JxIntegerSwitch("chassis", 1, 4, 1, String, "seg frame-seg");
    this.q(".frame").append(this.frame.el);
    this.switches = {
      character: new JxChoice("character", ["Console", "Broadcast"], 0, this),
      mains: new JxChoice("mains", ["60 Hz", "50 Hz"], 0, this),
    };
    for (const [param, choice] of Object.entries(this.switches)) this.q(`.switch[data-param="${param}"]`).append(choice.el);
    for (const control of [...Object.values(this.knobs), this.frame, ...Object.values(this.switches)]) control.bind(bus);

    this.rows = [...this.shadowRoot.querySelectorAll(".slot")];
    this.rows.forEach((row, p) => {
      row.querySelector(".up").addEventListener("click", () => callNativeQuietly(this.bus, "moveSlot", p, -1));
      row.querySelector(".down").addEventListener("click", () => callNativeQuietly(this.bus, "moveSlot", p, 1));
    });

    if (bus) {
      bus.on("chassis", (payload) => this.onChassis(payload));
      callNativeQuietly(bus, "getUiState").then((state) => {
        if (state && typeof state.build === "string") this.q(".build").textContent = `V ${state.build}`;
        this.markReady();
      });
    } else {
      this.startSimulator();
      this.markReady();
    }
    this.redraw();
  }

  q(selector) {
    return this.shadowRoot.querySelector(selector);
  }

  redraw() {
    if (!this.knobs) return;
    for (const knob of Object.values(this.knobs)) knob.draw();
  }

  showRail(rail) {
    const r = Number.isFinite(rail) ? rail : 1;
    this.q(".rail-value").textContent = r.toFixed(3);
    const fill = Math.min(1, Math.max(0, (r - RACK_RAIL_EMPTY) / (1 - RACK_RAIL_EMPTY)));
    this.q(".rail-fill").style.width = `${fill * 100}%`;
  }

  showSlot(row, slot) {
    const s = slot || {};
    const state = typeof s.state === "string" ? s.state : "empty";
    const name = typeof s.name === "string" && s.name ? s.name : "\u2014";
    row.querySelector(".name").textContent = name;
    const colour = RACK_LED[state] || "";
    row.querySelector(".led").style.background = colour;
    const word = row.querySelector(".state");
    word.textContent = state === "empty" ? "" : state.toUpperCase();
    word.style.color = colour;
    const track = typeof s.track === "string" ? s.track : "";
    const line = row.querySelector(".track");
    line.hidden = !track;
    row.querySelector(".track-name").textContent = track;
    const chip = row.querySelector(".chip");
    const argb = Number(s.color) || 0;
    chip.hidden = argb === 0;
    chip.style.background = `#${((argb >>> 0) & 0xffffff).toString(16).padStart(6, "0")}`;
    const draw = Number.isFinite(s.draw) ? Math.max(0, Math.min(1, s.draw)) : 0;
    row.querySelector(".level-fill").style.width = `${draw * 100}%`;
    row.dataset.state = state;
  }

  onChassis(payload) {
    const p = payload || {};
    this.showRail(p.rail === undefined ? 1 : Number(p.rail));
    if (!Array.isArray(p.slots) || p.slots.length === 0) return;
    this.rows.forEach((row, i) => this.showSlot(row, p.slots[i]));
  }

  startSimulator() {
    const units = [
      { name: "JX Mu", track: "Mix Bus", color: 0xff5b8fd9, state: "live", phase: 0.0, rate: 1.3 },
      { name: "JX Opto", track: "Drum Bus", color: 0xffd9825b, state: "live", phase: 1.7, rate: 2.1 },
      { name: "JXKiv", track: "Bass", color: 0xff7fae6b, state: "tape", phase: 3.1, rate: 0.8 },
    ];
    const frame = (t) => {
      const levels = units.map((u) => 0.45 + 0.4 * Math.sin(t * u.rate + u.phase) * Math.sin(t * 0.37 + u.phase));
      const sum = levels.reduce((a, b) => a + b, 0);
      const rail = Math.max(0.25, 1 - 0.07 * this.knobs.crosstalk.value * this.knobs.sag.value * (sum / 3));
      const slots = units.map((u, i) => ({ ...u, draw: Math.max(0, levels[i]) }));
      while (slots.length < 8) slots.push({ name: "", track: "", color: 0, state: "empty", draw: 0 });
      return { rail, slots };
    };
    if (window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches) {
      const still = frame(0);
      still.rail = 0.968;
      this.onChassis(still);
      return;
    }
    const tick = (now) => {
      this.onChassis(frame(now / 1000));
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }
}

if (!customElements.get(RACK_TAG)) customElements.define(RACK_TAG, JxRackModule);
