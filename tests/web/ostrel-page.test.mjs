// The curve compressor's faceplate page in a real browser, against a stand-in for its editor.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { describedPlugin, launchBrowser, moduleQueries, openPage, servePage, settle } from "./harness.mjs";
import { overflows, overlaps, painted, texts } from "./look.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const artifacts = path.join(here, "artifacts");

let server;
let browser;

before(async () => {
  server = await servePage(describedPlugin("ostrel"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-ostrel");

const value = (page, id) => page.evaluate((i) => window.__fake.values[i], id);
const emit = (page, eventId, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [eventId, payload]);
const setParam = (page, id, v) => page.evaluate(([i, x]) => window.__fake.setParam(i, x), [id, v]);

const meters = (extra = {}) => ({ gr: 0, in: -30, out: -30, ag: 0, cell: 0, dist: 0, det: 0, snap: 0, hits: 0, rail: 1, ...extra });

describe("page shell", () => {
  test("serves the module at its natural size, and both faces flip (screenshots kept for review)", async () => {
    server.requests.length = 0;
    const page = await openPage(browser, server, { viewport: { width: 744, height: 638 } });
    await settle(page);
    assert.deepEqual([...new Set(server.requests)].sort(), ["/", "/juce/check_native_interop.js", "/juce/index.js", "/jx-ostrel.js"]);
    assert.equal(await page.title(), "JX Ostrel");
    const info = await inModule(page, (m) => ({ size: m.naturalSize(), cls: m.constructor.name }));
    assert.deepEqual(info, { size: { w: 728, h: 622 }, cls: "JxOstrelModule" });

    await page.evaluate(async () => {
      for (let i = 0; i < 40; i++) {
        window.__fake.emit("meters", {
          gr: 9 + 3 * Math.sin(i / 4), in: -10, out: -16, ag: 2.5, cell: 0.35, dist: 0.01, det: 0.6, snap: 8.2,
          hits: i < 25 ? 1 : 2, rail: 1,
          ...(i === 30 ? { atkscope: Array.from({ length: 144 }, (_, k) => Math.min(9, k * 0.3)), atkspan: 12, atkms: 0.8 } : {}),
        });
        await new Promise((r) => setTimeout(r, 33));
      }
    });
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "ostrel-front.png") });
    const box = await page.locator("jx-ostrel").boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [712, 606]);

    // Every part of the front face lies inside the faceplate.
    const overflow = await inModule(page, (m, q) => {
      const face = q(".front").getBoundingClientRect();
      return [...q(".front").querySelectorAll("button, canvas, .knob, .ladder-dot")]
        .map((el) => el.getBoundingClientRect())
        .filter((r) => r.width > 0 && (r.right > face.right + 0.5 || r.bottom > face.bottom + 0.5)).length;
    });
    assert.equal(overflow, 0);

    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(artifacts, "ostrel-rear.png") });
    assert.equal(await inModule(page, (m, q) => q(".module").classList.contains("flipped") && q(".front").inert), true);
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("asks for its UI state once at mount and shows the build", async () => {
    const page = await openPage(browser, server);
    await settle(page, 150);
    assert.equal((await calls(page, "getUiState")).length, 1);
    assert.equal(await text(page, ".build"), "V 0.6.0 · built 2025-03-01 10:00");
    await page.close();
  });
});

describe("transfer curve and effective times", () => {
  test("readouts gain their effective times, and the curve turns measured, only with the first transfer", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    assert.equal(await text(page, '.knob[data-param="attack"] .knob-readout'), "5.0");
    assert.equal(await text(page, '.knob[data-param="release"] .knob-readout'), "5.0");
    // The approximation: 6:1 from -24 dB with a 6 dB knee holds 0 dB in at -24 + 24/6.
    const simulated = await inModule(page, (m) => m.displays.curve().out.at(-1));
    assert.ok(Math.abs(simulated - (-24 + 24 * (1 - 5 / 6) )) < 1e-9, String(simulated));

    const ins = Array.from({ length: 31 }, (_, i) => -60 + 2 * i);
    await emit(page, "transfer", { in: ins, out: ins.map((x) => Math.min(x, -30)), effective: { attackms: 1.2247, releases: 0.418, ratio: 6 } });
    await settle(page);
    assert.equal(await text(page, '.knob[data-param="attack"] .knob-readout'), "5.0 · 1.2 ms");
    assert.equal(await text(page, '.knob[data-param="release"] .knob-readout'), "5.0 · 418 ms");
    assert.equal(await inModule(page, (m) => m.displays.curve().out.at(-1)), -30);
    await page.close();
  });

  const times = [
    { attackms: 0.05, releases: 0.02, attack: "50 µs", release: "20 ms" },
    { attackms: 30, releases: 3.5, attack: "30.0 ms", release: "3.5 s" },
    { attackms: 150, releases: 20, attack: "150 ms", release: "20.0 s" },
  ];
  test("effective times read in µs, ms or s by size", async () => {
    const page = await openPage(browser, server);
    for (const t of times) {
      await emit(page, "transfer", { in: [-60, 0], out: [-60, 0], effective: { attackms: t.attackms, releases: t.releases, ratio: 1e9 } });
      await settle(page, 30);
      assert.equal(await text(page, '.knob[data-param="attack"] .knob-readout'), `5.0 · ${t.attack}`);
      assert.equal(await text(page, '.knob[data-param="release"] .knob-readout'), `5.0 · ${t.release}`);
      // The longest readouts still keep clear of their neighbours and inside the faceplate.
      await painted(page);
      assert.deepEqual(overlaps(await texts(page, "jx-ostrel")), [], `${t.attack} / ${t.release}`);
      assert.deepEqual(await overflows(page, "jx-ostrel"), []);
    }
    await page.close();
  });

  test("before a transfer the approximate curve follows ratio, British mode and the 2:1 knee", async () => {
    const page = await openPage(browser, server);
    const at = (level) => inModule(page, (m, q, l) => m.displays.curve().out[(l + 60) / 2], level);
    await setParam(page, "ratio", 7);
    await settle(page);
    assert.ok(Math.abs((await at(0)) - -20) < 1e-9, "Nuke holds the threshold");
    await setParam(page, "ratio", 0);
    await setParam(page, "brit", true);
    await settle(page);
    assert.ok(Math.abs((await at(0)) - -11) < 1e-9, "British 1:1 is capped at 11 dB");
    await setParam(page, "brit", false);
    await setParam(page, "ratio", 1);
    await setParam(page, "release", 10);
    await settle(page);
    // 2:1 with a 30 dB knee: at -30 dB in the parabola gives 0.5 x 15^2 / 60.
    assert.ok(Math.abs((await at(-30)) - (-30 - (0.5 * 225) / 60)) < 1e-9);
    await page.close();
  });
});

describe("readouts", () => {
  const cases = [
    { id: "dist", v: 1.004, shown: "CAL" },
    { id: "dist", v: 0.996, shown: "CAL" },
    { id: "dist", v: 1.01, shown: "x1.01" },
    { id: "dist", v: 2, shown: "x2.00" },
    { id: "pair", v: 0.004, shown: "MATCH" },
    { id: "pair", v: 0.42, shown: "42%" },
    { id: "cal", v: 1.732, shown: "x1.73" },
    { id: "input", v: 6, shown: "+6.0 dB" },
    { id: "input", v: 0, shown: "0.0 dB" },
    { id: "output", v: -3.5, shown: "-3.5 dB" },
    { id: "link", v: 37, shown: "37%" },
  ];
  test("knob readouts", async () => {
    const page = await openPage(browser, server);
    for (const c of cases) {
      await setParam(page, c.id, c.v);
      await settle(page, 20);
      assert.equal(await text(page, `.knob[data-param="${c.id}"] .knob-readout`), c.shown, `${c.id} = ${c.v}`);
    }
    await page.close();
  });

  test("log knobs step by 1.06 on the arrow keys", async () => {
    const page = await openPage(browser, server);
    await shadow(page, '.to-rear').click();
    await page.waitForTimeout(800);
    await shadow(page, '.knob[data-param="dist"] .knob-face').focus();
    await page.keyboard.press("ArrowUp");
    await settle(page);
    assert.ok(Math.abs((await value(page, "dist")) - 1.06) < 1e-4);
    await page.close();
  });
});

describe("meters", () => {
  test("the first meters frame is never a hit; a later change of hits shows SNAP for 4 s", async () => {
    const page = await openPage(browser, server);
    await inModule(page, (m) => {
      m.displays.renderMeters({ gr: 3, hits: 7, snap: 9.5 }, 1000);
      m.displays.renderMeters({ gr: 3, hits: 7, snap: 9.5 }, 1033);
    });
    assert.equal(await text(page, ".snap"), "");
    await inModule(page, (m) => m.displays.renderMeters({ gr: 3, hits: 8, snap: 4.25 }, 1066));
    assert.equal(await text(page, ".snap"), "· SNAP 4.3 dB");
    await inModule(page, (m) => {
      for (let t = 1166; t < 1066 + 3900; t += 100) m.displays.renderMeters({ gr: 3, hits: 8, snap: 4.25 }, t);
    });
    assert.equal(await text(page, ".snap"), "· SNAP 4.3 dB");
    await inModule(page, (m) => {
      for (let t = 4966; t < 5300; t += 100) m.displays.renderMeters({ gr: 3, hits: 8, snap: 4.25 }, t);
    });
    assert.equal(await text(page, ".snap"), "");
    await page.close();
  });

  test("dot ladder, distortion lights, Cell and Det bars", async () => {
    const page = await openPage(browser, server);
    const state = (frame) =>
      inModule(page, (m, q, f) => {
        m.displays.prime(f);
        m.displays.renderMeters(f);
        return {
          lit: m.$$(".ladder-dot.lit").map((d) => Number(d.dataset.db)),
          low: q(".light-low").classList.contains("lit"),
          red: q(".light-red").classList.contains("lit"),
          cell: q(".act-cell .fill").style.width,
          det: q(".act-det .fill").style.width,
        };
      }, frame);
    const quiet = await state(meters({ gr: 0, dist: 0.002, cell: 0, det: 0.25 }));
    assert.deepEqual(quiet, { lit: [], low: false, red: false, cell: "0%", det: "25%" });
    const busy = await state(meters({ gr: 12, dist: 0.0025, cell: 12 / 26, det: 1.7 }));
    assert.deepEqual(busy.lit, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12]);
    assert.equal(busy.low, true);
    assert.equal(busy.red, false);
    assert.equal(busy.det, "100%");
    const red = await state(meters({ gr: 30, dist: 0.03 }));
    assert.equal(red.lit.length, 16);
    assert.equal(red.red, true);
    await page.close();
  });

  test("a new attack capture becomes the trace and the previous one its ghost", async () => {
    const page = await openPage(browser, server);
    const scope = (values, ms, span) => inModule(page, (m, q, a) => {
      m.displays.renderMeters({ gr: 2, atkscope: a.values, atkms: a.ms, atkspan: a.span });
      return { n: m.displays.scope && m.displays.scope.length, ghost: m.displays.scopePrev && m.displays.scopePrev.length,
               ms: m.displays.scopeMs, span: m.displays.scopeSpan };
    }, { values, ms, span });
    assert.deepEqual(await scope(Array(8).fill(1), 1, 12), { n: null, ghost: null, ms: -1, span: 12 });
    assert.deepEqual(await scope(Array(144).fill(2), 0.5, 6), { n: 144, ghost: null, ms: 0.5, span: 6 });
    assert.deepEqual(await scope(Array(144).fill(3), -1, 0), { n: 144, ghost: 144, ms: -1, span: 12 });
    await page.close();
  });
});

describe("controls", () => {
  test("the ratio ladder picks a curve by row and the step button wraps", async () => {
    const page = await openPage(browser, server);
    await shadow(page, '.ladder button[data-index="7"]').click();
    await settle(page);
    assert.equal(await value(page, "ratio"), 7);
    await shadow(page, ".ratio-step").click();
    await settle(page);
    assert.equal(await value(page, "ratio"), 0);
    await shadow(page, ".ratio-step").click();
    await settle(page);
    assert.equal(await value(page, "ratio"), 1);
    await page.close();
  });

  test("toggles and segments reach their parameters", async () => {
    const page = await openPage(browser, server);
    const clicks = [
      ['[data-param="brit"]', "brit", true],
      ['[data-param="audiohp"]', "audiohp", true],
      ['[data-param="imagelink"]', "imagelink", true],
      ['[data-param="delta"]', "delta", true],
      ['[data-param="sclisten"]', "sclisten", true],
      ['.slot-audiomode button[data-index="2"]', "audiomode", 2],
      ['.slot-detmode button[data-index="3"]', "detmode", 3],
      ['.slot-autogain button[data-index="1"]', "autogain", 1],
      [".slot-color button:first-child", "coloron", false],
      [".slot-color button:last-child", "coloron", true],
      ['[data-param="power"]', "power", false],
    ];
    for (const [selector, id, expected] of clicks) {
      await shadow(page, selector).click();
      await settle(page, 30);
      assert.equal(await value(page, id), expected, selector);
    }
    assert.equal(await inModule(page, (m, q) => q(".module").classList.contains("off")), true);
    await page.close();
  });

  test("the unit and frame steppers clamp at their ends", async () => {
    const page = await openPage(browser, server);
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    const down = (slot) => shadow(page, `${slot} button:first-child`).click();
    const up = (slot) => shadow(page, `${slot} button:last-child`).click();

    await down(".slot-unit");
    await settle(page);
    assert.equal(await value(page, "unit"), 1);
    assert.equal(await text(page, ".slot-unit .stepper-value"), "1 — Calibrated");
    for (let i = 0; i < 9; i++) await up(".slot-unit");
    await settle(page);
    assert.equal(await value(page, "unit"), 8);
    // One write per real step; pressing past an end sends nothing.
    assert.deepEqual(await writes(page, "unit"), [2, 3, 4, 5, 6, 7, 8]);
    await setParam(page, "unit", 6);
    await settle(page);
    assert.equal(await text(page, ".slot-unit .stepper-value"), "6 — The Hot One");

    for (let i = 0; i < 5; i++) await up(".slot-frame");
    await settle(page);
    assert.equal(await value(page, "chassis"), 4);
    assert.equal(await text(page, ".slot-frame .stepper-value"), "Frame 4");
    for (let i = 0; i < 5; i++) await down(".slot-frame");
    await settle(page);
    assert.equal(await value(page, "chassis"), 1);
    assert.deepEqual(await writes(page, "chassis"), [2, 3, 4, 3, 2, 1]);
    await page.close();
  });

  test("presets arm the GR zone; a preset without a range clears it, and moving Attack fades it", async () => {
    const page = await openPage(browser, server);
    const options = await inModule(page, (m, q) => [...q(".presets").options].map((o) => o.textContent));
    assert.equal(options.length, 12);
    assert.equal(options[2], "Vocal 6:1 Classic · 3–8 GR");
    assert.equal(options[1], "Factory Start 6:1");

    await shadow(page, ".presets").selectOption("1");
    await page.waitForTimeout(650);
    assert.deepEqual(await calls(page, "applyPreset"), [[1]]);
    assert.equal(await text(page, ".gr-aim"), "AIM 3–8");
    const visibility = () => inModule(page, (m) => {
      for (let i = 0; i < 30; i++) m.displays.renderMeters({ gr: 5 }, performance.now() + 1000 + i * 100);
      return m.zone.visibility;
    });
    assert.ok((await visibility()) > 0.9);
    await setParam(page, "attack", 7);
    await settle(page);
    assert.equal(await visibility(), 0);

    await shadow(page, ".presets").selectOption("0");
    await settle(page);
    assert.equal(await text(page, ".gr-aim"), "");
    assert.equal(await inModule(page, (m) => m.zone.range), null);
    await page.close();
  });
});

describe("browser mode", () => {
  test("runs the simulator without an editor and hides the A/B/C slots", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 400);
    const state = await inModule(page, (m, q) => ({ bus: m.bus, abc: !!q(".abc"), shown: m.displays.lastEventAt !== null }));
    assert.deepEqual(state, { bus: null, abc: false, shown: true });
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
