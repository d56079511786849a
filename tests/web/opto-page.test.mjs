// The optical compressor's faceplate page in a real browser, against a stand-in for its editor.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { describedPlugin, launchBrowser, moduleQueries, openPage, servePage, settle } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const artifacts = path.join(here, "artifacts");

let server;
let browser;

before(async () => {
  server = await servePage(describedPlugin("opto"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-opto");


/** Emits `count` meter frames 33 ms apart; returns what `read` gives in the module afterwards. */
async function meterFrames(page, frame, count, read = "") {
  return page.evaluate(
    async ([f, n, src]) => {
      for (let i = 0; i < n; i++) {
        window.__fake.emit("meters", f);
        await new Promise((r) => setTimeout(r, 33));
      }
      const m = document.querySelector("jx-opto");
      // eslint-disable-next-line no-new-func
      return src ? new Function("m", `return (${src})(m);`)(m) : null;
    },
    [frame, count, read ? read.toString() : ""]
  );
}

const quietFrame = { gr: 0.23, in: -30, out: -30.2, ag: 0, tube: 0.1, flux: 0.05, mem: 0 };

describe("page shell", () => {
  test("loads only the editor's resources, mounts the module and says it is ready once subscribed", async () => {
    server.requests.length = 0;
    const page = await openPage(browser, server);
    await settle(page, 150);
    assert.deepEqual([...new Set(server.requests)].sort(), ["/", "/juce/check_native_interop.js", "/juce/index.js", "/jx-opto.js"]);
    assert.equal(await page.title(), "JX Opto");
    const info = await inModule(page, (m) => ({ cls: m.constructor.name, width: m.naturalSize().w }));
    assert.deepEqual(info, { cls: "JxOptoModule", width: 356 + 16 });

    const order = await page.evaluate(() => {
      const ready = window.__fake.sent.filter((s) => s.eventId === "uiReady");
      const state = window.__fake.calls.of("getUiState");
      return { ready: ready.map((s) => s.payload), readyAt: ready[0]?.at, stateAt: state[0]?.at };
    });
    assert.deepEqual(order.ready, [{}], "uiReady once, with an empty object");
    assert.ok(order.stateAt <= order.readyAt, "getUiState is issued first, not awaited");
    assert.deepEqual(page.jxErrors, []);

    await meterFrames(page, { gr: 6, in: -14, out: -18, ag: 1.5, tube: 0.4, flux: 0.3, mem: 0.2 }, 30);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "opto-front.png") });
    await page.close();
  });
});

describe("controls", () => {
  test("readouts follow the faceplate's formats", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const cases = [
      ["input", 3, "+3.0 dB"], ["input", 0, "0.0 dB"], ["output", -6.5, "-6.5 dB"], ["gain", 0.04, "0.0 dB"],
      ["peakreduction", 62.4, "62"], ["thd", 25, "25%"], ["mix", 35.4, "35%"], ["cal", 1.732, "x1.73"],
      ["attack", 0.5, "x0.50"], ["tilt", 3, "+3.0"], ["tilt", -6, "-6.0"], ["tilt", 0, "0.0"], ["tail", 1.3, "1.30"],
      ["pair", 0, "MATCH"], ["pair", 0.004, "MATCH"], ["pair", 0.5, "0.50"], ["draw", 2, "x2.00"],
    ];
    for (const [id, value, shown] of cases) {
      await page.evaluate(([i, v]) => window.__fake.setParam(i, v), [id, value]);
      await settle(page, 20);
      assert.equal(await text(page, `.knob[data-param="${id}"] .knob-readout`), shown, `${id} ${value}`);
    }
    await page.close();
  });

  test("the wheel does not move a knob; drag, keys and double click do", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const face = shadow(page, '.knob[data-param="peakreduction"] .knob-face');
    const box = await face.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -300);
    await settle(page);
    assert.deepEqual(await writes(page, "peakreduction"), []);
    await face.focus();
    await page.keyboard.press("ArrowUp");
    await settle(page);
    assert.ok(Math.abs((await writes(page, "peakreduction")).at(-1) - 52.5) < 1e-4, "linear key step is a 40th");
    await face.dblclick();
    await settle(page);
    assert.equal((await writes(page, "peakreduction")).at(-1), 50);
    await page.close();
  });

  test("switches, steppers and toggles send relay values; saturation off dims THD and Iron", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, '[data-param="channelmode"] button:has-text("Dual")').click();
    await shadow(page, '[data-param="autogain"] button:has-text("Match")').click();
    await settle(page);
    const values = await page.evaluate(() => window.__fake.values);
    assert.equal(values.channelmode, 1);
    assert.equal(values.autogain, 2);

    await shadow(page, ".to-rear").click();
    assert.equal(await text(page, ".slot-unit .stepper-value"), "1 — Reference");
    for (let i = 0; i < 5; i++) await shadow(page, ".slot-unit button:has-text('▸')").click();
    await settle(page);
    assert.equal(await text(page, ".slot-unit .stepper-value"), "6 — Worn");
    assert.equal((await page.evaluate(() => window.__fake.values)).unit, 6);
    await page.evaluate(() => window.__fake.setParam("chassis", 3));
    await settle(page);
    assert.equal(await text(page, ".slot-frame .stepper-value"), "Frame 3");
    await shadow(page, ".to-front").click();

    const dims = () => inModule(page, (m, q) => ["thd", "iron", "mix"].map((id) => q(`.knob[data-param="${id}"]`).classList.contains("dim")));
    assert.deepEqual(await dims(), [false, false, false]);
    await meterFrames(page, { ...quietFrame, tube: 0.8, flux: 0.6 }, 20);
    await shadow(page, ".sat").click();
    await settle(page);
    assert.equal((await page.evaluate(() => window.__fake.values)).coloron, false);
    assert.deepEqual(await dims(), [true, true, false], "THD and Iron dim (still usable), Mix does not");
    const bars = await meterFrames(page, { ...quietFrame, tube: 0, flux: 0 }, 12, (m) => [m.displays.activity.tube, m.displays.activity.flux]);
    assert.ok(bars[0] < 0.02 && bars[1] < 0.02, `tube and flux bars fall to 0 within a few frames: ${bars}`);
    await page.close();
  });
});

describe("meter zone", () => {
  test("reduction beyond 20 dB pins the needle at the end while the readout shows the value", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const state = await meterFrames(page, { ...quietFrame, gr: 32 }, 90, (m) => {
      const c = m.shadowRoot.querySelector(".needle");
      const g = m.displays.needleGeometry(c.clientWidth, c.clientHeight);
      return { angle: m.displays.needleAngle, end: g.angle(20), shown: m.displays.shown };
    });
    assert.ok(Math.abs(state.angle - state.end) < 1e-9, "needle at the end of the scale");
    assert.ok(Math.abs(state.shown - 32) < 0.3, `shown ${state.shown}`);
    assert.equal(await text(page, ".gr-value"), state.shown.toFixed(1));
    assert.equal(await text(page, ".gr-pk"), "PK 32.0");
    await page.close();
  });

  test("a reduction of 0.005 dB reads 0.0 and leaves no hold mark", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const hold = await meterFrames(page, { ...quietFrame, gr: 0.005 }, 40, (m) => m.displays.hold.value);
    assert.equal(await text(page, ".gr-value"), "0.0");
    assert.ok(hold <= 0.05);
    assert.equal(await text(page, ".ag-value"), "+0.0 dB");
    await meterFrames(page, { ...quietFrame, ag: -2.34 }, 1);
    assert.equal(await text(page, ".ag-value"), "-2.3 dB");
    await page.close();
  });
});

describe("transfer scope", () => {
  test("a measured curve starting at -60 dB draws a law that starts on the diagonal", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const curve = [];
    for (let k = 0; k <= 40; k++) {
      const d = -60 + 1.5 * k;
      curve.push(d, d + 9 - Math.max(0, d + 24) * 0.5);   // make-up and trim of +9 dB, 2:1 above -24
    }
    await page.evaluate((c) => window.__fake.emit("transfer", c), curve);
    await settle(page);
    const law = await inModule(page, (m) => [-60, -30, -24, -12, 0].map((d) => m.displays.lawAt(d)));
    assert.deepEqual(law.map((v) => Math.round(v * 1000) / 1000), [-60, -30, -24, -18, -12]);
    const knee = await inModule(page, (m) => m.displays.knee());
    assert.ok(Math.abs(knee - -21.6) < 1e-6, `first 1.2 dB step more than 0.7 dB under the diagonal: ${knee}`);

    // A payload of fewer than two pairs keeps the curve it has.
    await page.evaluate(() => window.__fake.emit("transfer", [-60, -50]));
    await settle(page);
    assert.equal(await inModule(page, (m) => Math.round(m.displays.lawAt(-12) * 1000) / 1000), -18);
    await page.close();
  });

  test("before any measurement the browser model draws a continuous soft-knee law", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const probe = await inModule(page, (m) => {
      const p = { pr: 50, mode: 0, gain: 0, output: 0, mix: 100 };
      const threshold = -8 - 0.3 * 50;
      const at = (d) => optoModelOut(p, d);
      return {
        unity: at(-60),
        belowKnee: at(threshold - 7.01),
        jump: at(threshold + 7 + 1e-6) - at(threshold + 7 - 1e-6),
        slope: (at(-1) - at(-5)) / 4,
        limitSlope: (optoModelOut({ ...p, mode: 1 }, -1) - optoModelOut({ ...p, mode: 1 }, -5)) / 4,
        drawn: m.displays.live === null,
      };
    });
    assert.ok(Math.abs(probe.unity + 60) < 1e-9);
    assert.ok(Math.abs(probe.belowKnee - (-8 - 15 - 7.01)) < 1e-9);
    assert.ok(Math.abs(probe.jump) < 1e-4, `no step at the knee's top edge: ${probe.jump}`);
    assert.ok(Math.abs(probe.slope - 1 / 3.2) < 1e-9);
    assert.ok(Math.abs(probe.limitSlope - 1 / 6) < 1e-9);
    assert.equal(probe.drawn, true);
    await page.close();
  });
});

describe("presets and the target zone", () => {
  test("Parallel Crush carries its range, arms the zone, and only character controls fade it", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const options = await inModule(page, (m, q) => [...q(".presets").options].map((o) => o.textContent));
    assert.equal(options.length, 13);
    assert.equal(options[0], "Preset…");
    assert.equal(options[2], "Measured Unit (SignalTrain)");
    assert.equal(options[7], "Parallel Crush · 10–18 GR");

    await shadow(page, ".presets").selectOption("6");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[6]]);
    assert.equal(await text(page, ".gr-aim"), "AIM 10–18");
    assert.equal((await page.evaluate(() => window.__fake.values)).mix, 35, "values arrive through the relays");
    await page.waitForTimeout(650);
    const zone = (n) => meterFrames(page, { ...quietFrame, gr: 12 }, n, (m) => ({ v: m.zone.visibility, range: m.zone.range }));
    const shown = await zone(20);
    assert.ok(shown.v > 0.9);
    assert.deepEqual(shown.range, [10, 18]);
    await page.evaluate(() => window.__fake.setParam("input", 4));
    assert.ok((await zone(5)).v > 0.9, "input leaves the zone alone");
    await page.evaluate(() => window.__fake.setParam("tilt", 3));
    assert.ok((await zone(25)).v < 0.05, "tilt is a character control");
    await page.close();
  });
});

describe("A/B/C slots", () => {
  test("a slot holds the twenty listed controls and never chassis, cal or power", async () => {
    const page = await openPage(browser, server, { bridge: { abSlots: "[]" } });
    await settle(page);
    await page.evaluate(() => {
      window.__fake.setParam("peakreduction", 70);
      window.__fake.setParam("model", 1);
      window.__fake.setParam("delta", 1);
    });
    await settle(page);
    await shadow(page, '.ab-slot:has-text("B")').click();
    await settle(page);
    const slot = JSON.parse((await calls(page, "saveAbSlots"))[0][0])[1];
    assert.deepEqual(
      Object.keys(slot).sort(),
      ["attack", "autogain", "channelmode", "coloron", "delta", "draw", "gain", "input", "iron", "mix", "mode", "model",
        "output", "pair", "peakreduction", "release", "tail", "thd", "tilt", "unit"]
    );
    assert.equal(slot.peakreduction, 70);
    assert.equal(slot.model, 1);
    assert.equal(slot.delta, 1);

    await page.evaluate(() => {
      window.__fake.setParam("peakreduction", 20);
      window.__fake.setParam("cal", 2.5);
      window.__fake.setParam("chassis", 4);
      window.__fake.setParam("power", 0);
    });
    await settle(page);
    await shadow(page, '.ab-slot:has-text("B")').click();
    await settle(page);
    const v = await page.evaluate(() => window.__fake.values);
    assert.deepEqual([v.peakreduction, v.cal, v.chassis, v.power], [70, 2.5, 4, false]);
    await page.close();
  });
});

describe("browser mode", () => {
  test("an earlier page's theme key is read, and only the plug-in's own keys are written", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await page.evaluate(() => {
      localStorage.clear();
      localStorage.setItem("jx-skin", "nord");
    });
    await page.reload();
    await page.waitForFunction(() => document.querySelector("jx-opto")?.themes);
    assert.equal(await inModule(page, (m) => m.themes.themeId), "nord");
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--panel")), "#2e3440");
    assert.equal(await page.evaluate(() => localStorage.getItem("jx-opto.skin")), null, "restoring writes nothing");

    await shadow(page, ".to-rear").click();
    await shadow(page, '.swatch[aria-label="Faceplate: Catppuccin Latte"]').click();
    const stored = await page.evaluate(() => [localStorage.getItem("jx-opto.skin"), localStorage.getItem("jx-skin")]);
    assert.deepEqual(stored, ["latte", "nord"]);
    const state = await inModule(page, (m, q) => ({ abc: !!q(".abc"), simulating: m.displays.lastEventAt !== null }));
    assert.deepEqual(state, { abc: false, simulating: true });
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });

  test("presets set their knobs locally; with reduced motion one fixed frame is shown", async () => {
    const page = await openPage(browser, server, { bridge: null, reducedMotion: true });
    await settle(page, 200);
    const inWidth = await inModule(page, (m, q) => parseFloat(q(".bar-in .fill").style.width));
    assert.ok(Math.abs(inWidth - ((-18 + 60) / 60) * 100) < 1e-3);
    assert.equal(await inModule(page, (m) => m.displays.activity.mem), 0.1);

    await shadow(page, ".presets").selectOption("3");
    await settle(page);
    const knobs = await inModule(page, (m) => ["peakreduction", "gain", "release", "tail", "thd", "iron"].map((id) => m.knobs[id].value));
    assert.deepEqual(knobs, [75, 8, 0.7, 1.3, 40, 50]);
    await page.close();
  });
});
