// The channel strip's page in a real browser: as a file on its simulator, and against a stand-in
// for its editor (presets, meters, curves, snap tables, views, the face-size reports of its fit).
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";
import { describedPlugins, launchBrowser, moduleQueries, openPage, servePage, settle } from "./harness.mjs";
import { painted } from "./look.mjs";

const plugin = describedPlugins().find((p) => p.name === "strip");
const { inModule, text, writes, calls, shadow } = moduleQueries("jx-strip");

// The parameters the page leaves to the host and the presets (no control shows them), as the
// plug-in's conformance file lists them.
const notShown = plugin ? JSON.parse(fs.readFileSync(plugin.conformanceFile, "utf8")).page?.unbound ?? [] : [];

const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
const setParam = (page, id, v) => page.evaluate(([i, x]) => window.__fake.setParam(i, x), [id, v]);
const readout = (page, param) => text(page, `.knob[data-param="${param}"] .knob-readout`);
const lit = (page, param) => inModule(page, (m, q, p) => q(`[data-param="${p}"] > button.on`)?.textContent ?? null, param);
const shown = (page, selector) => inModule(page, (m, q, s) => [...m.querySelectorAll(s)].some((el) => el.checkVisibility()), selector);

/** Sets parameters as the host would and lets the page redraw. */
async function setParams(page, values) {
  for (const [id, v] of Object.entries(values)) await setParam(page, id, v);
  await settle(page, 40);
}

describe("strip page", { skip: !plugin && "the strip plug-in is not registered in this build" }, () => {
  let server;
  let browser;

  before(async () => {
    server = await servePage(plugin);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const open = async (options = {}) => {
    const page = await openPage(browser, server, { viewport: { width: 756, height: 560 }, ...options });
    await page.waitForFunction(() => document.querySelector("[data-jx-page]").hasAttribute("data-ready"));
    return page;
  };

  test("opened as a file it runs on its simulator: controls answer, presets apply, no meters", async () => {
    const page = await open({ bridge: null });
    assert.equal(await page.title(), "JX Strip");
    assert.equal(await page.evaluate(() => typeof window.__JUCE__), "undefined");
    assert.equal(await text(page, '[data-read="build"]'), "BROWSER SIM");

    await shadow(page, '.knob[data-param="input"] .knob-face').hover();
    await page.mouse.wheel(0, -100);
    await settle(page);
    assert.notEqual(await readout(page, "input"), "+0.0", "the wheel moves a knob");

    const names = plugin.presets.map((p) => p.name);
    assert.deepEqual(await inModule(page, (m, q) => [...q("select.presets").options].map((o) => o.textContent)), ["PRESET…", ...names]);
    const grind = names.indexOf("Bass - Grind");
    await shadow(page, "select.presets").selectOption(String(grind));
    await settle(page);
    assert.equal(await lit(page, "premodel"), "76", "the preset's law");
    assert.equal(await readout(page, "input"), "+0.0", "what the preset leaves out returns to its default");
    assert.equal(await inModule(page, (m, q) => q("select.presets").value), "-1");

    assert.equal(await text(page, '[data-read="in"]'), "−∞");
    assert.equal(await text(page, '[data-read="gr"]'), "0.0");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("a chosen preset goes to the editor by its index and the menu shows PRESET… again", async () => {
    const page = await open();
    await shadow(page, "select.presets").selectOption("3");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[3]]);
    assert.equal(await inModule(page, (m, q) => q("select.presets").selectedOptions[0].textContent), "PRESET…");
    assert.equal(await lit(page, "premodel"), "12", "the editor's echo of the preset reaches the face");
    await shadow(page, ".mark").click();
    await shadow(page, ".col-name >> nth=0").click();
    await settle(page);
    assert.equal((await calls(page, "bringToFront")).length, 1, "presses raise the host window, at most once in 400 ms");
    await page.close();
  });

  test("every control writes its own parameter; only the parameters left to the host have none", async () => {
    const page = await open();
    await page.evaluate(() => {
      const face = document.querySelector("[data-jx-page]");
      for (const k of face.querySelectorAll(".knob[data-param] .knob-face"))
        k.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, bubbles: true, cancelable: true }));
      for (const b of face.querySelectorAll("button[data-toggle]")) b.click();
      for (const seg of face.querySelectorAll("[data-param]:not(.knob)")) seg.querySelector("button:not(.on)").click();
      for (const s of face.querySelectorAll("select[data-select]")) {
        s.value = s.value === "0" ? "1" : "0";
        s.dispatchEvent(new Event("change"));
      }
    });
    await settle(page);
    const written = await page.evaluate(() => [...new Set(window.__fake.sent.filter((m) => m.payload.eventType === "valueChanged").map((m) => m.eventId.replace(/^__juce__(slider|toggle|comboBox)/, "")))]);
    const expected = plugin.parameters.map((p) => p.id).filter((id) => !notShown.includes(id));
    assert.deepEqual([...written].sort(), [...expected].sort());
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("a curves event whose transfer starts at -1 dB or above keeps the transfer shown", async () => {
    const page = await open();
    const thumb = () => inModule(page, (m, q) => q("canvas.transfer").toDataURL());
    const curves = (cout) => ({
      eqf: [20, 1000, 20000], eqdb: [0, 3, 0],
      cin: Array.from({ length: 17 }, (_, i) => -48 + 3 * i), cout,
    });
    const sketch = await thumb();
    for (const ignored of [Array(17).fill(0), Array(17).fill(-0.5), [-40]]) {
      await emit(page, "curves", curves(ignored));
      await settle(page, 40);
      assert.equal(await thumb(), sketch, `before a measurement: ${ignored.slice(0, 2)}`);
    }
    const measured = Array.from({ length: 17 }, (_, i) => Math.min(-48 + 3 * i, -20 + (3 * i - 28) / 4));
    await emit(page, "curves", curves(measured));
    await settle(page, 40);
    const shownTransfer = await thumb();
    assert.notEqual(shownTransfer, sketch, "a measured transfer replaces the sketch");
    for (const ignored of [Array(17).fill(0), [0, -3, -6], "none"]) {
      await emit(page, "curves", curves(ignored));
      await settle(page, 40);
      assert.equal(await thumb(), shownTransfer, `after a measurement: ${String(ignored).slice(0, 8)}`);
    }
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("the clip readout shows peak and average only while the clip guard is in", async () => {
    const page = await open();
    const frame = { in: -20, out: -20, clipmax: 2.34, clipavg: 0.71 };
    await emit(page, "meters", frame);
    assert.equal(await text(page, '[data-read="clip"]'), "PK — · AVG —");
    await setParams(page, { clipin: 1 });
    await emit(page, "meters", frame);
    assert.equal(await text(page, '[data-read="clip"]'), "PK 2.3 · AVG 0.7");
    await setParams(page, { clipin: 0 });
    assert.equal(await text(page, '[data-read="clip"]'), "PK — · AVG —", "switching the guard out clears it at once");
    await page.close();
  });

  test("the stepped EQ models snap their knobs on release and on the wheel; the others move freely", async () => {
    const page = await open();
    const wheelUp = async (param) => {
      await shadow(page, `.knob[data-param="${param}"] .knob-face`).hover();
      await page.mouse.wheel(0, -100);
      await settle(page);
    };
    const last = async (param) => (await writes(page, param)).at(-1);

    // Each case: model, knob, where it starts, what one wheel notch up writes.
    const cases = [
      { model: 3, param: "vzb2gain", from: 0, to: 2 },
      { model: 3, param: "vzb3freq", from: 2000, to: 3000 },
      { model: 4, param: "vzhpfreq", from: 80, to: 160 },
      { model: 4, param: "vzb2freq", from: 500, to: 700 },
    ];
    for (const c of cases) {
      await setParams(page, { vzmodel: c.model, [c.param]: c.from });
      await wheelUp(c.param);
      assert.ok(Math.abs((await last(c.param)) - c.to) < 1e-3, `${c.param} in model ${c.model}: ${await last(c.param)}`);
    }
    await setParams(page, { vzmodel: 0, vzb2gain: 0 });
    await wheelUp("vzb2gain");
    assert.ok(Math.abs((await last("vzb2gain")) - 0.8) < 1e-3, "a sixtieth of the travel in a free model");

    // A drag writes as it goes; letting go writes the nearest table value and the read-out shows it.
    await setParams(page, { vzmodel: 3, vzb1freq: 100 });
    assert.equal(await readout(page, "vzb1freq"), "100");
    const box = await shadow(page, '.knob[data-param="vzb1freq"] .knob-face').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 17, { steps: 3 });
    await settle(page);
    const table = [30, 40, 50, 100, 200, 300, 400];
    const during = await readout(page, "vzb1freq");
    assert.ok(table.map(String).includes(during), `the read-out stays on the table: ${during}`);
    await page.mouse.up();
    await settle(page);
    const released = await last("vzb1freq");
    assert.ok(table.some((t) => Math.abs(t - released) < 1e-3), `release writes a table value: ${released}`);
    assert.equal(await readout(page, "vzb1freq"), String(Math.round(released)));
    await setParams(page, { vzb1freq: 130 });
    assert.equal(await readout(page, "vzb1freq"), "100", "a value off the table reads as its nearest entry");
    await page.close();
  });

  test("the controls the chosen engine and law lack are hidden or dimmed", async () => {
    const page = await open();
    const rows = [
      { set: { compmodel: 2, fetmodel: 0 }, shows: { '[data-param="fetthresh"]': false, '[data-toggle="fetgateon"]': false, '[data-param="fetgatethresh"]': false } },
      { set: { fetmodel: 1 }, shows: { '[data-param="fetthresh"]': true, '[data-toggle="fetgateon"]': true, '[data-param="fetgatethresh"]': true } },
      { set: { fetmodel: 2 }, shows: { '[data-param="fetthresh"]': true, '[data-toggle="fetgateon"]': false } },
      { set: { compmodel: 3, vcamodel: 0 }, shows: { '[data-param="vcaattack"]': true, '[data-param="vcarelease"]': true, ".note": false, '[data-param="vcaknee"]': false, '[data-param="fetthresh"]': false } },
      { set: { vcamodel: 1 }, shows: { '[data-param="vcaattack"]': false, '[data-param="vcarelease"]': false, ".note": true, '[data-param="vcaknee"]': true } },
      { set: { compmodel: 0 }, shows: { '[data-param="optopeakreduction"]': true, '[data-param="vcathresh"]': false } },
      { set: { eqmodel: 1 }, shows: { '[data-param="kivcore"]': true, '[data-param="vzb1freq"]': false } },
      { set: { eqmodel: 0 }, shows: { '[data-param="kivcore"]': false, '[data-param="vzb1freq"]': true } },
    ];
    for (const row of rows) {
      await setParams(page, row.set);
      for (const [selector, visible] of Object.entries(row.shows))
        assert.equal(await shown(page, selector), visible, `${JSON.stringify(row.set)}: ${selector}`);
    }
    assert.equal(await text(page, ".note"), "TIMING · PROGRAM-DEPENDENT (RMS DETECTOR)");

    const dimmed = (model) =>
      inModule(page, (m, q, x) => [...m.querySelectorAll(".na")].map((el) => el.dataset.param || el.dataset.toggle || `band${el.dataset.band}`).sort(), model);
    const expected = {
      0: ["vzdrive"],
      1: ["vzb1q", "vzb4q"],
      2: [],
      3: ["vzb1q", "vzb2q", "vzb3q", "vzb4q", "vzhpfreq", "vzhpon", "vzlpfreq", "vzlpon"],
      4: ["band3", "vzb1q", "vzb2q", "vzb3q", "vzb4q", "vzlpfreq", "vzlpon"],
    };
    for (const [model, names] of Object.entries(expected)) {
      await setParams(page, { vzmodel: Number(model) });
      assert.deepEqual(await dimmed(), [...names].sort(), `model ${model}`);
    }
    await page.close();
  });

  test("PRE DRIVE reads where the chosen law lands the gain", async () => {
    const page = await open();
    // law (premodel), source (0 mic, 1 line), gain -> read-out
    const rows = [
      [1, 0, 33, "+35"], [1, 1, 0, "+0"], [1, 1, -10, "-10"], [3, 1, 30, "+28"], [3, 1, 80, "+76"], [3, 1, 0, "+10"],
      [2, 0, 20, "+34"], [2, 1, 50, "+45"], [2, 1, 30, "+30"], [4, 1, 60, "+50"], [0, 1, -7.4, "-7"],
    ];
    for (const [law, source, gain, reads] of rows) {
      await setParams(page, { premodel: law, presource: source, pregain: gain });
      assert.equal(await readout(page, "pregain"), reads, `law ${law}, source ${source}, gain ${gain}`);
    }
    await setParams(page, { premodel: 1, presource: 1, pregain: 33 });
    await setParams(page, { presource: 0 });
    assert.equal(await readout(page, "pregain"), "+35", "a change of source alone redraws DRIVE");
    await page.close();
  });

  test("a double-click returns a knob to the plug-in's default", async () => {
    const page = await open();
    for (const [param, value] of [["output", 5], ["vzb3freq", 5000], ["gaterel", 900]]) {
      await setParams(page, { [param]: value });
      await shadow(page, `.knob[data-param="${param}"] .knob-face`).dblclick();
      await settle(page);
      const def = plugin.parameters.find((p) => p.id === param).default;
      assert.ok(Math.abs((await writes(page, param)).at(-1) - def) < 1e-3, param);
    }
    await page.close();
  });

  test("knobs with a home of their own return to that travel position on a double-click", async () => {
    const page = await open();
    // travel position -> plain value through the parameter's range and skew
    const plainAt = (param, t) => {
      const p = plugin.parameters.find((q) => q.id === param);
      return p.start + Math.pow(t, 1 / p.skew) * (p.end - p.start);
    };
    for (const [param, home, moved] of [["gatethresh", 0.375, -30], ["vzhpfreq", 0, 300], ["vzlpfreq", 1, 5000], ["kivcore", 0.4, 2]]) {
      if (param === "kivcore") await setParams(page, { eqmodel: 1 });
      await setParams(page, { [param]: moved });
      await shadow(page, `.knob[data-param="${param}"] .knob-face`).dblclick();
      await settle(page);
      const want = plainAt(param, home);
      assert.ok(Math.abs((await writes(page, param)).at(-1) - want) < 1e-3 * Math.max(1, Math.abs(want)), param);
    }
    await page.close();
  });

  test("the fit fills the window exactly and reports the face size only when the face changes", async () => {
    const page = await open();
    const fit = () =>
      page.evaluate(() => {
        const box = document.querySelector(".fitbox").getBoundingClientRect();
        const face = document.querySelector("[data-jx-page]");
        return { w: box.width, h: box.height, faceW: face.offsetWidth, faceH: face.offsetHeight, vw: innerWidth, vh: innerHeight };
      });
    const exact = (f) => {
      assert.ok(f.w <= f.vw + 0.5 && f.h <= f.vh + 0.5, `inside the window: ${JSON.stringify(f)}`);
      assert.ok(Math.abs(f.w - f.vw) < 0.5 || Math.abs(f.h - f.vh) < 0.5, `fills one side: ${JSON.stringify(f)}`);
      assert.ok(Math.abs(f.w / f.h - f.faceW / f.faceH) < 0.01, "keeps the face's proportions");
    };
    const first = await fit();
    exact(first);
    assert.equal(first.faceW, 736);
    assert.deepEqual(await calls(page, "faceSize"), [[736, first.faceH]]);

    for (const viewport of [{ width: 1000, height: 500 }, { width: 600, height: 700 }]) {
      await page.setViewportSize(viewport);
      await settle(page, 100);
      await painted(page);
      exact(await fit());
    }
    assert.equal((await calls(page, "faceSize")).length, 1, "a window resize alone reports nothing");

    await shadow(page, ".rear-btn").click();
    await settle(page, 100);
    const rear = await fit();
    exact(rear);
    assert.ok(rear.faceH > first.faceH);
    assert.deepEqual((await calls(page, "faceSize")).at(-1), [736, rear.faceH], "the rear row grows the face");
    await shadow(page, ".rear-btn").click();
    await settle(page, 100);
    assert.deepEqual(await calls(page, "faceSize"), [[736, first.faceH], [736, rear.faceH], [736, first.faceH]]);
    await page.close();
  });

  test("meters drive the needles, bars, rail, reduction, autogain and preamp bars; malformed frames are ignored", async () => {
    // The fake clock belongs to the whole browser context, so this test gets its own.
    const own = await launchBrowser();
    const page = await openPage(own, server, { viewport: { width: 756, height: 560 }, before: (p) => p.clock.install({ time: 0 }) });
    await page.clock.pauseAt(5000);

    // The VU movement (2.1 Hz, damping 0.62) the readouts should follow, 30 frames a second.
    const w = 2 * Math.PI * 2.1;
    let p = 0;
    let v = 0;
    const expected = [];
    const seen = [];
    for (let i = 0; i < 45; i++) {
      const dt = i === 0 ? 0 : 0.04;
      v += ((Math.pow(10, -6 / 20) - p) * w * w - 2 * 0.62 * w * v) * dt;
      p += v * dt;
      const db = 20 * Math.log10(Math.max(p, 1e-6));
      expected.push(db > -69.5 ? (Number(db.toFixed(1)) === 0 ? "0.0" : db.toFixed(1)) : "−∞");
      await emit(page, "meters", { in: -6, out: -90, rail: 0.8, gr: 3.24, ag: -1.5, pre: { stress: 0.5, flux: 2 } });
      seen.push(await text(page, '[data-read="in"]'));
      await page.clock.runFor(40);
    }
    assert.deepEqual(seen, expected);
    assert.equal(seen.at(-1), "-6.0", "the needle settles on the level");
    const width = async (id) => parseFloat(await inModule(page, (m, q, i) => q(`[data-meter="${i}"]`).style.width, id));
    assert.ok(Math.abs((await width("in")) - 90) < 0.2, "bar at (level + 60) / 60");
    assert.equal(await text(page, '[data-read="out"]'), "−∞", "levels at or below the floor read minus infinity");
    assert.equal(await width("out"), 0);
    assert.equal(await text(page, '[data-read="rail"]'), "0.80");
    assert.equal(await width("rail"), 80);
    assert.equal(await text(page, '[data-read="gr"]'), "3.2");
    assert.deepEqual(await inModule(page, (m) => [...m.querySelectorAll('[data-read="ag"]')].map((e) => e.textContent)), ["-1.5", "-1.5"]);
    assert.equal(await width("stress"), 50);
    assert.equal(await width("flux"), 100);

    for (const [frame, gr] of [[{ comp: { gr: 5 } }, "5.0"], [{ gr: 0.04, comp: { gr: 9 } }, "0.0"], [{}, "0.0"]]) {
      await emit(page, "meters", frame);
      assert.equal(await text(page, '[data-read="gr"]'), gr, JSON.stringify(frame));
    }
    for (const junk of ["meters", [1, 2], null, 7, { pre: 5, in: "loud" }]) await emit(page, "meters", junk);
    await emit(page, "curves", "curves");
    assert.equal(await text(page, '[data-read="rail"]'), "0.80");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
    await own.close();
  });
});
