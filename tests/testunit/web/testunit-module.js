/* The test unit's faceplate: every control of the unit on the shared toolkit, plus a record of
   what the page saw from its editor that the browser tests read back (window.jxSeen). */

const TESTUNIT_TAG = "jx-testunit";

const TESTUNIT_STYLE = `
.module { width: 680px; padding: 18px 22px; box-sizing: border-box; border-radius: 10px;
  background: linear-gradient(#2a2d33, #1b1d21); color: #e8e2d0; font: 13px sans-serif;
  --ink: #e8e2d0; --accent: #7fb2ff; }
h1 { margin: 0 0 12px; font-size: 20px; color: #7fb2ff; }
.row { display: flex; gap: 18px; align-items: flex-start; margin-bottom: 14px; }
.knob { display: flex; flex-direction: column; align-items: center; gap: 4px; }
.knob-label, .caption { font-size: 11px; letter-spacing: 0.08em; text-transform: uppercase; }
.knob-readout { font-size: 11px; color: #b9b4a6; }
button { background: #30343b; color: inherit; border: 1px solid #444a53; border-radius: 4px;
  padding: 4px 10px; font: inherit; }
button.on { background: #7fb2ff; color: #111; }
.seg { display: inline-flex; gap: 2px; }
pre.status { margin: 0; font-size: 11px; white-space: pre-wrap; color: #b9b4a6; }
`;

const TESTUNIT_MARKUP = `
<div class="module">
  <h1>JX Test Unit · Ω</h1>
  <div class="row" data-knobs="main"></div>
  <div class="row switches"></div>
  <div class="row" data-knobs="unit"></div>
  <pre class="status">loading</pre>
</div>`;

window.jxSeen = { sample: "· Ω 🎛", ready: false, meters: 0, transfer: 0, curves: 0, lastMeters: null,
                  lastTransfer: null, lastCurves: null, uiState: null, abSlots: null };

class JxTestUnitModule extends JxModuleBase {
  mount(bus) {
    if (this.mounted) return;
    this.mounted = true;
    this.bus = bus;
    this.buildShell(TESTUNIT_STYLE, TESTUNIT_MARKUP);
    this.colours = readCanvasColours(this);

    const knob = (row, param, label, min, max, def) =>
      ({ row, param, label, min, max, def, size: 48, taper: "relay", fmt: (v) => v.toFixed(2) });
    this.knobs = [
      knob("main", "input", "Input", -24, 24, 0),
      knob("main", "output", "Output", -24, 24, 0),
      knob("main", "mix", "Mix", 0, 100, 100),
      knob("unit", "unit", "Unit", 1, 8, 1),
      knob("unit", "pair", "Pair", 0, 1, 0),
      knob("unit", "draw", "Draw", 0.5, 2, 1),
      knob("unit", "chassis", "Frame", 1, 4, 1),
    ].map((def) => {
      const k = new JxKnob(def, this);
      this.shadowRoot.querySelector(`[data-knobs="${def.row}"]`).append(k.el);
      return k;
    });

    const switches = this.shadowRoot.querySelector(".switches");
    this.toggles = ["power", "delta"].map((param) => {
      const t = new JxToggle(param, param === "power", this);
      const b = makeButton(param === "power" ? "Power" : "Delta", "tog");
      b.dataset.param = param;
      t.addView(b);
      switches.append(b);
      return t;
    });
    this.autogain = new JxChoice("autogain", ["Off", "Drive Comp", "Match Bypass"], 0, this);
    switches.append(this.autogain.el);

    for (const k of this.knobs) k.bind(bus);
    for (const t of this.toggles) t.bind(bus);
    this.autogain.bind(bus);
    this.redraw();
    this.listen(bus);
  }

  redraw() {
    for (const k of this.knobs || []) k.draw();
  }

  async listen(bus) {
    if (!bus) {
      this.status("browser mode");
      return;
    }
    window.jxBus = bus;
    bus.on("meters", (m) => { jxSeen.meters++; jxSeen.lastMeters = m; this.render(); });
    bus.on("transfer", (t) => { jxSeen.transfer++; jxSeen.lastTransfer = t; this.render(); });
    bus.on("curves", (c) => { jxSeen.curves++; jxSeen.lastCurves = c; });
    try {
      jxSeen.abSlots = await bus.callNative("getAbSlots");
      jxSeen.uiState = await bus.callNative("getUiState");
      jxSeen.ready = true;
    } catch (err) {
      jxSeen.error = String(err);
    }
    this.render();
  }

  render() {
    const s = jxSeen;
    this.status(`ready ${s.ready}\nmeters ${s.meters} ${JSON.stringify(s.lastMeters)}\n` +
      `transfer ${s.transfer} ${JSON.stringify(s.lastTransfer)}\nbuild ${s.uiState && s.uiState.build}\n` +
      `abSlots ${JSON.stringify(s.abSlots)} error ${s.error}`);
  }

  status(text) {
    this.shadowRoot.querySelector(".status").textContent = text;
  }
}

if (!customElements.get(TESTUNIT_TAG)) customElements.define(TESTUNIT_TAG, JxTestUnitModule);
