// The preamp faceplate page in a real browser, against a stand-in for the editor's native side.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { describedPlugin, launchBrowser, moduleQueries, openPage, servePage, settle } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await servePage(describedPlugin("pre"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, calls, shadow } = moduleQueries("jx-pre");

const dimmed = (page, selector) => inModule(page, (m, q, s) => q(s).classList.contains("na"), selector);
const setParams = (page, values) =>
  page.evaluate((v) => {
    for (const [id, x] of Object.entries(v)) window.__fake.setParam(id, x);
  }, values);
const sliderEvents = (page, id) =>
  page.evaluate(
    (i) => window.__fake.sent.filter((m) => m.eventId === `__juce__slider${i}`).map((m) => m.payload.eventType),
    id
  );

describe("gain legend", () => {
  test("shows what the selected law makes of the knob", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const cases = [
      [{ model: 1, source: 1, gain: 3.7 }, "+5 dB"],
      [{ model: 1, source: 1, gain: -22 }, "-20 dB"],
      [{ model: 1, source: 0, gain: 3.7 }, "+20 dB"],
      [{ model: 3, source: 1, gain: 40 }, "+40 dB"],
      [{ model: 3, source: 1, gain: 41 }, "+40 dB"],
      [{ model: 3, source: 0, gain: 44 }, "+46 dB"],
      [{ model: 2, source: 1, gain: 50 }, "+45.0 dB"],
      [{ model: 2, source: 0, gain: 10 }, "+34.0 dB"],
      [{ model: 4, source: 1, gain: 60 }, "+50.0 dB"],
      [{ model: 0, source: 1, gain: -12.5 }, "-12.5 dB"],
      [{ model: 0, source: 1, gain: 0 }, "0.0 dB"],
    ];
    for (const [values, shown] of cases) {
      await setParams(page, values);
      await settle(page, 30);
      assert.equal(await text(page, '.knob[data-param="gain"] .knob-readout'), shown, JSON.stringify(values));
    }
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});

describe("availability", () => {
  test("dims the input load, saturation and flux where the law has none, keeping their values", async () => {
    const page = await openPage(browser, server, { bridge: { values: { z: 1 } } });
    await settle(page);
    const cases = [
      [0, { z: true, sat: true, flux: true }],
      [1, { z: false, sat: false, flux: false }],
      [2, { z: false, sat: false, flux: false }],
      [3, { z: false, sat: false, flux: false }],
      [4, { z: true, sat: false, flux: true }],
    ];
    for (const [model, expected] of cases) {
      await setParams(page, { model });
      await settle(page, 30);
      const seen = {
        z: await dimmed(page, ".group-z"),
        sat: await dimmed(page, '.tog[data-param="coloron"]'),
        flux: await dimmed(page, ".flux-row"),
      };
      assert.deepEqual(seen, expected, `law ${model}`);
    }
    assert.equal(await page.evaluate(() => window.__fake.values.z), 1, "a dimmed control keeps its value");
    await page.close();
  });
});

describe("meters", () => {
  test("the net readout adds the Match trim only while Match is on, and the MATCH line dims when off", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const meters = { in: -12, out: -14, ag: 10.3, stress: 0, flux: 0.2, eff: -10, rail: 1 };
    const cases = [
      [1, "+0.3", "1"],
      [0, "-10.0", "0.35"],
    ];
    for (const [autogain, net, opacity] of cases) {
      await setParams(page, { autogain });
      await page.evaluate((m) => window.__fake.emit("meters", m), meters);
      await settle(page, 30);
      assert.equal(await text(page, ".net-value"), net, `autogain ${autogain}`);
      assert.equal(await text(page, ".match-value"), "+10.3");
      assert.equal(await inModule(page, (m, q) => q(".match-line").style.opacity), opacity);
    }
    await page.close();
  });

  test("the drive lamp lights red at full stress and is dark about half a second later", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const colours = await inModule(page, (m, q) => {
      const seen = [];
      const frame = (stress, t) => {
        m.renderMeters({ in: -20, out: -20, ag: 0, stress, flux: 0, eff: 0 }, t);
        seen.push(q(".drive-lamp").style.background);
      };
      frame(1, 1000);
      for (let t = 1033; t <= 1500; t += 33) frame(0, t);
      return seen;
    });
    assert.equal(colours[0], "rgb(224, 74, 58)");
    assert.notEqual(colours[6], "rgb(26, 28, 31)", "still glowing after 0.2 s");
    assert.equal(colours[colours.length - 1], "rgb(26, 28, 31)");
    await page.close();
  });

  test("the flux bar follows the flux value without ballistics, capped at full", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    for (const [flux, width] of [[0.3, "30%"], [1.7, "100%"], [0, "0%"]]) {
      await page.evaluate((f) => window.__fake.emit("meters", { in: -20, out: -20, ag: 0, stress: 0, flux: f, eff: 0 }), flux);
      await settle(page, 20);
      assert.equal(await inModule(page, (m, q) => q(".flux-bar .fill").style.width), width);
    }
    await page.close();
  });
});

describe("controls", () => {
  test("pair drift reads MATCH when centred, else a percentage", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    for (const [pair, shown] of [[0.004, "MATCH"], [0.25, "25%"], [1, "100%"]]) {
      await setParams(page, { pair });
      await settle(page, 30);
      assert.equal(await text(page, '.knob[data-param="pair"] .knob-readout'), shown);
    }
    await page.close();
  });

  test("a double click and a unit step each reach the host as one gesture", async () => {
    const page = await openPage(browser, server, { bridge: { values: { gain: 30 } } });
    await settle(page);
    await shadow(page, '.knob[data-param="gain"] .knob-face').dblclick();
    await settle(page);
    // The presses of the double click may open and close empty drags of their own; the change
    // itself sits inside a gesture, and every gesture ends.
    const gain = (await sliderEvents(page, "gain")).filter((e) => e !== "requestInitialUpdate");
    const change = gain.indexOf("valueChanged");
    assert.deepEqual(gain.slice(change - 1, change + 2), ["sliderDragStarted", "valueChanged", "sliderDragEnded"], gain.join());
    assert.equal(gain.filter((e) => e === "valueChanged").length, 1);
    assert.equal(gain.filter((e) => e === "sliderDragStarted").length, gain.filter((e) => e === "sliderDragEnded").length);
    assert.equal(await page.evaluate(() => window.__fake.values.gain), 0);

    await shadow(page, ".to-rear").click();
    await settle(page, 800);
    assert.equal(await text(page, '.stepper[data-param="unit"] .stepper-value'), "1 · REF");
    await shadow(page, '.stepper[data-param="unit"] button:last-child').click();
    await settle(page);
    const unit = (await sliderEvents(page, "unit")).filter((e) => e !== "requestInitialUpdate");
    assert.deepEqual(unit, ["sliderDragStarted", "valueChanged", "sliderDragEnded"]);
    assert.equal(await text(page, '.stepper[data-param="unit"] .stepper-value'), "2");
    await page.close();
  });

  test("the preset menu applies the chosen preset and returns to its placeholder", async () => {
    const page = await openPage(browser, server, { bridge: { values: { cal: 2 } } });
    await settle(page);
    const options = await inModule(page, (m, q) => [...q(".presets").options].map((o) => [o.value, o.textContent, o.disabled]));
    assert.equal(options.length, 8);
    assert.deepEqual(options[0], ["-1", "Preset…", true]);
    assert.deepEqual(options[3], ["2", "Pushed 73", false]);

    await shadow(page, ".presets").selectOption("2");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[2]]);
    assert.equal(await inModule(page, (m, q) => q(".presets").value), "-1");
    assert.equal(await text(page, '.knob[data-param="gain"] .knob-readout'), "+70 dB");
    assert.equal(await page.evaluate(() => window.__fake.values.cal), 2, "the keep list holds");
    await page.close();
  });
});

describe("A/B/C slots", () => {
  test("drive cal is never captured, and a stored value for it is never recalled", async () => {
    const stored = JSON.stringify([{ gain: 12, cal: 2.5, model: 3, pad: 1 }, null, null]);
    const page = await openPage(browser, server, { bridge: { abSlots: stored, values: { cal: 2 } } });
    await settle(page, 150);

    await shadow(page, ".ab-set").click();
    await shadow(page, ".ab-slot >> nth=1").click();
    await settle(page);
    const saved = await calls(page, "saveAbSlots");
    assert.equal(saved.length, 1);
    const slots = JSON.parse(saved[0][0]);
    assert.ok(!("cal" in slots[1]) && !("chassis" in slots[1]) && !("power" in slots[1]), JSON.stringify(slots[1]));
    assert.equal(slots[1].gain, 0);

    await setParams(page, { cal: 1.5 });
    await shadow(page, ".ab-slot >> nth=0").click();
    await settle(page);
    const values = await page.evaluate(() => ({ ...window.__fake.values }));
    assert.equal(values.cal, 1.5);
    assert.equal(values.gain, 12);
    assert.equal(values.model, 3);
    assert.equal(values.pad, true);
    await page.close();
  });
});

describe("browser mode", () => {
  test("runs its simulator without an editor and applies a preset locally", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 300);
    await shadow(page, ".presets").selectOption("4");
    await settle(page, 100);
    const state = await inModule(page, (m) => ({ model: m.params.model, source: m.params.source, gain: m.params.gain, autogain: m.params.autogain }));
    assert.deepEqual(state, { model: 3, source: 0, gain: 46, autogain: 1 });
    assert.notEqual(await text(page, ".net-value"), "");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
