// The versatile-EQ faceplate page in a real browser, against a stand-in for its editor.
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
  server = await servePage(describedPlugin("vz"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-vz");

/** A payload the editor would send: a flat grid, `levels` (section -> dB) everywhere, and nodes. */
function flatResponse({ levels = {}, nodes = [], total = 0, model = 0, points = 64 } = {}) {
  const frequencies = Array.from({ length: points }, (_, i) => 20 * Math.pow(1000, i / (points - 1)));
  const bands = [0, 1, 2, 3, 4, 5].map((s) => frequencies.map(() => levels[s] ?? 0));
  return { frequencies, total: frequencies.map(() => total), bands, nodes, model, enabled: true };
}

function node(band, extra = {}) {
  return { band, enabled: true, frequency: 1000, gain: 0, q: 1, shape: 3, dynamic: false, qactive: true, ...extra };
}

/** Sends a response as the editor does and waits for the page to take it. */
async function sendResponse(page, payload) {
  await page.evaluate((r) => window.__fake.emit("response", r), payload);
  await settle(page, 30);
}

/** Where a band's handle is on the screen, or null when it has none. */
function handleOnScreen(page, band) {
  return inModule(page, (m, q, n) => {
    const h = (m.handles || []).find((x) => x.band === n);
    if (!h) return null;
    const rect = q(".graph").getBoundingClientRect();
    return { x: rect.left + h.x * m.viewScale, y: rect.top + h.y * m.viewScale, gx: h.x, gy: h.y };
  }, band);
}

/** A point of the graph (its own pixels) on the screen. */
function graphOnScreen(page, x, y) {
  return inModule(page, (m, q, [gx, gy]) => {
    const rect = q(".graph").getBoundingClientRect();
    return { x: rect.left + gx * m.viewScale, y: rect.top + gy * m.viewScale };
  }, [x, y]);
}

const gestures = (page, id) =>
  page.evaluate(
    (i) => window.__fake.sent.filter((m) => m.eventId === `__juce__slider${i}` && m.payload.eventType.startsWith("sliderDrag")).map((m) => m.payload.eventType),
    id
  );

/** Plain values as the relays carry them: within float noise of the expected ones. */
function assertNear(actual, expected, message, tolerance = 1e-6) {
  assert.equal(actual.length, expected.length, `${message}: ${actual}`);
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= tolerance, `${message}: ${actual} vs ${expected}`));
}

const classOf = (page, selector, cls) => inModule(page, (m, q, [s, c]) => q(s).classList.contains(c), [selector, cls]);

describe("page shell", () => {
  test("mounts at 712 x 606, says it is ready once, and keeps every control on its face (screenshots kept)", async () => {
    const page = await openPage(browser, server);
    await settle(page, 150);
    assert.equal(await page.title(), "JX VZ");
    const info = await inModule(page, (m) => ({ cls: m.constructor.name, size: m.naturalSize() }));
    assert.deepEqual(info, { cls: "JxVzModule", size: { w: 712 + 16, h: 606 + 16 } });
    const ready = await page.evaluate(() => window.__fake.sent.filter((s) => s.eventId === "uiReady").map((s) => s.payload));
    assert.deepEqual(ready, [{}]);

    await page.evaluate(() => window.__fake.emit("response", vzSimResponse({ ...VZ_DEFAULTS, b2gain: 6, b4gain: -4, hpon: 1 })));
    await page.evaluate(async () => {
      for (let i = 0; i < 15; i++) {
        window.__fake.emit("meters", { in: -12, out: -14, color: 0.3, rail: 0.97, dyn: [0, 0, 0, 0] });
        await new Promise((r) => setTimeout(r, 33));
      }
    });
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "vz-front.png") });

    const outside = (rear) =>
      inModule(page, (m, q, rearFace) => {
        const box = q(".module").getBoundingClientRect();
        return [...q(rearFace ? ".rear" : ".front").querySelectorAll("[data-param], button, select")]
          .filter((el) => el.getClientRects().length > 0)
          .filter((el) => {
            const b = el.getBoundingClientRect();
            return !(b.width > 0 && b.left >= box.left - 0.5 && b.top >= box.top - 0.5 && b.right <= box.right + 0.5 && b.bottom <= box.bottom + 0.5);
          })
          .map((el) => el.dataset.param || el.className);
      }, rear);
    assert.deepEqual(await outside(false), []);
    await shadow(page, ".to-rear").click();
    await page.waitForFunction(() => getComputedStyle(document.querySelector("jx-vz").shadowRoot.querySelector(".rear")).visibility === "visible");
    await settle(page, 600);
    await page.screenshot({ path: path.join(artifacts, "vz-rear.png") });
    assert.deepEqual(await outside(true), []);
    await shadow(page, ".to-front").click();
    assert.equal(await classOf(page, ".module", "flipped"), false);
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("fits the editor's smallest window (420 x 360) whole", async () => {
    const page = await openPage(browser, server, { viewport: { width: 420, height: 360 } });
    await page.waitForFunction(() => Math.abs(document.querySelector("jx-vz").viewScale - Math.min(404 / 728, 344 / 622)) < 1e-3);
    const box = await inModule(page, (m) => {
      const r = m.getBoundingClientRect();
      return { right: r.right, bottom: r.bottom };
    });
    assert.ok(box.right <= 420 && box.bottom <= 360, JSON.stringify(box));
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("every strip is reachable from its tab and shows its own controls", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    for (const [strip, params] of [
      ["hp", ["hpon", "hpslope", "hpfreq"]],
      ["b3", ["b3dyn", "b3on", "b3shape", "b3freq", "b3gain", "b3q", "b3thresh"]],
      ["lp", ["lpon", "lpslope", "lpfreq"]],
    ]) {
      await shadow(page, `.tab[data-strip="${strip}"]`).click();
      const shown = await inModule(page, (m, q, ids) => ids.filter((id) => q(`[data-param="${id}"]`).getClientRects().length > 0), params);
      assert.deepEqual(shown, params, strip);
    }
    await page.close();
  });
});

describe("response graph", () => {
  test("the range ladder: the first of 6, 12, 18, 24, 36 dB at least 1.15 times the largest level, else 48", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    assert.equal(await text(page, ".range"), "±12 dB", "before any response");
    const cases = [
      [{ total: 0 }, "±6 dB"],
      [{ total: 5.2 }, "±6 dB"],
      [{ total: 5.3 }, "±12 dB"],
      [{ total: 10.5 }, "±18 dB"],
      [{ total: -20.8 }, "±24 dB"],
      [{ levels: { 0: -31 } }, "±36 dB"],          // a steep high-pass at the bottom of the grid
      [{ levels: { 3: 41.8 } }, "±48 dB"],
    ];
    for (const [shape, label] of cases) {
      await sendResponse(page, flatResponse(shape));
      assert.equal(await text(page, ".range"), label, JSON.stringify(shape));
    }
    await page.close();
  });

  test("a malformed response is dropped and the previous graph stays; non-finite values are left out", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    await sendResponse(page, flatResponse({ total: 10.5 }));
    for (const bad of [null, 7, { frequencies: [1000], total: [1] }, { frequencies: [20, 200, 2000], total: [0, 1] }, { total: [1, 2] }]) {
      await sendResponse(page, bad);
      assert.equal(await text(page, ".range"), "±18 dB", JSON.stringify(bad));
    }
    const spiky = flatResponse({ total: 2 });
    spiky.total[3] = null;
    spiky.frequencies[3] = null;
    spiky.bands[2][5] = "x";
    await sendResponse(page, spiky);
    assert.equal(await text(page, ".range"), "±6 dB");
    assert.equal(await inModule(page, (m) => m.response.frequencies.length), 63);
    await page.close();
  });

  test("handles sit on their band's curve at the node frequency; disabled nodes have none", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const r = flatResponse({ levels: { 1: 3, 2: -6 }, nodes: [node(1, { frequency: 20 }), node(2, { frequency: 1000 }), node(3, { enabled: false }), node(4, { frequency: 50000 })] });
    await sendResponse(page, r);
    const placed = await inModule(page, (m, q) => {
      const g = vzGeometry(q(".graph").clientWidth, q(".graph").clientHeight, m.range);
      return m.handles.map((h) => ({ band: h.band, dx: Math.abs(h.x - g.x(h.node.frequency)), dy: Math.abs(h.y - g.y(h.band === 1 ? 3 : h.band === 2 ? -6 : 0)) }));
    });
    assert.deepEqual(placed.map((h) => h.band), [1, 2, 4]);
    for (const h of placed) assert.ok(h.dx < 1e-9 && h.dy < 1e-9, JSON.stringify(h));
    // Frequencies outside 20 Hz .. 20 kHz land on the plot's edges.
    const edges = await inModule(page, (m, q) => {
      const w = q(".graph").clientWidth;
      return [m.handles[0].x, m.handles[2].x, 42, w - 12];
    });
    assert.equal(edges[0], edges[2]);
    assert.ok(Math.abs(edges[1] - edges[3]) < 1e-9);
    await page.close();
  });

  test("without payload nodes the page's own band values place the handles", async () => {
    const page = await openPage(browser, server, { bridge: { values: { b2freq: 250, b3on: false } } });
    await settle(page, 100);
    await sendResponse(page, flatResponse({}));
    const handles = await inModule(page, (m) => m.handles.map((h) => [h.band, Math.round(h.node.frequency)]));
    assert.deepEqual(handles, [[1, 100], [2, 250], [4, 10000]]);
    await page.close();
  });

  test("dragging a handle sets frequency and gain over the plot in one gesture; a notch keeps its gain", async () => {
    for (const [shape, expectGain] of [[3, true], [4, false]]) {
      const page = await openPage(browser, server);
      await settle(page, 100);
      await sendResponse(page, flatResponse({ nodes: [node(2, { frequency: 1000, shape })] }));
      const h = await handleOnScreen(page, 2);
      // A quarter of the plot from the left (20 x 1000^0.25 Hz) and a quarter from its top (+12 dB).
      const target = await inModule(page, (m, q) => {
        const g = vzGeometry(q(".graph").clientWidth, q(".graph").clientHeight, m.range);
        return { x: 42 + 0.25 * g.plotW, y: 24 + 0.25 * g.plotH };
      });
      const to = await graphOnScreen(page, target.x, target.y);
      await page.mouse.move(h.x, h.y);
      await page.mouse.down();
      await page.mouse.move((h.x + to.x) / 2, (h.y + to.y) / 2);
      await page.mouse.move(to.x, to.y);
      await page.mouse.up();
      await settle(page);
      const freqs = await writes(page, "b2freq");
      assert.ok(Math.abs(freqs.at(-1) - 20 * Math.pow(1000, 0.25)) < 0.5, String(freqs));
      assert.deepEqual(await gestures(page, "b2freq"), ["sliderDragStarted", "sliderDragEnded"]);
      const gains = await writes(page, "b2gain");
      if (expectGain) {
        assert.ok(Math.abs(gains.at(-1) - 12) < 0.06, String(gains));
        assert.deepEqual(await gestures(page, "b2gain"), ["sliderDragStarted", "sliderDragEnded"]);
      } else {
        assert.deepEqual(gains, [], "a notch has no gain to drag");
      }
      assert.equal(await classOf(page, '.tab[data-strip="b2"]', "on"), true, "the band's strip is selected");
      await page.close();
    }
  });

  test("double-click on empty graph wakes the sleeping band nearest in octaves; with none asleep it only selects", async () => {
    const page = await openPage(browser, server, { bridge: { values: { b1on: false, b3shape: 0 } } });
    await settle(page, 100);
    await sendResponse(page, flatResponse({ nodes: [node(2, { frequency: 500 }), node(4, { frequency: 10000 })] }));
    const spot = await inModule(page, (m, q) => {
      const g = vzGeometry(q(".graph").clientWidth, q(".graph").clientHeight, m.range);
      return { x: g.x(3000), y: 24 + 0.25 * g.plotH, range: m.range };
    });
    const at = await graphOnScreen(page, spot.x, spot.y);
    await page.mouse.dblclick(at.x, at.y);
    await settle(page);
    // Band 3 (2 kHz) is nearer 3 kHz than band 1 (100 Hz): it wakes as a bell where the pointer is.
    // (within the pixel the pointer lands on)
    assert.ok(Math.abs((await writes(page, "b3freq")).at(-1) / 3000 - 1) < 0.02);
    assert.ok(Math.abs((await writes(page, "b3gain")).at(-1) - spot.range / 2) < 0.06);
    assert.equal(await page.evaluate(() => window.__fake.values.b3shape), 1, "shape Off wakes as a bell");
    assert.equal(await page.evaluate(() => window.__fake.values.b3on), true);
    assert.deepEqual(await writes(page, "b1freq"), []);
    assert.equal(await classOf(page, '.tab[data-strip="b3"]', "on"), true);
    await page.close();

    const awake = await openPage(browser, server);
    await settle(awake, 100);
    await sendResponse(awake, flatResponse({ nodes: [1, 2, 3, 4].map((n) => node(n, { frequency: [100, 500, 2000, 10000][n - 1] })) }));
    const far = await inModule(awake, (m, q) => {
      const g = vzGeometry(q(".graph").clientWidth, q(".graph").clientHeight, m.range);
      return { x: g.x(8000), y: 40 };
    });
    const p = await graphOnScreen(awake, far.x, far.y);
    await awake.mouse.dblclick(p.x, p.y);
    await settle(awake);
    const written = await awake.evaluate(() => window.__fake.sent.filter((m) => m.payload && m.payload.eventType === "valueChanged").map((m) => m.eventId));
    assert.deepEqual(written, []);
    assert.equal(await classOf(awake, '.tab[data-strip="b4"]', "on"), true);
    await awake.close();
  });

  test("the wheel on a handle widens or narrows its band where the model lets Q move", async () => {
    for (const [model, moves] of [[0, true], [3, false]]) {
      const page = await openPage(browser, server, { bridge: { values: { model } } });
      await settle(page, 100);
      await sendResponse(page, flatResponse({ nodes: [node(2, { frequency: 500 })] }));
      const h = await handleOnScreen(page, 2);
      await page.mouse.move(h.x + 10, h.y + 10);
      await page.mouse.wheel(0, -100);
      await settle(page);
      const qs = await writes(page, "b2q");
      if (moves) assert.ok(Math.abs(qs.at(-1) - Math.pow(200, 1 / 60)) < 1e-3, String(qs));
      else assert.deepEqual(qs, []);
      await page.close();
    }
  });

  test("a dynamic band shows its live gain from the meters, halved on shelves", async () => {
    const page = await openPage(browser, server, { bridge: { values: { b1dyn: true, b2dyn: true } } });
    await settle(page, 100);
    await sendResponse(page, flatResponse({ total: 10, nodes: [node(1, { shape: 2, dynamic: true, frequency: 100 }), node(2, { dynamic: true, frequency: 1000 })] }));
    await page.evaluate(() => window.__fake.emit("meters", { in: -20, out: -20, color: 0, rail: 1, dyn: [-8, -5, 0, 0] }));
    await settle(page, 40);
    assert.deepEqual(await inModule(page, (m) => m.dyn), [-8, -5, 0, 0]);
    // The dot of band 1 sits at -4 dB, that of band 2 at -5 dB: probe the canvas there.
    const lit = await inModule(page, (m, q) => {
      const canvas = q(".graph");
      const g = vzGeometry(canvas.clientWidth, canvas.clientHeight, m.range);
      const k = canvas.width / canvas.clientWidth;
      const alpha = (x, y) => canvas.getContext("2d").getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data;
      const band = (n) => getComputedStyle(m.inner).getPropertyValue(`--band${n}`).trim();
      return { one: [...alpha(g.x(100), g.y(-4))], two: [...alpha(g.x(1000), g.y(-5))], colours: [band(1), band(2)] };
    });
    const hex = (rgba) => "#" + rgba.slice(0, 3).map((v) => v.toString(16).padStart(2, "0")).join("");
    assert.equal(hex(lit.one), lit.colours[0]);
    assert.equal(hex(lit.two), lit.colours[1]);
    await page.close();
  });
});

describe("model rules", () => {
  test("each model leaves the strips, Q knobs and slopes it has", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const cases = [
      // model, [hp, b3, lp] live, Q knobs active (bands 1-4), slopes free
      [0, [true, true, true], [true, true, true, true], true],
      [1, [true, true, true], [false, true, true, false], false],
      [2, [true, true, true], [false, true, true, false], false],
      [3, [false, true, false], [false, false, false, false], false],
      [4, [true, false, false], [false, false, false, false], false],
    ];
    for (const [model, strips, qs, slopes] of cases) {
      await shadow(page, `.model-tabs button:nth-child(${model + 1})`).click();
      await settle(page);
      const seen = await inModule(page, (m, q) => ({
        strips: ["hp", "b3", "lp"].map((id) => !q(`.tab[data-strip="${id}"]`).classList.contains("na")),
        qs: [1, 2, 3, 4].map((n) => !q(`[data-param="b${n}q"]`).classList.contains("na")),
        slopes: !q('[data-param="hpslope"]').classList.contains("na"),
      }));
      assert.deepEqual(seen, { strips, qs, slopes }, `model ${model}`);
    }
    assert.equal(await page.evaluate(() => window.__fake.values.model), 4);
    await page.close();
  });

  test("Inductor 73 darkens band 3, pins the slopes and moves the selection off band 3", async () => {
    const page = await openPage(browser, server, { bridge: { values: { hpslope: 0, lpslope: 3 } } });
    await settle(page, 100);
    await shadow(page, '.tab[data-strip="b3"]').click();
    await page.evaluate(() => window.__fake.setParam("model", 4));
    await settle(page);
    const lit = (id) => inModule(page, (m, q, i) => [...q(`[data-param="${i}"]`).querySelectorAll("button")].findIndex((b) => b.classList.contains("on")), id);
    assert.equal(await classOf(page, '.strip[data-strip="b3"]', "na"), true);
    assert.equal(await lit("hpslope"), 2, "18 dB/oct shown");
    assert.equal(await lit("lpslope"), 1, "12 dB/oct shown");
    assert.equal(await classOf(page, '.tab[data-strip="b2"]', "on"), true);
    // Clicking a dark tab does nothing.
    await shadow(page, '.tab[data-strip="b3"]').click({ force: true });
    assert.equal(await classOf(page, '.tab[data-strip="b2"]', "on"), true);
    // Back in Precision the slopes show the parameters again, which never changed.
    await page.evaluate(() => window.__fake.setParam("model", 0));
    await settle(page);
    assert.equal(await lit("hpslope"), 0);
    assert.equal(await lit("lpslope"), 3);
    assert.deepEqual(await writes(page, "hpslope"), []);
    await page.close();
  });

  test("a stepped knob shows the nearest step and writes only when touched", async () => {
    const page = await openPage(browser, server, { bridge: { values: { model: 3, b1freq: 45, b1gain: 7.5 } } });
    await settle(page, 100);
    assert.equal(await text(page, '[data-param="b1freq"] .knob-readout'), "40 Hz");
    assert.equal(await text(page, '[data-param="b1gain"] .knob-readout'), "+6.0 dB", "a tie takes the lower step");
    assert.deepEqual(await writes(page, "b1freq"), []);
    await shadow(page, '[data-param="b1freq"] .knob-face').focus();
    await page.keyboard.press("ArrowUp");
    await settle(page);
    assertNear(await writes(page, "b1freq"), [50], "the next step up");
    // Inductor 73 re-lands it on its own table.
    await page.evaluate(() => window.__fake.setParam("model", 4));
    await settle(page);
    assert.equal(await text(page, '[data-param="b1freq"] .knob-readout'), "60 Hz");
    await page.close();
  });

  test("knob read-outs", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const cases = [
      ["b4freq", 10000, "10.0k"], ["b3freq", 2000, "2.00k"], ["b2freq", 500, "500 Hz"], ["lpfreq", 30000, "30.0k"],
      ["b1q", 0.707, "0.71"], ["b2q", 1.4, "1.4"], ["b1gain", -2.5, "-2.5 dB"], ["b2gain", 0, "+0.0 dB"],
      ["b1thresh", -30.4, "-30 dB"], ["drive", 25, "25%"], ["cal", 1.732, "×1.73"], ["unit", 3, "#3"],
      ["pair", 0.004, "MATCH"], ["pair", 0.25, "25%"], ["chassis", 2, "#2"],
    ];
    for (const [id, v, shown] of cases) {
      await page.evaluate(([i, x]) => window.__fake.setParam(i, x), [id, v]);
      await settle(page, 20);
      assert.equal(await text(page, `[data-param="${id}"] .knob-readout`), shown, `${id} ${v}`);
    }
    await page.close();
  });
});

describe("controls", () => {
  test("the knobs' laws: keys, wheel and double-click", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const knob = (id) => shadow(page, `[data-param="${id}"] .knob-face`);
    await shadow(page, '.tab[data-strip="b2"]').click();
    await knob("b2freq").focus();
    await page.keyboard.press("ArrowUp");
    await knob("b2gain").focus();
    await page.keyboard.press("Shift+ArrowDown");
    await knob("drive").hover();
    await page.mouse.wheel(0, -100);
    await page.evaluate(() => window.__fake.setParam("mix", 40));
    await knob("mix").dblclick();
    await settle(page);
    assert.ok(Math.abs((await writes(page, "b2freq")).at(-1) - 500 * Math.pow(1000, 1 / 80)) < 0.05);
    assertNear(await writes(page, "b2gain"), [-0.2], "Shift+down: a 200th of the range");
    assertNear(await writes(page, "drive"), [26.7], "the wheel: a 60th of the range");
    // Each press is a gesture of its own; the reset is one too.
    assert.deepEqual((await gestures(page, "mix")).slice(-2), ["sliderDragStarted", "sliderDragEnded"]);
    assert.deepEqual(await writes(page, "mix"), [100]);
    await page.close();
  });

  test("a band's listen button listens to it, or to nothing when it already is", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    await shadow(page, '.tab[data-strip="b2"]').click();
    await shadow(page, '[data-slot="b2listen"] button').click();
    await settle(page);
    assert.equal(await classOf(page, '[data-slot="b2listen"] button', "on"), true);
    await shadow(page, '[data-slot="b2listen"] button').click();
    await settle(page);
    assert.deepEqual(await writes(page, "listen"), [2, 0]);
    assert.deepEqual(await gestures(page, "listen"), ["sliderDragStarted", "sliderDragEnded", "sliderDragStarted", "sliderDragEnded"]);
    await page.close();
  });

  test("the bank buttons name the mode's channels, choose only outside Linked and are never dimmed", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const labels = () => inModule(page, (m, q) => [...q(".slot-bank").querySelectorAll("button")].map((b) => b.textContent));
    assert.deepEqual(await labels(), ["A", "B"]);
    await shadow(page, ".slot-bank button:nth-child(2)").click();
    await settle(page);
    assert.deepEqual(await writes(page, "bank"), []);
    assert.equal(await inModule(page, (m, q) => getComputedStyle(q(".slot-bank .seg")).opacity), "1");
    for (const [mode, expected] of [[1, ["L", "R"]], [2, ["MID", "SIDE"]]]) {
      await shadow(page, `.slot-mode button:nth-child(${mode + 1})`).click();
      await settle(page);
      assert.deepEqual(await labels(), expected);
    }
    await shadow(page, ".slot-bank button:nth-child(2)").click();
    await settle(page);
    assert.deepEqual(await writes(page, "bank"), [1]);
    assert.equal(await page.evaluate(() => window.__fake.values.channelmode), 2);
    await page.close();
  });

  test("presets go through applyPreset and the menu returns to its hidden placeholder", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const options = await inModule(page, (m, q) => [...q("select.presets").options].map((o) => [o.textContent, o.hidden]));
    assert.deepEqual(options[0], ["Preset…", true]);
    assert.deepEqual(options.slice(1).map(([t]) => t), [
      "Manual Reference", "Vocal Air & Body", "Drum Bus Punch", "Mud Cut & Sheen", "Silky Master", "Surgical Notch",
      "Rumble & Hiss Guard", "Iron Drive Stop (Demo)",
    ]);
    await shadow(page, "select.presets").selectOption("5");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[5]]);
    assert.equal(await inModule(page, (m, q) => q("select.presets").value), "-1");
    // The editor's preset arrives through the relays: band 3 becomes a notch, which has no gain to drag.
    assert.equal(await inModule(page, (m) => m.p.b3shape), 4);
    await page.close();
  });

  test("meters: levels on the VU movement, minus infinity below -69, line activity and the live rail", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    assert.deepEqual(await inModule(page, (m, q) => [q(".meter-in .num").textContent, q(".meter-line .num").textContent, q(".rail-value").textContent]), ["−∞", "0%", "1.000"]);
    const cases = [
      [{ in: -12, out: -70, color: 0.456, rail: 0.9 }, ["-12.0 dB", "−∞", "46%", "0.900", "50%"]],
      [{ in: Number.NaN, out: -3, color: 7, rail: "x" }, ["−∞", "-3.0 dB", "100%", "1.000", "100%"]],
    ];
    for (const [frame, expected] of cases) {
      // Held for a second the VU movement settles on the level.
      await page.evaluate(async (f) => {
        const m = document.querySelector("jx-vz");
        for (let i = 0; i < 60; i++) m.renderMeters(f, 1000 + i * 33);
      }, frame);
      const shown = await inModule(page, (m, q) => [".meter-in .num", ".meter-out .num", ".meter-line .num", ".rail-value"].map((s) => q(s).textContent).concat(q(".rail-bar .fill").style.width));
      assert.deepEqual(shown, expected, JSON.stringify(frame));
    }
    await page.close();
  });

  test("power off dims the faceplate", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    await shadow(page, ".power").click();
    await settle(page);
    assert.deepEqual(await writes(page, "power"), [false]);
    assert.equal(await classOf(page, ".module", "off"), true);
    await page.close();
  });
});

describe("compare slots", () => {
  test("a capture keeps plain values and both banks under bank A's keys; recall restores them", async () => {
    const page = await openPage(browser, server, { bridge: { values: { b2gain: 4, b2gainb: -7, drive: 60, model: 2 } } });
    await settle(page, 100);
    await shadow(page, ".ab-slot").first().click();
    await settle(page, 100);
    const slots = JSON.parse(await page.evaluate(() => window.__fake.abSlots));
    assert.equal(slots[0].drive, 60);
    assert.equal(slots[0].model, 2);
    assert.equal(slots[0].__fa.b2gain, 4);
    assert.equal(slots[0].__fb.b2gain, -7);
    for (const id of ["chassis", "cal", "power", "bank"]) assert.ok(!(id in slots[0]), id);
    assert.equal(slots[1], null);

    await page.evaluate(() => {
      window.__fake.setParam("drive", 10);
      window.__fake.setParam("b2gainb", 0);
    });
    await shadow(page, ".ab-slot").nth(1).click();
    await settle(page, 100);
    await shadow(page, ".ab-slot").first().click();
    await settle(page, 100);
    assert.equal(await page.evaluate(() => window.__fake.values.drive), 60);
    assert.equal(await page.evaluate(() => window.__fake.values.b2gainb), -7);
    await page.close();
  });

  test("a slot without banks takes bank A from its flat bank-A values", async () => {
    const stored = [{ drive: 30, b1gain: 3, hpon: 1 }, { drive: 20 }, null];
    const page = await openPage(browser, server, { bridge: { abSlots: JSON.stringify(stored) } });
    await settle(page, 100);
    await shadow(page, ".ab-slot").nth(0).click();
    await shadow(page, ".ab-slot").nth(1).click();
    await settle(page);
    const banks = (await calls(page, "setFilterBank")).map(([isB, t]) => [isB, JSON.parse(t)]);
    assert.deepEqual(banks, [[false, { hpon: 1, b1gain: 3 }]]);
    await page.close();
  });
});

describe("themes", () => {
  test("a palette sets its tokens on the element and persists; Clear CSS empties the custom CSS", async () => {
    const page = await openPage(browser, server, { bridge: { uiState: { themes: [{ name: "Ember", css: ".module { --accent: #ff5500; }" }], themesFolder: "/home/mix/Themes", build: "0.6.0", theme: "", customCss: "" } } });
    await settle(page, 150);
    const names = await inModule(page, (m, q) => [...q(".swatches").querySelectorAll(".swatch")].map((b) => b.title));
    assert.deepEqual(names, ["VZ Cyan", "JX Graphite", "Deep Indigo", "Lab Paper", "Solarized", "Mocha", "Ember (themes folder)"]);
    assert.equal(await text(page, ".theme-hint"), "Theme files in /home/mix/Themes appear here when the editor opens.");
    assert.equal(await text(page, ".build"), "V 0.6.0");

    await shadow(page, ".to-rear").click();
    await page.waitForFunction(() => getComputedStyle(document.querySelector("jx-vz").shadowRoot.querySelector(".rear")).visibility === "visible");
    await shadow(page, '.swatch[title="Lab Paper"]').click();
    const tokens = await inModule(page, (m) => [m.style.getPropertyValue("--panel"), m.style.getPropertyValue("--band4"), getComputedStyle(m.inner).getPropertyValue("--well").trim()]);
    assert.deepEqual(tokens, ["#c9ced7", "#50ce9c", "#151b25"]);
    await shadow(page, '.swatch[title="VZ Cyan"]').click();
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--panel")), "", "the house palette removes the tokens");

    await shadow(page, ".css-open").click();
    assert.equal(await text(page, ".css-title"), "Custom faceplate CSS");
    await shadow(page, ".css-close").click();
    await shadow(page, ".css-clear").click();
    await settle(page);
    assert.deepEqual(await calls(page, "saveUiSettings"), [["paper", ""], ["vz", ""], ["vz", ""]]);
    await page.close();
  });

  test("browser mode keeps the theme in local storage under its own keys", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 100);
    await inModule(page, (m) => m.themes.applyTheme("solar"));
    assert.equal(await page.evaluate(() => localStorage.getItem("jxvz-theme")), "solar");
    await page.reload();
    await page.waitForFunction(() => document.querySelector("jx-vz")?.inner);
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--panel")), "#073642");
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });
});

describe("browser simulator", () => {
  test("computes its own response from the page's controls and follows them", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await page.waitForFunction(() => document.querySelector("jx-vz").response);
    const level = (f) => inModule(page, (m, q, hz) => vzLevelAt(m.response.frequencies, m.response.total, hz), f);
    assert.ok(Math.abs(await level(1000)) < 1e-9, "flat at the defaults");
    assert.ok((await inModule(page, (m) => m.response.frequencies.length)) >= 320);
    await shadow(page, '.tab[data-strip="b2"]').click();
    await page.evaluate(() => document.querySelector("jx-vz").knobs.b2gain.set(6));
    await page.waitForFunction(() => Math.abs(vzLevelAt(document.querySelector("jx-vz").response.frequencies, document.querySelector("jx-vz").response.total, 500) - 6) < 0.05);
    assert.equal(await text(page, ".range"), "±12 dB");
    assert.equal(await inModule(page, (m, q) => q(".ab-host").hidden), true, "no compare slots without an editor");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("its sections follow the models' rules", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 50);
    const at = (params, section, f) =>
      page.evaluate(([p, s, hz]) => {
        const r = vzSimResponse({ ...VZ_DEFAULTS, ...p });
        return vzLevelAt(r.frequencies, s === "total" ? r.total : r.bands[s], hz);
      }, [params, section, f]);
    const cases = [
      // params, section, frequency, lowest and highest dB
      [{ b2gain: 6 }, 2, 500, [5.999, 6.001]],
      [{ b2shape: 4, b2q: 10 }, 2, 500, [-400, -40]],                          // a notch goes deep at its centre
      [{ hpon: 1, hpfreq: 100 }, 0, 100, [-3.06, -2.96]],                      // -3 dB at the corner
      [{ hpon: 1, hpfreq: 100, hpslope: 3 }, 0, 50, [-24.2, -24.0]],           // 24 dB/oct: 1 + 2^8
      [{ model: 1, hpon: 1, hpfreq: 100, hpslope: 0 }, 0, 50, [-18.3, -18.1]], // 18 dB/oct outside Precision
      [{ model: 3, hpon: 1 }, 0, 30, [0, 0]],                                   // no high-pass in Discrete 550
      [{ model: 3, b2freq: 260, b2gain: 7.5 }, 2, 240, [5.999, 6.001]],        // stepped to 240 Hz and +6 dB
      [{ model: 4, b3gain: 12 }, 3, 2000, [0, 0]],                              // no third band in Inductor 73
      [{ b2gain: 6, b2dyn: 1 }, 2, 500, [0, 0]],                                // a dynamic band drawn at rest
      [{ listen: 2, b2gain: 6 }, 2, 500, [-0.001, 0.001]],                      // the listened band as a band-pass
      [{ listen: 2, hpon: 1, hpfreq: 1000 }, 0, 100, [0, 0]],
      [{ eqin: 0, b2gain: 6 }, "total", 500, [0, 0]],
    ];
    for (const [params, section, f, [lo, hi]] of cases) {
      const got = await at(params, section, f);
      assert.ok(got >= lo && got <= hi, `${JSON.stringify(params)}: ${got} outside ${lo} .. ${hi}`);
    }
    await page.close();
  });

  test("a preset resets the controls and applies its values", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 50);
    await page.evaluate(() => document.querySelector("jx-vz").knobs.b3gain.set(9));
    await shadow(page, "select.presets").selectOption("3");
    await settle(page, 50);
    const p = await inModule(page, (m) => ({ model: m.p.model, b2gain: m.p.b2gain, b3gain: m.p.b3gain, drive: m.p.drive }));
    assert.deepEqual(p, { model: 3, b2gain: -4, b3gain: 0, drive: 40 });
    await page.close();
  });
});
