// The rack front page in headless Chromium, against a stand-in for the rack editor.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { describedPlugin, launchBrowser, openPage, repoRoot, servedFolder, servePage, settle } from "../../web/harness.mjs";

const servedFiles = ["index.html", "juce/index.js", "juce/check_native_interop.js"];

/** The rack page as the build's page tool makes it from its sources: path -> [bytes, MIME type]. */
function rackResources() {
  const folder = servedFolder({ page: path.join(repoRoot, "plugins", "rack", "web", "index.html") });
  const read = (p) => fs.readFileSync(path.join(folder, p));
  const html = read("index.html");
  const resources = new Map([
    ["/", [html, "text/html; charset=utf-8"]],
    ["/index.html", [html, "text/html; charset=utf-8"]],
    ["/juce/index.js", [read("juce/index.js"), "text/javascript"]],
    ["/juce/check_native_interop.js", [read("juce/check_native_interop.js"), "text/javascript"]],
  ]);
  fs.rmSync(folder, { recursive: true, force: true });
  return resources;
}
const served = (resources, file) => resources.get(`/${file}`)[0].toString("latin1");

let resources;
let server;
let browser;

before(async () => {
  resources = rackResources();
  server = await servePage(describedPlugin("rack"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openRack({ bridge = {}, viewport = { width: 392, height: 900 }, reducedMotion } = {}) {
  const page = await openPage(browser, server, { bridge, viewport, reducedMotion });
  await settle(page, 150);
  return page;
}

const inModule = (page, fn, arg) =>
  page.evaluate(
    ([src, a]) => {
      const m = document.querySelector("jx-rack");
      const q = (s) => m.shadowRoot.querySelector(s);
      // eslint-disable-next-line no-new-func
      return new Function("m", "q", "arg", `return (${src})(m, q, arg);`)(m, q, a);
    },
    [fn.toString(), arg]
  );
const text = (page, selector) => inModule(page, (m, q, s) => q(s).textContent, selector);
const rowInfo = (page, p) =>
  inModule(page, (m, q, i) => {
    const row = m.rows[i];
    const get = (s) => row.querySelector(s);
    return {
      name: get(".name").textContent,
      state: get(".state").textContent,
      led: getComputedStyle(get(".led")).backgroundColor,
      trackHidden: get(".track").hidden,
      track: get(".track-name").textContent,
      chipHidden: get(".chip").hidden,
      chip: getComputedStyle(get(".chip")).backgroundColor,
      level: get(".level-fill").style.width,
    };
  }, p);
const shadow = (page, selector) => page.locator(`jx-rack >> css=${selector}`);
const emit = (page, payload) => page.evaluate((p) => window.__fake.emit("chassis", p), payload);
const calls = (page, name) => page.evaluate((n) => window.__fake.calls.of(n).map((c) => c.params), name);
const writes = (page, id) => page.evaluate((i) => window.__fake.writes(i).map((w) => w.payload.value), id);

const empty = { name: "", track: "", color: 0, state: "empty", draw: 0 };
const chassisEvent = {
  rail: 0.91234,
  slots: [
    { name: "JX FET", track: "Vocal", color: 0xff336699, state: "live", draw: 0.5 },
    { name: "JX Opto", track: "", color: 0, state: "tape", draw: 1.7 },
    { name: "JX Mu", track: "Bass", color: 0, state: "idle", draw: 0.25 },
    empty, empty, empty, empty, empty,
  ],
};

describe("served document", () => {
  test("is ASCII-only and carries its bundle, written in, with one copy of the shared code", () => {
    for (const file of servedFiles) assert.match(served(resources, file), /^[\x00-\x7f]*$/, file);
    const html = served(resources, "index.html");
    const web = path.join(repoRoot, "plugins", "rack", "web");
    const bundle = fs
      .readFileSync(path.join(web, "jx-rack.bundle"), "utf8")
      .split(/\r?\n/)
      .map((l) => l.trim())
      .filter((l) => l && !l.startsWith("#"))
      .map((l) => fs.readFileSync(path.resolve(web, l), "utf8").replace(/^\ufeff/, ""))
      .join("\n")
      .replace(/[^\x00-\x7f]/gu, (c) =>
        [...Array(c.length).keys()].map((i) => "\\u" + c.charCodeAt(i).toString(16).padStart(4, "0")).join("")
      );
    assert.ok(html.includes(`<script>${bundle}</script>`), "jx-rack.bundle written in as an inline script");
    assert.doesNotMatch(html, /<script[^>]*(data-jx-inline|\bsrc\s*=)/i);
    for (const shared of ["function makeJuceBus(", "class JxModuleBase ", "function installFit(", "function startJxPage(", "class JxKnob "]) {
      assert.equal(html.split(shared).length - 1, 1, `${shared}: the shared code, not a copy beside it`);
    }
  });

  test("is what the rack editor embeds", { skip: !process.env.JX_RACK_SERVED_DIR && "JX_RACK_SERVED_DIR not set (run through ctest)" }, () => {
    for (const file of servedFiles) {
      const built = fs.readFileSync(path.join(process.env.JX_RACK_SERVED_DIR, file), "latin1");
      assert.equal(built, served(resources, file), `${file}: rebuild the rack editor, its embedded copy is out of date`);
    }
  });
});

describe("page shell", () => {
  test("serves from the editor's resources only and mounts jx-rack", async () => {
    server.requests.length = 0;
    const page = await openRack();
    assert.deepEqual([...new Set(server.requests)].sort(), ["/", "/juce/check_native_interop.js", "/juce/index.js"]);
    assert.equal(await page.title(), "JX Rack");
    assert.equal(await inModule(page, (m) => m.constructor.name), "JxRackModule");
    assert.equal(await text(page, ".build"), "V 0.6.0 · built 2025-03-01 10:00");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("restores text the editor sent in its ASCII-only form", async () => {
    const marked = "\u0001jx:" + JSON.stringify("0.6.0 · built 2025-03-01 10:00").replace(/·/g, "\\u00b7");
    const page = await openRack({ bridge: { uiState: { build: marked } } });
    assert.equal(await text(page, ".build"), "V 0.6.0 · built 2025-03-01 10:00");
    await page.close();
  });

  test("scales the whole front down to the minimum editor size", async () => {
    const page = await openRack({ viewport: { width: 280, height: 400 } });
    const fit = await inModule(page, (m) => {
      const n = m.naturalSize();
      const r = m.getBoundingClientRect();
      return { scale: m.viewScale, expected: Math.min((280 - 16) / n.w, (400 - 16) / n.h), w: r.width, h: r.height };
    });
    assert.ok(Math.abs(fit.scale - fit.expected) < 1e-6, JSON.stringify(fit));
    assert.ok(fit.w <= 280 && fit.h <= 400, JSON.stringify(fit));
    await page.close();
  });
});

describe("controls", () => {
  test("crosstalk readout names the bleed level", async () => {
    const page = await openRack();
    assert.equal(await text(page, '.knob[data-param="crosstalk"] .readout'), "-51 dB");
    for (const [value, shown] of [[0, "BYPASS"], [2 / 3, "-45 dB"], [1, "-25 dB"]]) {
      await page.evaluate((v) => window.__fake.setParam("crosstalk", v), value);
      await settle(page, 30);
      assert.equal(await text(page, '.knob[data-param="crosstalk"] .readout'), shown);
    }
    assert.deepEqual(await writes(page, "crosstalk"), [], "relay echoes are never sent back");
    await page.close();
  });

  test("zero readouts of ripple and bus bar, multiplier readouts otherwise", async () => {
    const page = await openRack({ bridge: { values: { ripple: 0, busbar: 0, sag: 2 } } });
    assert.equal(await text(page, '.knob[data-param="ripple"] .readout'), "OFF");
    assert.equal(await text(page, '.knob[data-param="busbar"] .readout'), "STAR");
    assert.equal(await text(page, '.knob[data-param="sag"] .readout'), "×2.00");
    await page.close();
  });

  test("knob travel follows the relay's skew: a skewed relay's centre sits at half travel", async () => {
    const page = await openRack();
    const at = await inModule(page, (m) => ({ sag: m.knobs.sag.position(2), ripple: m.knobs.ripple.position(1), crosstalk: m.knobs.crosstalk.position(0.5) }));
    for (const [param, t] of Object.entries(at)) assert.ok(Math.abs(t - 0.5) < 1e-6, `${param}: ${t}`);
    await page.close();
  });

  test("dragging a knob up raises its relay; double click returns to the default", async () => {
    const page = await openRack();
    const box = await shadow(page, '.knob[data-param="crosstalk"] canvas').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let k = 1; k <= 6; k++) await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 5 * k);
    await page.mouse.up();
    await settle(page);
    const sent = await writes(page, "crosstalk");
    assert.ok(sent.length >= 3, `sent ${sent}`);
    assert.ok(sent[sent.length - 1] > 0.6, `sent ${sent}`);
    await page.dblclick(`jx-rack >> css=.knob[data-param="crosstalk"] canvas`);
    await settle(page);
    assert.equal(await text(page, '.knob[data-param="crosstalk"] .readout'), "-51 dB");
    await page.close();
  });

  test("frame buttons and switches set their relays and follow the echo", async () => {
    const page = await openRack();
    await shadow(page, '.frame-seg button[data-index="2"]').click();
    await settle(page);
    // Frame 3: the relay carries the plain value of the normalised (3 - 1) / (4 - 1).
    assert.deepEqual(await writes(page, "chassis"), [3]);
    assert.equal(await inModule(page, (m, q) => q(".frame-seg button.on").textContent), "3");
    await page.evaluate(() => window.__fake.setParam("chassis", 2));
    await settle(page);
    assert.equal(await inModule(page, (m, q) => q(".frame-seg button.on").textContent), "2");

    await shadow(page, '.switch[data-param="character"] button[data-index="1"]').click();
    await settle(page);
    assert.equal(await page.evaluate(() => window.__fake.values.character), 1);

    await page.evaluate(() => window.__fake.setParam("mains", 1));
    await settle(page);
    assert.equal(await inModule(page, (m, q) => q('.switch[data-param="mains"] button.on').textContent), "50 Hz");
    await page.close();
  });
});

describe("chassis event", () => {
  test("shows each position's unit, state, track and level", async () => {
    const page = await openRack();
    await emit(page, chassisEvent);
    assert.equal(await text(page, ".rail-value"), "0.912");

    const live = await rowInfo(page, 0);
    assert.equal(live.name, "JX FET");
    assert.equal(live.state, "LIVE");
    assert.equal(live.led, "rgb(127, 174, 107)");
    assert.equal(live.trackHidden, false);
    assert.equal(live.track, "Vocal");
    assert.equal(live.chipHidden, false);
    assert.equal(live.chip, "rgb(51, 102, 153)");
    assert.equal(live.level, "50%");

    const tape = await rowInfo(page, 1);
    assert.equal(tape.state, "TAPE");
    assert.equal(tape.led, "rgb(201, 160, 95)");
    assert.equal(tape.trackHidden, true);
    assert.equal(tape.level, "100%");

    const idle = await rowInfo(page, 2);
    assert.equal(idle.state, "IDLE");
    assert.equal(idle.led, "rgb(107, 118, 134)");
    assert.equal(idle.chipHidden, true);

    const none = await rowInfo(page, 5);
    assert.equal(none.name, "—");
    assert.equal(none.state, "");
    await page.close();
  });

  test("no segment keeps the rows and a missing rail reads 1.000", async () => {
    const page = await openRack();
    await emit(page, chassisEvent);
    await emit(page, { slots: [] });
    assert.equal(await text(page, ".rail-value"), "1.000");
    assert.equal((await rowInfo(page, 0)).name, "JX FET");
    await page.close();
  });

  test("arrows ask the editor to move, the rows wait for the next event", async () => {
    const page = await openRack();
    await emit(page, chassisEvent);
    await shadow(page, '.slot[data-pos="0"] .up').click();
    await shadow(page, '.slot[data-pos="7"] .down').click();
    await shadow(page, '.slot[data-pos="2"] .down').click();
    await settle(page);
    assert.deepEqual(await calls(page, "moveSlot"), [[0, -1], [7, 1], [2, 1]]);
    assert.equal((await rowInfo(page, 2)).name, "JX Mu");
    await page.close();
  });

  test("raises the host window at most once per 400 ms", async () => {
    const page = await openRack();
    const before = (await calls(page, "bringToFront")).length;
    await page.mouse.click(20, 20);
    await page.waitForTimeout(100);
    await page.mouse.click(20, 20);
    await page.waitForTimeout(500);
    await page.mouse.click(20, 20);
    await settle(page);
    assert.equal((await calls(page, "bringToFront")).length - before, 2);
    await page.close();
  });
});

describe("browser mode", () => {
  test("simulates three units", async () => {
    const page = await openRack({ bridge: null });
    const rows = await Promise.all([0, 1, 2, 3].map((p) => rowInfo(page, p)));
    assert.deepEqual(rows.map((r) => r.name), ["JX Mu", "JX Opto", "JXKiv", "—"]);
    assert.deepEqual(rows.map((r) => r.state), ["LIVE", "LIVE", "TAPE", ""]);
    assert.deepEqual(rows.slice(0, 3).map((r) => r.track), ["Mix Bus", "Drum Bus", "Bass"]);
    await page.close();
  });

  test("frame buttons and switches work without an editor", async () => {
    const page = await openRack({ bridge: null });
    await shadow(page, '.frame-seg button[data-index="3"]').click();
    await shadow(page, '.switch[data-param="mains"] button[data-index="1"]').click();
    assert.equal(await inModule(page, (m, q) => q(".frame-seg button.on").textContent), "4");
    assert.equal(await inModule(page, (m, q) => q('.switch[data-param="mains"] button.on').textContent), "50 Hz");
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("reduced motion shows a still picture", async () => {
    const page = await openRack({ bridge: null, reducedMotion: true });
    assert.equal(await text(page, ".rail-value"), "0.968");
    await page.screenshot({ path: path.join(process.env.JX_ARTIFACT_DIR || os.tmpdir(), "jx-rack-page.png") });
    await page.close();
  });
});
