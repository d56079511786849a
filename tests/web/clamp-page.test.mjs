// The clamp's page in a real browser, against a stand-in for its editor's native side: the slot
// clusters dressed per engine and law, the measured thumbnails with their live dot, the exact-fill
// fit and its face-size reports, the knobs' rules, the one uiReady, and the page without a host.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { describedPlugin, launchBrowser, openPage, servePage, settle } from "./harness.mjs";
import { painted } from "./look.mjs";

const plugin = describedPlugin("clamp");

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

const editorSize = { width: 900, height: 520 };

async function open({ bridge = {}, viewport = editorSize } = {}) {
  const page = await openPage(browser, server, { bridge, viewport });
  await painted(page);
  return page;
}

const setParam = (page, id, value) => page.evaluate(([i, v]) => window.__fake.setParam(i, v), [id, value]);
const value = (page, id) => page.evaluate((i) => window.__fake.values[i], id);
const calls = (page, name) => page.evaluate((n) => window.__fake.calls.of(n).map((c) => c.params), name);
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);

/** What slot `letter`'s cluster shows: its knob labels, row labels, buttons and notes, in order. */
const clusterLabels = (page, letter) =>
  page.evaluate(
    (l) =>
      [...document.querySelectorAll(`[data-slot="${l}"] .cluster :is(.knob-label, .rowlabel, button, .note)`)].map((e) => e.textContent),
    letter
  );

/** The parameters whose relay state has listeners in the page: what its controls follow now. */
const followed = (page, ids) =>
  page.evaluate(async (wanted) => {
    const lib = await import("/juce/index.js");
    return wanted.filter(({ id, relay }) => {
      const get = { slider: lib.getSliderState, toggle: lib.getToggleState, combo: lib.getComboBoxState }[relay];
      return get(id).valueChangedEvent.listeners.size > 0;
    }).map(({ id }) => id);
  }, ids);

/** Bright pixels of slot `letter`'s thumbnail: the curve (accent) and the dot (near white), in
    CSS pixels of the 56 px square. The dashed diagonal is too dark to count. */
const thumbInk = (page, letter) =>
  page.evaluate((l) => {
    const canvas = document.querySelector(`[data-slot="${l}"] canvas.thumb`);
    const k = canvas.width / 56;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const curve = [];
    const dot = [];
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
      if (a < 128) continue;
      const where = { x: (((i / 4) % canvas.width) + 0.5) / k, y: (Math.floor(i / 4 / canvas.width) + 0.5) / k };
      if (r > 225 && g > 215 && b > 200) dot.push(where);
      else if (r + g + b > 200) curve.push(where);
    }
    return { curve: curve.length, dot };
  }, letter);

/** The input level (dB) under the dot's centre, -48 dB at the left edge, 0 dB at the right. */
const dotLevel = (dot) => (dot.reduce((sum, p) => sum + p.x, 0) / dot.length / 56) * 48 - 48;

const unity = Array.from({ length: 17 }, (_, j) => -48 + 3 * j);
const zeros = Array(17).fill(0);

describe("without the plug-in", () => {
  const cases = [
    { name: "no native side", bridge: null },
    { name: "a native side but no frontend library", bridge: {}, before: (page) => page.route("**/juce/index.js", (r) => r.abort()) },
  ];
  for (const { name, bridge, before: prepare } of cases) {
    test(`the page says only that it needs its host: ${name}`, async () => {
      const page = await openPage(browser, server, { bridge, viewport: editorSize, before: prepare });
      assert.equal(await page.evaluate(() => document.body.innerText.trim()), "JX CLAMP — plugin host required");
      assert.equal(await page.evaluate(() => document.querySelectorAll("button, canvas, select").length), 0);
      assert.deepEqual(page.jxErrors, []);
      await page.close();
    });
  }
});

describe("slot clusters", () => {
  // Slot B's cluster for each engine and law: what it shows and what it must not.
  const cases = [
    { set: { c2model: 1 }, shows: ["TIME CONSTANT", "BIAS", "IRON", "MASTER", "SC HPF"], hides: ["THRESH", "LAW", "PEAK RED"] },
    { set: { c2model: 2, c2fetmodel: 0 }, shows: ["LAW", "RATIO · CHORDABLE", "ATK ms", "REL ms", "SC HPF", "BLACK"], hides: ["THRESH", "G THR", "GATE"] },
    { set: { c2model: 2, c2fetmodel: 1 }, shows: ["THRESH", "G THR", "GATE"], hides: ["TIME CONSTANT"] },
    { set: { c2model: 2, c2fetmodel: 3 }, shows: ["THRESH"], hides: ["G THR", "GATE"] },
    { set: { c2model: 3, c2vcamodel: 0 }, shows: ["THRESH", "RATIO", "MAKEUP", "ATTACK ms", "RELEASE s", "BUS"], hides: ["HARD", "TIMING · PROGRAM-DEPENDENT (RMS DETECTOR)"] },
    { set: { c2model: 3, c2vcamodel: 1 }, shows: ["HARD", "EASY", "TIMING · PROGRAM-DEPENDENT (RMS DETECTOR)"], hides: ["ATTACK ms", "RELEASE s"] },
    { set: { c2model: 0 }, shows: ["PEAK RED", "DRIVE", "THD", "ATK ×", "SC TILT", "MODE", "VOICE"], hides: ["LAW"] },
  ];

  test("each engine and law dresses the slot's cluster, from Mu to FET and on", async () => {
    const page = await open();
    for (const { set, shows, hides } of cases) {
      for (const [id, v] of Object.entries(set)) await setParam(page, id, v);
      await painted(page);
      const labels = await clusterLabels(page, "B");
      const where = JSON.stringify(set);
      for (const label of shows) assert.ok(labels.includes(label), `${where} shows ${label}: ${labels}`);
      for (const label of hides) assert.ok(!labels.includes(label), `${where} hides ${label}: ${labels}`);
    }
    // The other slots never moved.
    assert.ok((await clusterLabels(page, "A")).includes("LAW"));
    assert.ok((await clusterLabels(page, "C")).includes("ATTACK ms"));
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("a cluster taken down stops following its relays; the new one follows its own", async () => {
    const page = await open();
    const engineIds = (prefix, stem) =>
      plugin.parameters.filter((p) => p.id.startsWith(prefix + stem)).map(({ id, relay }) => ({ id, relay }));
    await page.locator('[data-slot="B"] [data-param="c2model"] button', { hasText: "MU" }).click();
    await settle(page);
    assert.equal(await value(page, "c2model"), 1);
    assert.deepEqual(await followed(page, engineIds("c2", "opto")), []);
    assert.deepEqual(
      (await followed(page, engineIds("c2", "mu"))).sort(),
      ["c2mubias", "c2muiron", "c2mumode", "c2muschpf", "c2mutimeconst"]
    );
    await page.close();
  });
});

describe("transfer thumbnails", () => {
  test("an unmeasured slot shows only its diagonal; a measured one its curve and dot; rows of zeros change nothing", async () => {
    const page = await open();
    await emit(page, "meters", { in1: -20, in2: -20, in3: -20 });
    for (const letter of ["A", "B", "C"]) assert.deepEqual(await thumbInk(page, letter), { curve: 0, dot: [] }, letter);

    await emit(page, "curves", { cin1: unity, cout1: unity, cin2: zeros, cout2: zeros, cin3: zeros, cout3: zeros });
    const a = await thumbInk(page, "A");
    assert.ok(a.curve > 30 && a.dot.length > 0, JSON.stringify({ curve: a.curve, dot: a.dot.length }));
    for (const letter of ["B", "C"]) assert.deepEqual(await thumbInk(page, letter), { curve: 0, dot: [] }, letter);

    // A later event where slot A was never measured (zeros) keeps slot A's curve.
    await emit(page, "curves", { cin1: zeros, cout1: zeros, cin2: unity, cout2: [-0.5, ...unity.slice(1)] });
    assert.ok((await thumbInk(page, "A")).dot.length > 0);
    assert.equal((await thumbInk(page, "B")).curve, 0, "a row that starts above -1 dB is no measurement");
    await page.close();
  });

  test("the dot rises at once and falls at most 2 dB per meters event", async () => {
    const page = await open();
    await emit(page, "curves", { cin1: unity, cout1: unity });
    const steps = [
      [-10, -10],
      [-40, -12],
      [-40, -14],
      [-13.5, -13.5],
      [-60, -15.5],
    ];
    for (const [sent, shown] of steps) {
      await emit(page, "meters", { in1: sent });
      const level = dotLevel((await thumbInk(page, "A")).dot);
      assert.ok(Math.abs(level - shown) < 0.6, `after ${sent} dB the dot sits at ${level.toFixed(2)} dB, not ${shown}`);
    }
    await page.close();
  });
});

describe("fit", () => {
  const fitted = (page) =>
    page.evaluate(() => {
      const box = document.getElementById("fitBox").getBoundingClientRect();
      return { w: box.width, h: box.height, vw: innerWidth, vh: innerHeight };
    });

  test("the face fills the window with no margin and reports its size only when the face changes", async () => {
    const page = await open();
    await settle(page, 300);
    const reports = await calls(page, "faceSize");
    assert.equal(reports.length, 1);
    const [w, h] = reports[0];
    assert.equal(w, 900);

    // The editor takes the face's aspect: the face then fills the window exactly, at any size.
    for (const width of [900, 1260, 640]) {
      await page.setViewportSize({ width, height: Math.round((width * h) / w) });
      await settle(page, 80);
      const f = await fitted(page);
      assert.ok(Math.abs(f.w - f.vw) < 1 && Math.abs(f.h - f.vh) < 1.5, JSON.stringify(f));
    }
    // A window of another shape: one side fills, the other stays inside.
    await page.setViewportSize({ width: 1000, height: 900 });
    await settle(page, 80);
    const tall = await fitted(page);
    assert.ok(Math.abs(tall.w - tall.vw) < 1 && tall.h <= tall.vh, JSON.stringify(tall));
    assert.equal((await calls(page, "faceSize")).length, 1, "resizing the window is no new face");

    // Nor is another engine or law: the clusters share one height, so the window never jumps.
    for (const [id, v] of [["c1model", 0], ["c1model", 1], ["c1model", 2], ["c1fetmodel", 1], ["c1model", 3], ["c1vcamodel", 1]]) {
      await setParam(page, id, v);
      await settle(page, 40);
    }
    assert.equal((await calls(page, "faceSize")).length, 1, "changing engines is no new face");

    await page.locator(".rear-button").click();
    await settle(page, 80);
    const opened = await calls(page, "faceSize");
    assert.equal(opened.length, 2);
    assert.equal(opened[1][0], 900);
    assert.ok(opened[1][1] > h, "the rear panel makes the face taller");
    await page.locator(".rear-button").click();
    await settle(page, 80);
    assert.deepEqual((await calls(page, "faceSize"))[2], [w, h]);
    await page.close();
  });
});

describe("knobs", () => {
  const knob = (page, id) => page.locator(`.knob[data-param="${id}"] .knob-face`);

  // A double-click goes to the middle of the travel (never the default), MIX to the top.
  const homes = [
    { id: "c1drive", away: 9, home: 0 },
    { id: "c1fetattack", away: 0.2, home: 1 },
    { id: "output", away: -20, home: 0 },
    { id: "bleed", away: 0.5, home: 2, rear: true },
    { id: "mix", away: 35, home: 100 },
  ];

  test("double-click: mid travel, MIX to its top", async () => {
    const page = await open();
    await page.locator(".rear-button").click();
    for (const { id, away, home } of homes) {
      await setParam(page, id, away);
      await knob(page, id).dblclick();
      await settle(page);
      const v = await value(page, id);
      assert.ok(Math.abs(v - home) < 0.02, `${id} double-clicked to ${v}, not ${home}`);
    }
    await page.close();
  });

  test("170 px of drag cover the travel at any scale; a wheel notch moves a 60th", async () => {
    const page = await open({ viewport: { width: 1350, height: 780 } });
    await setParam(page, "c1drive", -12);
    const box = await knob(page, "c1drive").boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 42.5, { steps: 5 });
    await page.mouse.up();
    await settle(page);
    assert.ok(Math.abs((await value(page, "c1drive")) - -6) < 0.15, `${await value(page, "c1drive")}`);
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await settle(page);
    assert.ok(Math.abs((await value(page, "c1drive")) - (-6 + 24 / 60)) < 0.15, `${await value(page, "c1drive")}`);
    await page.close();
  });
});

describe("talking to the editor", () => {
  test("uiReady goes once per load, after the face is built; presets go by index and the menu returns", async () => {
    const page = await open();
    await emit(page, "meters", { in: -10, out: -12, in1: -20, gr1: 3.24, ag: -1.5, rail: 0.93 });
    await emit(page, "curves", { cin1: unity, cout1: unity });
    await settle(page, 300);
    const sent = await page.evaluate(() => window.__fake.sent.map((m) => m.eventId));
    assert.equal(sent.filter((e) => e === "uiReady").length, 1);
    assert.ok(await page.evaluate(() => document.querySelector("[data-jx-page='jx-clamp'][data-bound]") !== null));

    const menu = page.locator("select.preset");
    const names = await menu.locator("option").allTextContents();
    assert.deepEqual(names, ["PRESET…", ...plugin.presets.map((p) => p.name)]);
    await menu.selectOption("5");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[5]]);
    assert.equal(await menu.inputValue(), "-1");

    assert.equal(await page.locator("#gr1").textContent(), "3.2");
    assert.equal(await page.locator(".agval").textContent(), "-1.5");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("a malformed meters event is ignored key by key", async () => {
    const page = await open();
    await emit(page, "meters", "loud");
    await emit(page, "meters", { gr2: "7", in1: null, gr3: 4.44, rail: [1] });
    assert.equal(await page.locator("#gr2").textContent(), "0.0");
    assert.equal(await page.locator("#gr3").textContent(), "4.4");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});
