// The exciter faceplate page in a real browser, against a stand-in for the editor's native side.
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
  server = await servePage(describedPlugin("qf"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-qf");


/** Sends `count` meter frames 33 ms apart. */
const pushMeters = (page, frame, count = 1) =>
  page.evaluate(
    async ([f, n]) => {
      for (let i = 0; i < n; i++) {
        window.__fake.emit("meters", { in: -12, out: -11, side: -30, gr: 0, stress: 0, ag: 0, rail: 1, ...f });
        await new Promise((r) => setTimeout(r, 33));
      }
    },
    [frame, count]
  );

const zoneState = (page) => inModule(page, (m, q) => ({ zone: m.zone, fade: m.zoneFade, aim: q(".aim").textContent }));

async function choosePreset(page, index) {
  await shadow(page, "select.presets").selectOption(String(index));
  await page.waitForTimeout(560);   // the character snapshot comes 500 ms after the preset
}

describe("page shell and resources", () => {
  test("one document: loads no script of its own and mounts the module at its natural size", async () => {
    server.requests.length = 0;
    const page = await openPage(browser, server);
    await settle(page);
    const asked = [...new Set(server.requests)].sort();
    assert.deepEqual(asked, ["/", "/juce/check_native_interop.js", "/juce/index.js"]);
    assert.equal(server.resources.has("/jx-qf.js"), false, "the module script is not served");
    assert.equal(await page.title(), "JX QF");
    const info = await inModule(page, (m) => ({ size: m.naturalSize(), cls: m.constructor.name }));
    assert.deepEqual(info, { size: { w: 372, h: 622 }, cls: "JxQfModule" });
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("front and rear faces (screenshots kept for review)", async () => {
    const page = await openPage(browser, server, { viewport: { width: 388, height: 638 } });
    await choosePreset(page, 5);
    await pushMeters(page, { gr: 4, side: -22, stress: 0.6, ag: -0.1 }, 20);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "qf-front.png") });
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(artifacts, "qf-rear.png") });
    const faces = await inModule(page, (m, q) => [getComputedStyle(q(".front")).visibility, getComputedStyle(q(".rear")).visibility]);
    assert.deepEqual(faces, ["hidden", "visible"]);
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("the editor's window of 356 x 606 shows the whole module at 0.914", async () => {
    const page = await openPage(browser, server, { viewport: { width: 356, height: 606 } });
    const expected = Math.min(340 / 372, 590 / 622);
    await page.waitForFunction((s) => Math.abs(document.querySelector("jx-qf").viewScale - s) < 1e-6, expected);
    await page.close();
  });
});

describe("controls", () => {
  test("every knob shows its value text as the relay sends it", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const cases = [
      ["hftune", 2214, "2.21 kHz"],
      ["hftune", 700, "700 Hz"],
      ["lftune", 87, "87 Hz"],
      ["overhang", 155.4, "155 ms"],
      ["input", 6, "+6.0 dB"],
      ["output", -3.5, "-3.5 dB"],
      ["input", 0, "0.0 dB"],
      ["cal", 1.732, "x1.73"],
      ["pair", 0, "MATCH"],
      ["pair", 0.42, "42%"],
      ["girth", 55, "55%"],
    ];
    for (const [id, value, shown] of cases) {
      await page.evaluate(([i, v]) => window.__fake.setParam(i, v), [id, value]);
      await settle(page, 30);
      assert.equal(await text(page, `.knob[data-param="${id}"] .knob-readout`), shown, `${id} at ${value}`);
    }
    assert.deepEqual(await writes(page, "hftune"), [], "echoes are never sent back");
    await page.close();
  });

  test("a log knob's arrow key multiplies by 1.06 and the value goes out through the relay's skew", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, '.knob[data-param="hftune"] .knob-face').focus();
    await page.keyboard.press("ArrowUp");
    await settle(page);
    const sent = await writes(page, "hftune");
    assert.ok(Math.abs(sent.at(-1) - 3180) < 0.5, `got ${sent.at(-1)}`);
    await page.close();
  });

  test("steppers, switches and the Match segment drive their relays", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(700);
    assert.equal(await text(page, ".slot-unit .stepper-value"), "1 · REF");
    await shadow(page, ".slot-unit button >> nth=1").click();
    await shadow(page, ".slot-frame button >> nth=1").click();
    await settle(page);
    assert.deepEqual(await writes(page, "unit"), [2]);
    assert.deepEqual(await writes(page, "chassis"), [2]);
    const gestures = await page.evaluate(() =>
      window.__fake.sent.filter((m) => m.eventId === "__juce__sliderunit" && m.payload.eventType.startsWith("sliderDrag")).map((m) => m.payload.eventType)
    );
    assert.deepEqual(gestures, ["sliderDragStarted", "sliderDragEnded"], "a step is one gesture");
    await shadow(page, ".to-front").click();
    await page.waitForTimeout(700);

    await shadow(page, '[data-param="coloron"]').click();
    await shadow(page, '[data-param="delta"]').click();
    await shadow(page, '[data-param="autogain"] button >> nth=1').click();
    await settle(page);
    assert.deepEqual(await writes(page, "coloron"), [false]);
    assert.deepEqual(await writes(page, "delta"), [true]);
    assert.deepEqual(await writes(page, "autogain"), [1]);
    await shadow(page, '[data-param="power"]').click();
    await settle(page);
    assert.deepEqual(await writes(page, "power"), [false]);
    assert.equal(await inModule(page, (m, q) => q(".module").classList.contains("off")), true);
    await page.close();
  });
});

describe("meters", () => {
  test("side bar, Bloom lamp and Match readout follow the payload", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const read = () =>
      inModule(page, (m, q) => ({
        side: q(".side-fill").style.height,
        lamp: getComputedStyle(q(".bloom")).backgroundColor,
        match: q(".match-readout").textContent,
        dim: q(".match-readout").classList.contains("dim"),
      }));
    const dark = "rgb(26, 28, 31)";
    const cases = [
      [{ side: -60, stress: 0.25, ag: 0 }, { side: "0%", lamp: dark, match: "+0.0 dB" }],
      [{ side: -20, stress: 0.1, ag: -0.072 }, { side: "50%", lamp: dark, match: "-0.1 dB" }],
      [{ side: 3, stress: 0.85, ag: 1.25 }, { side: "100%", lamp: "rgb(168, 127, 224)", match: "+1.3 dB" }],
      [{ side: -40, stress: 2.5, ag: -6.072 }, { side: "0%", lamp: "rgb(168, 127, 224)", match: "-6.1 dB" }],
    ];
    for (const [frame, expected] of cases) {
      await pushMeters(page, frame);
      const got = await read();
      assert.deepEqual({ side: got.side, lamp: got.lamp, match: got.match }, expected, JSON.stringify(frame));
      assert.equal(got.dim, true, "dimmed while Match is off");
    }
    const halfLit = await inModule(page, () => qfBloomColour(0.55, "#A87FE0"));
    assert.equal(halfLit, "rgb(125, 97, 166)", "0.55: 70 % of the accent into the dark lamp");
    await page.close();
  });

  test("the needle pins at 12 dB and follows gr without ballistics", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    for (const [gr, angle] of [[0, 1.12], [6, 1.5], [12, 1.88], [15, 1.88], [-3, 1.12]]) {
      await pushMeters(page, { gr });
      const drawn = await inModule(page, (m) => qfNeedleAngle(m.lastGr) / Math.PI);
      assert.ok(Math.abs(drawn - angle) < 1e-9, `gr ${gr}: ${drawn}`);
    }
    await page.close();
  });
});

describe("presets and the aim zone", () => {
  test("the menu lists the ten presets with their zones and calls the editor", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const options = await inModule(page, (m, q) => [...q("select.presets").options].map((o) => o.textContent));
    assert.equal(options.length, 11);
    assert.equal(options[0], "PRESET…");
    assert.equal(options[6], "Kick Girth · 3–5 GR");
    assert.equal(options[2], "Vocal Air");
    await choosePreset(page, 8);
    assert.deepEqual(await calls(page, "applyPreset"), [[8]]);
    assert.equal(await inModule(page, (m, q) => q("select.presets").value), "-1", "the menu returns to PRESET…");
    await page.close();
  });

  test("\"Kick Girth\" shades its zone; level controls keep it, character moves fade it out", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await choosePreset(page, 5);
    await pushMeters(page, { gr: 4 }, 25);
    let z = await zoneState(page);
    assert.deepEqual(z.zone, [3, 5]);
    assert.equal(z.aim, "AIM 3–5");
    assert.ok(z.fade > 0.95, `faded in: ${z.fade}`);

    for (const [id, v] of [["input", 6], ["girth", 80], ["qfmix", 50], ["output", -6], ["hftune", 3015], ["lftune", 55.8]]) {
      await page.evaluate(([i, value]) => window.__fake.setParam(i, value), [id, v]);
      await settle(page, 20);
      assert.deepEqual((await zoneState(page)).zone, [3, 5], `${id} keeps the zone`);
    }

    await page.evaluate(() => window.__fake.setParam("hftune", 3030));
    await settle(page, 20);
    z = await zoneState(page);
    assert.equal(z.zone, null, "Tune moved by more than 20 Hz");
    assert.equal(z.aim, "");
    // The shade follows a 0.2 s time constant: mostly gone after a quarter second, gone after one.
    await pushMeters(page, { gr: 4 }, 8);
    assert.ok((await zoneState(page)).fade < 0.35, "fading");
    await pushMeters(page, { gr: 4 }, 25);
    assert.ok((await zoneState(page)).fade < 0.01, "faded out");
    await page.close();
  });

  test("a preset without a zone clears the last one at once", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await choosePreset(page, 9);
    assert.deepEqual((await zoneState(page)).zone, [4, 8]);
    await page.evaluate(() => window.__fake.setParam("lftune", 62));
    await settle(page, 20);
    assert.equal((await zoneState(page)).zone, null, "LF Tune moved by more than 1 Hz");
    await choosePreset(page, 4);
    await choosePreset(page, 1);
    assert.equal((await zoneState(page)).zone, null);
    await page.close();
  });
});

describe("A/B/C slots", () => {
  test("a recalled slot leaves Drive Cal, the frame and power alone", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await page.evaluate(() => {
      window.__fake.setParam("cal", 2);
      window.__fake.setParam("girth", 30);
    });
    await settle(page);
    await shadow(page, ".ab-slot >> nth=0").click();
    await settle(page);
    const saved = JSON.parse((await calls(page, "saveAbSlots")).at(-1)[0]);
    assert.equal(saved.length, 3);
    assert.equal(saved[0].girth, 30);
    for (const skipped of ["cal", "chassis", "power"]) assert.equal(skipped in saved[0], false, skipped);

    await page.evaluate(() => {
      window.__fake.setParam("cal", 1);
      window.__fake.setParam("girth", 70);
    });
    await settle(page);
    await shadow(page, ".ab-slot >> nth=0").click();
    await settle(page);
    assert.deepEqual(await writes(page, "cal"), []);
    assert.equal((await writes(page, "girth")).at(-1), 30);
    await page.close();
  });
});

describe("browser mode", () => {
  test("a preset applies the built-in table locally; Drive Cal stays, the generator comes on", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page);
    await inModule(page, (m) => {
      m.knobs.cal.set(2.5);
      m.knobs.output.set(-6);
      m.toggles.coloron.send(false);
    });
    await choosePreset(page, 3);
    const p = await inModule(page, (m) => ({ ...m.params }));
    assert.equal(p.cal, 2.5);
    assert.equal(p.output, 0);
    assert.equal(p.coloron, 1);
    assert.equal(p.girth, 15);
    assert.equal(p.lftune, 60);
    assert.equal(p.autogain, 0, "the Match switch is not part of the local table");
    assert.deepEqual((await zoneState(page)).zone, [1, 2]);
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
