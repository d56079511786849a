// The tape echo faceplate page in a real browser, against a stand-in for the editor's native side,
// and opened straight from its file with the browser simulator.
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
  server = await servePage(describedPlugin("echo"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-echo");

const meters = { in: -12, out: -11, ips: 4.56, motor: 0.5, gain: 0.49, sat: 0.1, splice: 0.2, ghost: -50, spring: 0, rail: 1 };

/** Sends `count` meter frames 33 ms apart. */
const pushMeters = (page, frame, count = 1) =>
  page.evaluate(
    async ([f, n]) => {
      for (let i = 0; i < n; i++) {
        window.__fake.emit("meters", f);
        await new Promise((r) => setTimeout(r, 33));
      }
    },
    [{ ...meters, ...frame }, count]
  );

const lamps = (page) =>
  inModule(page, (m, q) => ({
    heads: [...m.shadowRoot.querySelectorAll(".lamp-head")].map((l) => l.classList.contains("lit")),
    spring: q(".lamp-spring").classList.contains("lit"),
    name: q(".mode-name").textContent,
  }));

describe("faceplate", () => {
  test("one document at its natural size, front and rear (screenshots kept for review)", async () => {
    server.requests.length = 0;
    const page = await openPage(browser, server, { viewport: { width: 728, height: 622 } });
    await settle(page);
    assert.deepEqual([...new Set(server.requests)].sort(), ["/", "/juce/check_native_interop.js", "/juce/index.js"]);
    assert.equal(await page.title(), "JX ECHO");
    assert.deepEqual(await inModule(page, (m) => m.naturalSize()), { w: 728, h: 622 });
    await pushMeters(page, { sat: 0.9, gain: 1.25, ghost: -30, spring: 0.2 }, 10);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "echo-front.png") });
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(artifacts, "echo-rear.png") });
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("the mode grid lights its heads and the spring, and names the mode", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const labels = await inModule(page, (m) => [...m.shadowRoot.querySelectorAll(".mode-grid > button")].map((b) => b.getAttribute("aria-label")));
    assert.equal(labels.length, 12);
    assert.equal(labels[10], "Mode 11: ALL + SPRING");

    const cases = [
      { index: 3, heads: [true, true, false], spring: false, name: "HEADS 1+2" },
      { index: 8, heads: [false, false, true], spring: true, name: "HEAD 3 + SPRING" },
      { index: 11, heads: [false, false, false], spring: true, name: "SPRING ONLY" },
    ];
    for (const c of cases) {
      await page.evaluate((i) => window.__fake.setParam("mode", i), c.index);
      await settle(page);
      assert.deepEqual(await lamps(page), { heads: c.heads, spring: c.spring, name: c.name }, `mode index ${c.index}`);
    }

    await shadow(page, ".mode-grid > button >> nth=6").click();
    await shadow(page, ".slot-arrow button >> nth=2").click();
    // Choices go out normalised: index 6 of 0 .. 11, index 2 of 0 .. 2.
    assert.deepEqual(await writes(page, "mode"), [6 / 11]);
    assert.deepEqual(await writes(page, "arrow"), [1]);
    await page.close();
  });

  test("the rate reads as the third head's delay, and the loop diagram follows the tape", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    assert.equal(await text(page, '[data-param="rate"] .knob-readout'), "362 ms · 4.6 ips");
    // Before the first meters frame the diagram takes its speed from the knob.
    assert.equal(await inModule(page, (m, q) => q(".loop").dataset.times), "121,241,362");

    await pushMeters(page, { ips: 13 });
    assert.equal(await inModule(page, (m, q) => q(".loop").dataset.times), "42,85,127");

    const lit = (name) => inModule(page, (m, q, n) => [q(`.lamp-${n}`).classList.contains("lit"), q(`.lamp-${n}`).classList.contains("hot")], name);
    await pushMeters(page, { sat: 0.5, gain: 1.0, ghost: -45 });
    assert.deepEqual([await lit("sat"), await lit("unity"), await lit("ghost")], [[true, false], [true, false], [false, false]]);
    await pushMeters(page, { sat: 0.9, gain: 1.3, ghost: -20 });
    assert.deepEqual([await lit("sat"), await lit("unity"), await lit("ghost")], [[true, true], [true, true], [true, false]]);
    await page.close();
  });

  test("presets go to the editor; slots never store or recall Drive Cal, the frame or power", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const names = await inModule(page, (m, q) => [...q("select.presets").options].map((o) => o.textContent));
    assert.equal(names.length, 9);
    assert.equal(names[0], "PRESET…");
    assert.equal(names[8], "Runaway (Demo)");
    await shadow(page, "select.presets").selectOption("4");
    assert.deepEqual(await calls(page, "applyPreset"), [[4]]);
    assert.equal(await inModule(page, (m, q) => q("select.presets").value), "-1");

    await page.evaluate(() => {
      window.__fake.setParam("cal", 2);
      window.__fake.setParam("intensity", 0.6);
    });
    await settle(page);
    await shadow(page, ".ab-slot >> nth=0").click();
    await settle(page);
    const saved = JSON.parse((await calls(page, "saveAbSlots")).at(-1)[0]);
    assert.equal(saved.length, 3);
    assert.ok(Math.abs(saved[0].intensity - 0.6) < 1e-6);
    for (const skipped of ["cal", "chassis", "power"]) assert.equal(skipped in saved[0], false, skipped);

    await page.evaluate(() => {
      window.__fake.setParam("cal", 1);
      window.__fake.setParam("intensity", 0.2);
    });
    await settle(page);
    await shadow(page, ".ab-slot >> nth=0").click();
    await settle(page);
    assert.deepEqual(await writes(page, "cal"), []);
    assert.deepEqual(await writes(page, "power"), []);
    assert.ok(Math.abs((await writes(page, "intensity")).at(-1) - 0.6) < 1e-6);
    await page.close();
  });

  test("slots the editor hands back that are not three entries leave every slot empty", async () => {
    for (const abSlots of ["{}", "[1, 2]", "not json"]) {
      const page = await openPage(browser, server, { bridge: { abSlots } });
      await settle(page);
      const filled = await inModule(page, (m) => m.ab.slots.filter((s) => s !== null).length);
      assert.equal(filled, 0, abSlots);
      assert.deepEqual(page.jxErrors, []);
      await page.close();
    }
  });
});

describe("browser mode", () => {
  test("the document on its own (as opened from a file): the simulator runs and a preset applies locally, keeping Drive Cal", async () => {
    const file = path.join(server.plugin.servedDir, "index.html");
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    // The browser here reaches nothing but the test server, so the file's bytes are loaded as the
    // document itself: no server behind it and no editor, as when it is opened from disk.
    await page.setContent(fs.readFileSync(file, "utf8"));
    await page.waitForFunction(() => document.querySelector("jx-echo")?.inner);
    await page.waitForTimeout(600);
    const simulated = await inModule(page, (m) => m.lastMeters && Number.isFinite(m.lastMeters.ips));
    assert.equal(simulated, true, "the simulator feeds the meters");

    await inModule(page, (m) => {
      m.knobs.cal.set(2.5);
      m.knobs.output.set(-6);
      m.toggles.coloron.send(false);
    });
    await shadow(page, "select.presets").selectOption("3");
    const p = await inModule(page, (m) => ({ ...m.params }));
    assert.equal(p.cal, 2.5);
    assert.equal(p.output, 0);
    assert.equal(p.coloron, 1);
    assert.equal(p.mode, 5);
    assert.equal(p.bass, 0.35);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
