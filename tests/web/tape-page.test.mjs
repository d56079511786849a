// The tape machine's faceplate page in a real browser, against a stand-in for its editor.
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
  server = await servePage(describedPlugin("tape"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, calls, shadow } = moduleQueries("jx-tape");


async function meterFrames(page, frame, count) {
  await page.evaluate(
    async ([f, n]) => {
      for (let i = 0; i < n; i++) {
        window.__fake.emit("meters", f);
        await new Promise((r) => setTimeout(r, 33));
      }
    },
    [frame, count]
  );
}

describe("page shell", () => {
  test("loads the module at its size, says it is ready and shows its front", async () => {
    const page = await openPage(browser, server);
    await settle(page, 150);
    assert.equal(await page.title(), "JX Tape");
    const info = await inModule(page, (m) => ({ cls: m.constructor.name, width: m.naturalSize().w }));
    assert.deepEqual(info, { cls: "JxTapeModule", width: 712 + 16 });
    const ready = await page.evaluate(() => window.__fake.sent.filter((s) => s.eventId === "uiReady").map((s) => s.payload));
    assert.deepEqual(ready, [{}]);
    await meterFrames(page, { in: -14, out: -15, ag: 1.5, flux: 0.4, speed: 15, wear: 0.1, ips: 15 }, 20);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "tape-front.png") });
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});

describe("transport well", () => {
  test("the state line reads the tape speed against the selected speed and varispeed", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const cases = [
      { speed: 0, expect: "STOPPED" },
      { speed: 0.015, expect: "STOPPED" },
      { speed: 15, expect: "LOCKED" },
      { speed: 14.7, expect: "LOCKED" },
      { speed: 9, expect: "SPOOLING" },
    ];
    for (const c of cases) {
      await meterFrames(page, { in: -20, out: -20, ag: 0, flux: 0, speed: c.speed, wear: 0, ips: c.speed }, 1);
      assert.equal(await text(page, ".state-line"), c.expect, `speed ${c.speed}`);
    }
    // At 7.5 ips with +2 semitones the locked speed is 8.42 ips.
    await page.evaluate(() => {
      window.__fake.setParam("speed", 1);
      window.__fake.setParam("varispeed", 2);
    });
    await meterFrames(page, { speed: 8.42 }, 1);
    assert.equal(await text(page, ".state-line"), "LOCKED");
    assert.equal(await text(page, ".speed-value"), "8.42");
    await meterFrames(page, { speed: 7.5 }, 1);
    assert.equal(await text(page, ".state-line"), "SPOOLING");
    await page.close();
  });

  test("meter fields that are missing or not numbers fall back instead of breaking the display", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    await meterFrames(page, { in: "loud", out: null, ag: "x", flux: {}, speed: "fast", wear: [] }, 3);
    assert.equal(await text(page, ".speed-value"), "0.00");
    assert.equal(await text(page, ".state-line"), "STOPPED");
    assert.equal(await text(page, ".match-value"), "0.0 dB");
    const widths = await inModule(page, (m, q) => [".act-flux", ".act-wear"].map((s) => q(`${s} .fill`).style.width));
    assert.deepEqual(widths, ["0%", "0%"]);
    await meterFrames(page, { ag: -2.34, speed: 30 }, 1);
    assert.equal(await text(page, ".match-value"), "-2.3 dB");
    assert.equal(await text(page, ".speed-value"), "30.0");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});

describe("controls", () => {
  test("the transport button names its state and the unit stepper stamps the plate", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    assert.equal(await text(page, "button.transport"), "PLAY · MOTOR ENGAGED");
    await page.evaluate(() => window.__fake.setParam("transport", 0));
    await settle(page);
    assert.equal(await text(page, "button.transport"), "STOP · BRAKE");

    await page.evaluate(() => window.__fake.setParam("unit", 8));
    await settle(page);
    assert.equal(await text(page, ".plate-unit"), "JX-0004-08");
    assert.equal(await text(page, ".slot-unit .stepper-value"), "8 · OLD MOTOR");
    await page.evaluate(() => window.__fake.setParam("callevel", 2));
    await settle(page);
    assert.equal(await text(page, ".plate-cal"), "500 nWb/m");
    await page.close();
  });

  test("the stock segment shows the page's names and a preset asks the editor", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const labels = await inModule(page, (m, q) => [...q(".slot-stock").querySelectorAll("button")].map((b) => b.textContent));
    assert.deepEqual(labels, ["Workhorse", "High Output", "Old Reel"]);
    await shadow(page, "select.presets").selectOption("4");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[4]]);
    await page.close();
  });

  test("knob readouts follow the parameter text rules", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const cases = [
      ["bias", 0, "CAL"], ["bias", 0.28, "+28%"], ["azimuth", -0.3, "-30%"], ["varispeed", 0, "ZERO"],
      ["varispeed", -1.5, "-1.50 st"], ["noise", 0, "OFF"], ["noise", 0.32, "32%"], ["input", 9, "+9.0 dB"],
      ["pair", 0, "MATCH"], ["cal", 1.732, "x1.73"], ["mix", 50, "50%"],
    ];
    for (const [id, v, expected] of cases) {
      await page.evaluate(([i, x]) => window.__fake.setParam(i, x), [id, v]);
      await settle(page, 20);
      const shown = await inModule(page, (m, q, i) => q(`.knob[data-param="${i}"] .knob-readout`).textContent, id);
      assert.equal(shown, expected, `${id} = ${v}`);
    }
    await page.close();
  });
});

describe("transfer display", () => {
  test("draws the editor's curve in every payload form and ignores junk", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const flat = [];
    for (let i = -60; i <= 6; i += 2) flat.push(i, Math.min(i, -6 + (i + 6) * 0.3));
    const forms = [flat, { points: flat }, { values: flat }, flat.reduce((a, v, i) => (i % 2 ? a : [...a, { in: v, out: flat[i + 1] }]), [])];
    for (const form of forms) {
      await page.evaluate((t) => window.__fake.emit("transfer", t), form);
      await settle(page, 30);
      const last = await inModule(page, (m) => m.transfer && m.transfer[m.transfer.length - 1]);
      assert.deepEqual(last, [6, -6 + 12 * 0.3 > 6 ? 6 : Math.min(6, -6 + 12 * 0.3)]);
    }
    await page.evaluate(() => window.__fake.emit("transfer", "nonsense"));
    await settle(page, 30);
    assert.ok(await inModule(page, (m) => Array.isArray(m.transfer)), "a bad payload keeps the last curve");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("browser mode shows the approximation and a simulated machine", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 400);
    assert.equal(await inModule(page, (m) => m.transfer), null);
    assert.ok(await inModule(page, (m, q) => q(".ab-host").hidden), "no A/B/C without an editor");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
