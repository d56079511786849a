// The variable-mu faceplate page in a real browser, against a stand-in for the editor's native side.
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
  server = await servePage(describedPlugin("mu"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-mu");

const readout = (page, param) => text(page, `.knob[data-param="${param}"] .knob-readout`);

/** Sends `meters` frames 33 ms apart (virtual time, so the test does not wait). */
const sendMeters = (page, frames) =>
  inModule(
    page,
    (m, q, list) => {
      let now = m.displays.lastEventAt ?? 0;
      for (const f of list) {
        now += 33;
        m.displays.renderMeters(f, now);
      }
      return { cv: q(".act-cv .fill").style.width, bite: q(".act-bite .fill").style.width };
    },
    frames
  );

describe("page shell", () => {
  test("mounts the module at its natural size and draws both faces (screenshots kept for review)", async () => {
    const page = await openPage(browser, server, { viewport: { width: 388, height: 700 } });
    await settle(page);
    assert.equal(await page.title(), "JX Mu");
    const info = await inModule(page, (m) => ({ cls: m.constructor.name, w: m.naturalSize().w }));
    assert.deepEqual(info, { cls: "JxMuModule", w: 372 });

    // Every part of the front lies inside the module: nothing overflows the fixed face height.
    const overflow = await inModule(page, (m, q) => {
      const face = q(".front").getBoundingClientRect();
      return [...q(".front").querySelectorAll("*")].filter((el) => el.getBoundingClientRect().bottom > face.bottom + 0.5).length;
    });
    assert.equal(overflow, 0, "front content below the face");

    await page.evaluate(async () => {
      for (let i = 0; i < 40; i++) {
        window.__fake.emit("meters", { gr: 6 + 2 * Math.sin(i / 4), in: -12, out: -16, ag: 1.5, cv: 18, bite: i % 10 === 0 ? 0.8 : 0 });
        await new Promise((r) => setTimeout(r, 33));
      }
    });
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "mu-front.png") });
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(artifacts, "mu-rear.png") });
    const rearOverflow = await inModule(page, (m, q) => {
      const face = q(".rear").getBoundingClientRect();
      return [...q(".rear").querySelectorAll("*")].filter((el) => el.getBoundingClientRect().bottom > face.bottom + 0.5).length;
    });
    assert.equal(rearOverflow, 0, "rear content below the face");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});

describe("readouts", () => {
  // The formats themselves, including values between the relays' steps that a drag can reach.
  const formats = [
    { param: "bias", value: 0, shown: "ZERO" },
    { param: "bias", value: 0.004, shown: "+0%" },
    { param: "bias", value: -0.5, shown: "-50%" },
    { param: "pair", value: 0.005, shown: "MATCH" },
    { param: "pair", value: 0.006, shown: "1%" },
    { param: "input", value: 0, shown: "0.0 dB" },
    { param: "output", value: -3.5, shown: "-3.5 dB" },
    { param: "cal", value: 1.732, shown: "x1.73" },
  ];

  test("knob formats", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    for (const c of formats) {
      const shown = await inModule(page, (m, q, [id, v]) => m.knobs[id].def.fmt(v), [c.param, c.value]);
      assert.equal(shown, c.shown, `${c.param} = ${c.value}`);
    }
    await page.close();
  });

  test("knob readouts follow the relays", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    for (const [id, value, shown] of [["bias", 0.7, "+70%"], ["input", 8, "+8.0 dB"], ["iron", 2, "x2.00"]]) {
      await page.evaluate(([i, v]) => window.__fake.setParam(i, v), [id, value]);
      await settle(page, 20);
      assert.equal(await readout(page, id), shown, `${id} = ${value}`);
    }
    await page.close();
  });
});

describe("meters", () => {
  test("the CV bar spans 0 to 80 V and the Bite bar falls 3.0 per second", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    assert.equal((await sendMeters(page, [{ gr: 3, cv: 40, bite: 0 }])).cv, "50%");
    assert.equal((await sendMeters(page, [{ gr: 3, cv: 95, bite: 0 }])).cv, "100%");
    assert.equal((await sendMeters(page, [{ gr: 3, cv: -2, bite: 0 }])).cv, "0%");

    assert.equal((await sendMeters(page, [{ gr: 0, cv: 0, bite: 1 }])).bite, "100%");
    const zeros = Array.from({ length: 5 }, () => ({ gr: 0, cv: 0, bite: 0 }));
    const afterFive = parseFloat((await sendMeters(page, zeros)).bite);
    assert.ok(Math.abs(afterFive - 50.5) < 0.5, `${afterFive}% after 165 ms`);
    const empty = parseFloat((await sendMeters(page, [...zeros, zeros[0]])).bite);
    assert.equal(empty, 0, "empty one third of a second after a single bite");
    await page.close();
  });

  test("the gain-reduction number, PK and autogain readouts follow the events", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const frames = Array.from({ length: 90 }, () => ({ gr: 7.5, in: -10, out: -17, ag: -2.25, cv: 10, bite: 0 }));
    await sendMeters(page, frames);
    assert.equal(await text(page, ".gr-value"), "7.5");
    assert.equal(await text(page, ".gr-pk"), "PK 7.5");
    assert.equal(await text(page, ".ag-value"), "-2.3 dB");
    await sendMeters(page, [{ gr: 0, ag: 0 }]);
    assert.equal(await text(page, ".ag-value"), "+0.0 dB");
    await page.close();
  });
});

describe("controls", () => {
  test("switches send their choice index, steppers their value, toggles their inverse", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, '[data-param="timeconst"] button >> nth=3').click();
    await shadow(page, '[data-param="channelmode"] button >> nth=1').click();
    await shadow(page, '[data-param="mode"] button >> nth=1').click();
    await shadow(page, '.to-rear').click();
    await page.waitForTimeout(800);
    await shadow(page, '[data-param="unit"] button >> nth=1').click();
    await settle(page);
    const combo = (id) => page.evaluate((i) => window.__fake.writes(i).map((w) => w.payload.value), id);
    // Combo relays carry the choice index over the last index.
    assert.deepEqual(await combo("timeconst"), [3 / 5]);
    assert.deepEqual(await combo("channelmode"), [1 / 2]);
    assert.deepEqual(await combo("mode"), [1]);
    assert.deepEqual(await writes(page, "unit"), [2]);
    assert.equal(await inModule(page, (m) => m.unitStepper.label.textContent), "2");
    await page.evaluate(() => window.__fake.setParam("unit", 6));
    await settle(page);
    assert.equal(await inModule(page, (m) => m.unitStepper.label.textContent), "6 — Worn Pair");

    await shadow(page, ".to-front").click();
    await page.waitForTimeout(800);
    await shadow(page, '.delta').click();
    await settle(page);
    assert.deepEqual(await writes(page, "delta"), [true]);
    await page.close();
  });

  test("the wheel over a knob leaves its value alone", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const box = await shadow(page, '.knob[data-param="input"] .knob-face').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -200);
    await settle(page);
    assert.deepEqual(await writes(page, "input"), []);
    assert.equal(await readout(page, "input"), "0.0 dB");
    await page.close();
  });
});

describe("presets and the target zone", () => {
  test("the menu lists the presets with their targets and calls applyPreset with the index", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const options = await inModule(page, (m, q) => [...q(".presets").options].map((o) => [o.value, o.textContent]));
    assert.equal(options.length, 10);
    assert.deepEqual(options[0], ["-1", "Preset…"]);
    assert.deepEqual(options[1], ["0", "Manual Reference"]);
    assert.deepEqual(options[2], ["1", "Drum Bus Glue · 2–5 GR"]);
    assert.deepEqual(options[4], ["3", "Mastering Gentle · 0.5–2 GR"]);
    await shadow(page, ".presets").selectOption("4");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[4]]);
    assert.equal(await text(page, ".gr-aim"), "AIM 6–12");
    await shadow(page, ".presets").selectOption("0");
    await settle(page);
    assert.equal(await text(page, ".gr-aim"), "", "Manual Reference clears the zone");
    await page.close();
  });

  test("the zone shows while the character controls match, fades when mode moves, returns on the preset", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const visibility = (n) =>
      inModule(
        page,
        (m, q, k) => {
          for (let i = 0; i < k; i++) m.displays.renderMeters({ gr: 8, in: -10, out: -18 }, (m.displays.lastEventAt ?? 0) + 33);
          return m.zone.visibility;
        },
        n
      );
    await shadow(page, ".presets").selectOption("4");
    await page.waitForTimeout(650);
    assert.ok((await visibility(25)) > 0.9);
    await page.evaluate(() => window.__fake.setParam("input", 3));
    assert.ok((await visibility(3)) > 0.9, "a level control leaves the zone alone");
    await page.evaluate(() => window.__fake.setParam("mode", 0));
    assert.ok((await visibility(30)) < 0.05);
    await shadow(page, ".presets").selectOption("4");
    await page.waitForTimeout(650);
    assert.ok((await visibility(25)) > 0.9);
    await page.close();
  });
});

describe("browser mode", () => {
  test("presets set the knobs locally and the simulator moves the meters", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 300);
    await shadow(page, ".presets").selectOption("5");
    await settle(page);
    assert.equal(await readout(page, "bias"), "+70%");
    assert.equal(await readout(page, "input"), "+8.0 dB");
    await shadow(page, ".presets").selectOption("0");
    await settle(page);
    assert.equal(await readout(page, "bias"), "ZERO");
    assert.equal(await inModule(page, (m) => m.displays.lastEventAt !== null), true, "simulator frames arrive");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
