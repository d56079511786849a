// The FET faceplate page in a real browser, against a stand-in for the editor's native side.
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
  server = await servePage(describedPlugin("fet"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, text, writes, calls, shadow } = moduleQueries("jx-fet");

const hasClass = (page, selector, cls) => inModule(page, (m, q, [s, c]) => q(s).classList.contains(c), [selector, cls]);

async function dragKnob(page, param, dy) {
  const box = await shadow(page, `.knob[data-param="${param}"] .knob-face`).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 3;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let k = 1; k <= 8; k++) await page.mouse.move(x, y - (dy * k) / 8);
  await page.mouse.up();
}

describe("page shell and resources", () => {
  test("loads only the editor's resources, by relative paths, and mounts the module", async () => {
    server.requests.length = 0;
    const page = await openPage(browser, server);
    await settle(page);
    const asked = new Set(server.requests);
    assert.deepEqual([...asked].sort(), ["/", "/juce/check_native_interop.js", "/juce/index.js", "/jx-fet.js"]);
    assert.equal(await page.title(), "JX FET");
    const info = await inModule(page, (m) => ({ size: m.naturalSize(), cls: m.constructor.name, open: !!m.shadowRoot }));
    assert.deepEqual(info, { size: { w: 728, h: 622 }, cls: "JxFetModule", open: true });
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("the module's outline matches the faceplate (screenshot kept for review)", async () => {
    const page = await openPage(browser, server, { viewport: { width: 744, height: 638 } });
    await page.evaluate(async () => {
      for (let i = 0; i < 45; i++) {
        window.__fake.emit("meters", {
          gr: 7 + 2 * Math.sin(i / 4), in: -12, out: -15, ag: 1.5, fet: 0.4, stg: 0.3, flux: 0.2, gate: -2,
          snap: 11.5, hits: i < 30 ? 3 : 4, rail: 1,
          ...(i === 35 ? { atkscope: Array.from({ length: 144 }, (_, k) => Math.min(8, k * 0.25)), atkspan: 12, atkms: 0.42 } : {}),
        });
        await new Promise((r) => setTimeout(r, 33));
      }
    });
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "fet-front.png") });
    const box = await page.locator("jx-fet").boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [712, 606]);
    // The face turned away is hidden outright (a web view that flattens 3D ignores
    // backface-visibility) and inert; a hit test at a front control finds that control.
    const faces = () =>
      inModule(page, (m, q) => {
        const b = q(".to-rear").getBoundingClientRect();
        const hit = m.shadowRoot.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);
        return {
          front: getComputedStyle(q(".front")).visibility, rear: getComputedStyle(q(".rear")).visibility,
          frontInert: q(".front").inert, rearInert: q(".rear").inert, hitsRearButton: !!hit && hit.classList.contains("to-rear"),
        };
      });
    assert.deepEqual(await faces(), { front: "visible", rear: "hidden", frontInert: false, rearInert: true, hitsRearButton: true });
    await shadow(page, ".to-rear").click();
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(artifacts, "fet-rear.png") });
    assert.equal(await hasClass(page, ".module", "flipped"), true);
    assert.deepEqual(await faces(), { front: "hidden", rear: "visible", frontInert: true, rearInert: false, hitsRearButton: false });
    await page.close();
  });
});

describe("fit and scale", () => {
  const cases = [
    { name: "exact natural window", viewport: { width: 744, height: 638 }, scale: 1 },
    { name: "editor default size", viewport: { width: 712, height: 606 }, scale: Math.min(696 / 728, 590 / 622) },
    { name: "tiny window clamps at 0.25", viewport: { width: 180, height: 150 }, scale: 0.25 },
    { name: "huge window clamps at 3", viewport: { width: 2600, height: 2200 }, scale: 3 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await openPage(browser, server, { viewport: c.viewport });
      await page.waitForFunction((s) => Math.abs(document.querySelector("jx-fet").viewScale - s) < 1e-6, c.scale);
      const got = await inModule(page, (m, q) => ({
        w: parseFloat(m.style.width),
        h: parseFloat(m.style.height),
        canvas: q("canvas.curve").width,
        css: q("canvas.curve").clientWidth,
        dpr: m.dpr,
      }));
      assert.ok(Math.abs(got.w - 712 * c.scale) < 0.01 && Math.abs(got.h - 606 * c.scale) < 0.01);
      assert.equal(got.canvas, Math.round(got.css * got.dpr * c.scale), "canvas sized to device pixels");
      await page.close();
    });
  }

  test("a repeated fit at the same scale changes nothing", async () => {
    const page = await openPage(browser, server, { viewport: { width: 744, height: 638 } });
    const redraws = await inModule(page, (m) => {
      let n = 0;
      const orig = m.redraw.bind(m);
      m.redraw = () => {
        n++;
        orig();
      };
      m.setScale(1);
      m.setScale(1.00001);
      return n;
    });
    assert.equal(redraws, 0);
    await page.close();
  });
});

describe("knobs", () => {
  test("an 80 px drag from the minimum of a linear knob reaches mid-range, at any view scale", async () => {
    for (const [viewport, scale] of [
      [{ width: 744, height: 638 }, 1],
      [{ width: 728 * 2 + 16, height: 622 * 2 + 16 }, 2],
    ]) {
      const page = await openPage(browser, server, { viewport, bridge: { values: { model: 1, thresh: -60 } } });
      await page.waitForFunction((s) => document.querySelector("jx-fet").viewScale === s, scale);
      await settle(page);
      await dragKnob(page, "thresh", 80 * scale);
      await settle(page);
      const sent = await writes(page, "thresh");
      assert.equal(sent[sent.length - 1], -30);
      const gestures = await page.evaluate(() =>
        window.__fake.sent.filter((m) => m.eventId === "__juce__sliderthresh" && m.payload.eventType.startsWith("sliderDrag")).map((m) => m.payload.eventType)
      );
      assert.deepEqual(gestures, ["sliderDragStarted", "sliderDragEnded"]);
      assert.equal(await text(page, '.knob[data-param="thresh"] .knob-readout'), "-30 dB");
      await page.close();
    }
  });

  test("relay echoes and host automation never send a value back", async () => {
    const page = await openPage(browser, server, { bridge: { echoDelay: 20 } });
    await settle(page);
    await page.evaluate(() => window.__fake.setParam("input", 6));
    await settle(page);
    assert.equal(await text(page, '.knob[data-param="input"] .knob-readout'), "+6.0 dB");
    assert.deepEqual(await writes(page, "input"), []);
    await shadow(page, '.knob[data-param="mix"] .knob-face').hover();
    await page.mouse.wheel(0, 100);
    await settle(page, 120);
    const mix = await writes(page, "mix");
    assert.equal(mix.length, 1, "one wheel step, one write; its echo is not re-sent");
    assert.ok(Math.abs(mix[0] - (100 - 100 / 60)) < 0.06);
    await page.close();
  });

  test("wheel, arrow keys and double click follow the knob's taper", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const face = shadow(page, '.knob[data-param="release"] .knob-face');
    await face.focus();
    await page.keyboard.press("ArrowUp");
    await settle(page);
    let sent = await writes(page, "release");
    assert.ok(Math.abs(sent.at(-1) - 318) < 0.01, `log key step x1.06, got ${sent.at(-1)}`);
    const input = shadow(page, '.knob[data-param="input"] .knob-face');
    await input.focus();
    await page.keyboard.press("Shift+ArrowDown");
    await settle(page);
    assert.ok(Math.abs((await writes(page, "input")).at(-1) - -0.2) < 1e-6, "linear shift step (max-min)/200, snapped");
    await input.dblclick();
    await settle(page);
    assert.equal((await writes(page, "input")).at(-1), 0);
    await page.close();
  });
});

describe("toggles, switches and steppers", () => {
  test("a toggle sends the inverse of its relay and waits for the echo", async () => {
    const page = await openPage(browser, server, { bridge: { echoDelay: 250, values: { model: 1 } } });
    await page.waitForTimeout(400);
    await shadow(page, '.tog[data-param="limiter"]').click();
    assert.deepEqual(await writes(page, "limiter"), [true]);
    assert.equal(await hasClass(page, '.tog[data-param="limiter"]', "on"), false, "no look before the echo");
    await page.waitForTimeout(400);
    assert.equal(await hasClass(page, '.tog[data-param="limiter"]', "on"), true);
    await page.close();
  });

  test("ALL turns all four ratio buttons on, and off when all are on", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, ".ratio-btn.all").click();
    await settle(page);
    const lit = () => inModule(page, (m) => ["r4", "r8", "r12", "r20"].map((id) => m.toggles[id].value));
    assert.deepEqual(await lit(), [true, true, true, true]);
    await shadow(page, ".ratio-btn.all").click();
    await settle(page);
    assert.deepEqual(await lit(), [false, false, false, false]);
    await page.close();
  });

  test("De-Ess and Emph are two views of one relay", async () => {
    const page = await openPage(browser, server, { bridge: { values: { model: 1 } } });
    await settle(page);
    await shadow(page, '.tog[data-param="scemph"]').click();
    await settle(page);
    assert.equal(await hasClass(page, '.micro[data-param="scemph"]', "on"), true);
    assert.deepEqual(await writes(page, "scemph"), [true]);
    await page.close();
  });

  test("model tabs, knee switch and steppers send their relay values and follow echoes", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, '.tabs button:has-text("Germanium")').click();
    await shadow(page, '.seg[data-param="knee"] button:has-text("SH")').click();
    await shadow(page, ".to-rear").click();
    await shadow(page, ".slot-unit button >> nth=1").click();
    await shadow(page, ".slot-frame button >> nth=1").click();
    await settle(page);
    assert.deepEqual(await writes(page, "model"), [2 / 3]);
    assert.deepEqual(await writes(page, "knee"), [5]);
    assert.deepEqual(await writes(page, "unit"), [2]);
    assert.deepEqual(await writes(page, "chassis"), [2]);
    assert.equal(await text(page, ".slot-frame .stepper-value"), "Frame 2");
    await page.evaluate(() => {
      window.__fake.setParam("knee", 2);
      window.__fake.setParam("unit", 6);
    });
    await settle(page);
    assert.equal(await text(page, '.seg[data-param="knee"] button.on'), "GS");
    assert.equal(await text(page, ".slot-unit .stepper-value"), "6 — The Hot One");
    await page.close();
  });

  test("availability dimming follows the model and the colour switch", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const dim = () =>
      inModule(page, (m, q) => ({
        ratioButtons: q(".ratio-btn").classList.contains("na"),
        ratio: m.knobs.ratio.el.classList.contains("na"),
        fetStrip: q(".strip-fet").classList.contains("na"),
        gateStrip: q(".strip-gate").classList.contains("na"),
        geStrip: q(".strip-ge").classList.contains("na"),
        bias: m.knobs.bias.el.classList.contains("na"),
        drive: m.knobs.drive.el.classList.contains("na"),
        color: q(".group-color").classList.contains("na"),
        atkoff: q('.micro[data-param="atkoff"]').classList.contains("na"),
        autorel: q('.micro[data-param="autorel"]').classList.contains("na"),
      }));
    const expected = [
      [0, { ratioButtons: false, ratio: true, fetStrip: false, gateStrip: true, geStrip: true, bias: false, drive: false, color: false, atkoff: false, autorel: true }],
      [1, { ratioButtons: true, ratio: false, fetStrip: true, gateStrip: false, geStrip: true, bias: false, drive: false, color: false, atkoff: true, autorel: false }],
      [2, { ratioButtons: true, ratio: false, fetStrip: true, gateStrip: true, geStrip: false, bias: false, drive: false, color: false, atkoff: true, autorel: true }],
      [3, { ratioButtons: true, ratio: false, fetStrip: true, gateStrip: true, geStrip: true, bias: true, drive: true, color: true, atkoff: true, autorel: true }],
    ];
    for (const [model, want] of expected) {
      await page.evaluate((mo) => window.__fake.setParam("model", mo), model);
      await settle(page);
      assert.deepEqual(await dim(), want, `model ${model}`);
    }
    await page.evaluate(() => {
      window.__fake.setParam("model", 0);
      window.__fake.setParam("coloron", 0);
    });
    await settle(page);
    assert.equal((await dim()).drive, true, "colour off dims Drive");
    const opacity = await inModule(page, (m) => getComputedStyle(m.knobs.drive.el).opacity);
    assert.equal(opacity, "0.28");
    await page.close();
  });

  test("power off dresses the face off but keeps controls usable", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, ".power").click();
    await settle(page);
    assert.equal(await hasClass(page, ".module", "off"), true);
    await shadow(page, '.tog[data-param="delta"]').click();
    await settle(page);
    assert.deepEqual(await writes(page, "delta"), [true]);
    await page.close();
  });
});

describe("presets and the target zone", () => {
  test("the menu lists the presets with their targets and calls applyPreset with the index", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const options = await inModule(page, (m, q) => [...q(".presets").options].map((o) => [o.value, o.textContent, o.disabled]));
    assert.deepEqual(options[0], ["-1", "Preset…", true]);
    assert.deepEqual(options[1], ["0", "Manual Reference", false]);
    assert.deepEqual(options[3], ["2", "Drum Smash (ALL) · 10–20 GR", false]);
    await shadow(page, ".presets").selectOption("2");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[2]]);
    assert.equal(await text(page, ".gr-aim"), "AIM 10–20");
    assert.equal(await inModule(page, (m) => m.toggles.r20.value), true, "new values arrive through the relays");
    assert.equal(await inModule(page, (m, q) => q(".presets").selectedOptions[0].textContent), "Drum Smash (ALL) · 10–20 GR");
    await page.close();
  });

  test("the zone shows while the character controls match, fades when one moves, returns when restored", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    await shadow(page, ".presets").selectOption("2");
    await page.waitForTimeout(650);
    const frames = (n) =>
      page.evaluate(async (k) => {
        for (let i = 0; i < k; i++) {
          window.__fake.emit("meters", { gr: 12, in: -10, out: -20 });
          await new Promise((r) => setTimeout(r, 33));
        }
        return document.querySelector("jx-fet").zone.visibility;
      }, n);
    assert.ok((await frames(20)) > 0.9);
    await page.evaluate(() => window.__fake.setParam("input", 3));
    assert.ok((await frames(5)) > 0.9, "a level control leaves the zone alone");
    await shadow(page, '.ratio-btn[data-param="r4"]').click();
    assert.ok((await frames(25)) < 0.05);
    await shadow(page, '.ratio-btn[data-param="r4"]').click();
    assert.ok((await frames(25)) > 0.9);
    await page.close();
  });
});

describe("A/B/C slots", () => {
  test("empty letters store, occupied letters recall, SET overwrites; cal, chassis and power never travel", async () => {
    const page = await openPage(browser, server, { bridge: { abSlots: "[]" } });
    await settle(page);
    await page.evaluate(() => window.__fake.setParam("input", 5));
    await settle(page);
    await shadow(page, '.ab-slot:has-text("A")').click();
    await settle(page);
    const saved = await calls(page, "saveAbSlots");
    assert.equal(saved.length, 1);
    const slots = JSON.parse(saved[0][0]);
    assert.equal(slots.length, 3);
    assert.equal(slots[1], null);
    assert.equal(slots[0].input, 5);
    assert.equal(slots[0].r4, 1);
    for (const id of ["cal", "chassis", "power"]) assert.ok(!(id in slots[0]), id);

    await page.evaluate(() => {
      window.__fake.setParam("input", -3);
      window.__fake.setParam("model", 2);
      window.__fake.setParam("cal", 2);
    });
    await settle(page);
    await shadow(page, '.ab-slot:has-text("A")').click();
    await settle(page);
    assert.equal((await calls(page, "saveAbSlots")).length, 1, "recall saves nothing");
    const v = await page.evaluate(() => window.__fake.values);
    assert.equal(v.input, 5);
    assert.equal(v.model, 0);
    assert.equal(v.cal, 2);

    await page.evaluate(() => window.__fake.setParam("input", 1));
    await settle(page);
    await shadow(page, ".ab-set").click();
    assert.equal(await hasClass(page, ".ab-set", "on"), true);
    await shadow(page, '.ab-slot:has-text("A")').click();
    await settle(page);
    const again = await calls(page, "saveAbSlots");
    assert.equal(JSON.parse(again.at(-1)[0])[0].input, 1);
    assert.equal(await hasClass(page, ".ab-set", "on"), false);
    await page.close();
  });

  const answers = ["", "[]", "null", "{}", "not json", "[1,2]", '[null,{"input":2},null]'];
  for (const answer of answers) {
    test(`slot text ${JSON.stringify(answer)}`, async () => {
      const page = await openPage(browser, server, { bridge: { abSlots: answer } });
      await settle(page);
      const filled = await inModule(page, (m) => m.ab.slots.map((s) => !!s));
      assert.deepEqual(filled, answer.startsWith("[null,{") ? [false, true, false] : [false, false, false]);
      await page.close();
    });
  }
});

describe("themes and custom CSS", () => {
  test("the saved theme is restored without saving it again; a swatch saves at once", async () => {
    const page = await openPage(browser, server, {
      bridge: { uiState: { theme: "nord", customCss: "", themes: [], themesFolder: "/t/Themes", build: "0.6.0 · built 2025-03-01 10:00" } },
    });
    await settle(page, 150);
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--panel")), "#2e3440");
    assert.deepEqual(await calls(page, "saveUiSettings"), []);
    assert.equal(await text(page, ".build"), "V 0.6.0 · built 2025-03-01 10:00");
    await shadow(page, ".to-rear").click();
    await shadow(page, '.swatch[aria-label="Faceplate: Dracula"]').click();
    assert.deepEqual(await calls(page, "saveUiSettings"), [["dracula", ""]]);
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--accent")), "#6272a4");
    await shadow(page, '.swatch[aria-label="Faceplate: JX Blue Stripe"]').click();
    assert.equal(await inModule(page, (m) => m.style.getPropertyValue("--accent")), "", "house theme = stylesheet defaults");
    await page.close();
  });

  test("a failing getUiState falls back to the house theme", async () => {
    const page = await openPage(browser, server, { bridge: { uiStateFails: true } });
    await settle(page, 150);
    assert.equal(await inModule(page, (m) => m.themes.themeId), "bluestripe");
    await page.close();
  });

  test("theme files become swatches; their names stay text", async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const page = await openPage(browser, server, {
      bridge: {
        uiState: {
          theme: `user:${evil}`,
          themes: [
            { name: "Oxide", css: ".module { --panel: #301010; --accent: #d04020; }" },
            { name: evil, css: ".module { --panel: #123456; }" },
          ],
          themesFolder: "/t/Themes",
          build: "x",
        },
      },
    });
    await settle(page, 150);
    const info = await inModule(page, (m, q) => ({
      titles: [...m.shadowRoot.querySelectorAll(".swatch")].map((s) => s.title),
      imgs: m.shadowRoot.querySelectorAll("img").length,
      panel: getComputedStyle(q(".module")).getPropertyValue("--panel").trim(),
      oxideBg: [...m.shadowRoot.querySelectorAll(".swatch")].find((s) => s.title.startsWith("Oxide")).style.background,
      hint: q(".css-hint").textContent,
    }));
    assert.deepEqual(info.titles.slice(-3), ["Custom CSS", "Oxide (themes folder)", `${evil} (themes folder)`]);
    assert.equal(info.titles.length, 10);
    assert.equal(info.imgs, 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(info.panel, "#123456");
    assert.equal(info.oxideBg, "rgb(48, 16, 16)");
    assert.match(info.hint, /Drop \.css files into \/t\/Themes and they appear as swatches when the window reopens\.$/);
    await page.close();
  });

  test("custom CSS restyles the page but loads nothing and runs nothing", async () => {
    const page = await openPage(browser, server);
    await settle(page, 150);
    server.requests.length = 0;
    const css = [
      '@import url("/leak-import.css");',
      ".module { --panel: #ff0000; --accent: #00ff00; --ink: #102030; }",
      '.wordmark { background: url("/leak-url.png"); }',
      ".family { background-image: u\\72l(/leak-escaped.png); }",
      '.stripe { background-image: image-set("/leak-set.png" 1x); }',
      '.rear { background: url("data:image/gif;base64,R0lGODlhAQABAAAAACw=") ; }',
      "@font-face { font-family: x; src: url(/leak-font.woff); }",
      ".brand { font-family: x; width: expression(alert(1)); }",
      "</style><script>window.__pwned = 1</script>",
    ].join("\n");
    await shadow(page, ".to-rear").click();
    await shadow(page, '.swatch[aria-label="Faceplate: Custom CSS"]').click();
    await shadow(page, ".css-text").fill(css);
    await shadow(page, ".css-apply").click();
    await page.waitForTimeout(300);
    await shadow(page, ".css-close").click();
    await shadow(page, ".to-front").click();
    await page.waitForTimeout(800);
    const got = await inModule(page, (m, q) => ({
      panel: getComputedStyle(q(".module")).getPropertyValue("--panel").trim(),
      scripts: m.shadowRoot.querySelectorAll("script").length,
      rearBg: getComputedStyle(q(".rear")).backgroundImage.slice(0, 10),
      wordmarkInk: getComputedStyle(q(".wordmark")).color,
    }));
    assert.equal(got.panel, "#ff0000");
    assert.equal(got.wordmarkInk, "rgb(16, 32, 48)", "text that inherits its colour follows the module's --ink");
    assert.equal(got.scripts, 0);
    assert.equal(got.rearBg, 'url("data:', "inline data URLs are allowed");
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(server.requests.filter((r) => r.includes("leak")), []);
    const saved = await calls(page, "saveUiSettings");
    assert.deepEqual(saved.at(-1), ["custom", css], "the user's text is kept as typed");
    await page.close();
  });

  test("the sanitiser strips every loading or scripting construct", async () => {
    const page = await openPage(browser, server);
    const cases = [
      ["@import 'x.css'; a{color:red}", "a{color:red}"],
      ["a{background:url(http://e/x.png)}", "a{background:none}"],
      ["a{background:url( 'data:image/png;base64,AA' )}", "a{background:url( 'data:image/png;base64,AA' )}"],
      ["a{width:expression(alert(1))}", "a{width:(alert(1))}"],
      ["a{b:javascript:alert(1)}", "a{b:alert(1)}"],
      ["ur/**/l(x)", "ur l(x)"],
      ["</style><b>", " ><b>"],
    ];
    const got = await page.evaluate((cs) => cs.map(([input]) => sanitizeCss(input).trim()), cases);
    assert.deepEqual(got, cases.map(([, want]) => want.trim()));
    await page.close();
  });
});

describe("text across the Linux web view's bridge", () => {
  const name = "Caf\u00e9 \u00b7 Nuit \ud83c\udf9b";
  const savedCss = "/* \u00e9 \u21c4 */ .module { --accent: #112233; }";
  const typedCss = "/* \u00fc \ud83c\udf9b \"quoted\" \\ */ .module { --accent: #445566; }";
  const linuxBridge = {
    linuxPipe: true,
    uiState: {
      theme: `user:${name}`,
      customCss: savedCss,
      themes: [{ name, css: ".module { --panel: #203040; --accent: #c05030; } /* \u2014 */" }],
      themesFolder: "/home/m\u00fc/Themes",
      build: "0.6.0 \u00b7 built 2025-03-01 10:00",
    },
  };

  test("wrapped native results arrive as the editor meant them", async () => {
    const page = await openPage(browser, server, { bridge: linuxBridge });
    await settle(page, 150);
    const info = await inModule(page, (m, q) => ({
      theme: m.themes.themeId,
      css: m.themes.customCss,
      build: q(".build").textContent,
      lit: [...m.shadowRoot.querySelectorAll(".swatch.on")].map((b) => b.title),
      hint: q(".css-hint").textContent,
    }));
    assert.equal(info.theme, `user:${name}`);
    assert.equal(info.css, savedCss);
    assert.equal(info.build, "V 0.6.0 \u00b7 built 2025-03-01 10:00");
    assert.deepEqual(info.lit, [`${name} (themes folder)`]);
    assert.match(info.hint, /Drop \.css files into \/home\/m\u00fc\/Themes and/);
    await page.close();
  });

  test("every message the page posts is ASCII and means what the page sent", async () => {
    const page = await openPage(browser, server, { bridge: linuxBridge });
    await settle(page, 150);
    await shadow(page, ".to-rear").click();
    await shadow(page, '.swatch[title="Custom CSS"]').click();
    await shadow(page, ".css-text").fill(typedCss);
    await shadow(page, ".css-apply").click();
    await shadow(page, ".css-close").click();
    await shadow(page, `.swatch[title="${name} (themes folder)"]`).click();
    await settle(page);
    assert.deepEqual(await calls(page, "saveUiSettings"), [["custom", typedCss], [`user:${name}`, typedCss]]);
    const raw = await page.evaluate(() => window.__fake.rawSent);
    assert.ok(raw.length > 10);
    for (const text of raw) assert.match(text, /^[\x00-\x7f]*$/);
    await page.close();
  });

  test("only well-formed wrapped strings are unwrapped", async () => {
    const page = await openPage(browser, server);
    // Values travel as JSON text, so an own "__proto__" key reaches the page as data.
    const cases = [
      ["plain text stays", '"nord"', '"nord"'],
      ["a wrapped string", '"\\u0001jx:\\"\\\\u00b7 \\\\ud83c\\\\udf9b\\""', JSON.stringify("\u00b7 \ud83c\udf9b")],
      ["a wrapped mark", '"\\u0001jx:\\"\\\\u0001jx:x\\""', JSON.stringify("\u0001jx:x")],
      ["broken JSON stays as sent", '"\\u0001jx:\\"abc"', JSON.stringify('\u0001jx:"abc')],
      ["a wrapped non-string stays as sent", '"\\u0001jx:42"', JSON.stringify("\u0001jx:42")],
      ["inside arrays and objects", '{"a":["\\u0001jx:\\"\\\\u00e9\\"",1,null],"b":{"c":"\\u0001jx:\\"\\\\u00fc\\""}}',
        JSON.stringify({ a: ["\u00e9", 1, null], b: { c: "\u00fc" } })],
      ["an own __proto__ key stays data", '{"__proto__":{"polluted":1}}', '{"__proto__":{"polluted":1}}'],
    ];
    for (const [label, sent, expected] of cases) {
      const got = await page.evaluate((json) => {
        const out = JSON.stringify(fromEditor(JSON.parse(json)));
        return { out, polluted: ({}).polluted };
      }, sent);
      assert.equal(got.out, expected, label);
      assert.equal(got.polluted, undefined, label);
    }
    await page.close();
  });
});

describe("raise", () => {
  test("presses raise the host window at most once per 400 ms", async () => {
    const page = await openPage(browser, server);
    await settle(page);
    const bar = shadow(page, ".front .foot");
    await bar.click();
    await page.waitForTimeout(250);
    await bar.click();
    await settle(page);
    assert.equal((await calls(page, "bringToFront")).length, 1);
    await page.waitForTimeout(650);
    await bar.click();
    await settle(page);
    assert.equal((await calls(page, "bringToFront")).length, 2);
    await page.close();
  });
});

describe("meters and displays", () => {
  const recording = JSON.parse(fs.readFileSync(path.join(here, "fixtures", "fet-meters.json"), "utf8"));

  // Reference ballistics, written from the meter definition rather than taken from the page.
  function expectedNeedle(frames, dt) {
    const w = 2 * Math.PI * 2.1;
    let p = 0;
    let v = 0;
    return frames.map((f, i) => {
      const step = i === 0 ? 1 / 30 : dt;
      v += ((f.gr - p) * w * w - 2 * 0.62 * w * v) * step;
      p += v * step;
      const shown = Math.max(0, p);
      return (shown < 0.01 ? 0 : shown).toFixed(1);
    });
  }

  test("a recorded stream drives needle, readouts, history, SNAP and attack scope", async () => {
    // The fake clock belongs to the whole browser context, so this test gets its own.
    const own = await launchBrowser();
    const page = await openPage(own, server, { before: (p) => p.clock.install({ time: 0 }) });
    await page.clock.pauseAt(5000);
    const seen = [];
    for (const frame of recording) {
      await page.evaluate((f) => window.__fake.emit("meters", f), frame);
      seen.push(
        await inModule(page, (m, q) => ({
          gr: q(".gr-value").textContent,
          pk: q(".gr-pk").textContent,
          ag: q(".ag-value").textContent,
          snap: q(".snap").textContent,
          hold: m.displays.hold.value,
          fet: q(".act-fet .fill").style.width,
        }))
      );
      await page.clock.runFor(40);
    }
    assert.deepEqual(seen.map((s) => s.gr), expectedNeedle(recording, 0.04));
    const peakIndex = recording.findIndex((f) => f.gr === 30);
    assert.equal(seen[peakIndex].hold, 30, "hold jumps at once");
    assert.equal(seen[peakIndex].pk, "PK 30.0");
    assert.equal(seen[0].pk, "PK —");
    assert.equal(seen[0].ag, "+0.0 dB");
    assert.equal(seen.find((s, i) => recording[i].ag === -2.25).ag, "-2.3 dB");
    assert.equal(seen[0].snap, "", "the first frame never counts as a hit");
    const hitAt = recording.findIndex((f, i) => i > 0 && f.hits !== recording[i - 1].hits);
    assert.equal(seen[hitAt].snap, `· SNAP ${recording[hitAt].snap.toFixed(1)} dB`);
    assert.equal(seen.find((s, i) => !("fet" in recording[i])).fet, "0%", "missing activity reads empty");

    const d = await inModule(page, (m) => ({
      scope: m.displays.scope && m.displays.scope.length,
      span: m.displays.scopeSpan,
      ms: m.displays.scopeMs,
      gate: Array.from(m.displays.gateRing).some((g) => Math.abs(g - 12) < 1e-6),
      positiveGate: Array.from(m.displays.gateRing).every((g) => g >= 0),
    }));
    assert.deepEqual(d, { scope: 144, span: 12, ms: 0.42, gate: true, positiveGate: true });
    await own.close();
  });

  test("the VU movement is the stated second-order law (2.1 Hz, damping 0.62)", async () => {
    const page = await openPage(browser, server);
    const r = await page.evaluate(() => {
      const s = makeVu(0);
      let reach99 = null;
      let peak = 0;
      for (let i = 1; i <= 3000; i++) {
        const p = vuStep(s, 1, 0.001);
        if (reach99 === null && p >= 0.99) reach99 = i;
        peak = Math.max(peak, p);
      }
      const big = makeVu(0);
      vuStep(big, 1, 5);
      return { reach99, peak, end: s.p, clamped: big.p };
    });
    const zeta = 0.62;
    const overshoot = Math.exp((-zeta * Math.PI) / Math.sqrt(1 - zeta * zeta));
    assert.ok(r.reach99 > 180 && r.reach99 < 320, `99 % after ${r.reach99} ms`);
    assert.ok(Math.abs(r.peak - 1 - overshoot) < 0.005, `peak ${r.peak}`);
    assert.ok(Math.abs(r.end - 1) < 1e-6);
    const w = 2 * Math.PI * 2.1;
    assert.ok(Math.abs(r.clamped - w * w * 0.1 * 0.1) < 1e-9, "a long gap counts as 0.1 s");
    await page.close();
  });

  test("transfer events replace the approximate curve and drive the Crush 760 effective readouts", async () => {
    const page = await openPage(browser, server, { bridge: { values: { model: 1, ratio: 12 } } });
    await settle(page);
    const ins = Array.from({ length: 31 }, (_, i) => -60 + 2 * i);
    const outs = ins.map((l) => (l < -20 ? l : -20 + (l + 20) / 10));
    const effective = { ratio: 10, thresh: -20, attack: 0.8, release: 1200, gaterel: 1000 };
    await page.evaluate((t) => window.__fake.emit("transfer", t), { in: ins, out: outs, effective });
    const readouts = () =>
      inModule(page, (m) => ["ratio", "thresh", "attack", "release", "gaterel"].map((id) => m.knobs[id].readout.textContent));
    assert.deepEqual(await readouts(), ["10:1", "-20 dB", "800 µs", "1.20 s", "SLOW"]);
    await page.evaluate(() => window.__fake.setParam("ratio", 9));
    await settle(page);
    assert.equal((await readouts())[0], "10.0:1");
    await page.evaluate(() => window.__fake.setParam("model", 0));
    await settle(page);
    assert.deepEqual(await readouts(), ["9.0:1", "-24.0 dB", "200 µs", "300 ms", "FAST"], "other models show the knobs' own values");
    await page.evaluate(() => window.__fake.setParam("model", 1));
    await page.evaluate((t) => window.__fake.emit("transfer", t), { in: ins, out: outs });
    await settle(page);
    assert.deepEqual(await readouts(), ["9.0:1", "-24 dB", "200 µs", "300 ms", "FAST"], "no effective: own values");

    await page.evaluate(() => window.__fake.emit("meters", { gr: 0, in: -10, out: -10 }));
    const dot = await inModule(page, (m) => m.displays.liveDot);
    assert.deepEqual(dot, { in: -10, out: -19 });
    const redraws = await page.evaluate(() => {
      const d = document.querySelector("jx-fet").displays;
      let n = 0;
      const orig = d.drawCurve.bind(d);
      d.drawCurve = () => {
        n++;
        orig();
      };
      window.__fake.emit("meters", { gr: 0, in: -9.5, out: -10 });
      const afterHalf = n;
      window.__fake.emit("meters", { gr: 0, in: -8.8, out: -10 });
      return [afterHalf, n];
    });
    assert.deepEqual(redraws, [0, 1]);
    await page.evaluate(() => window.__fake.emit("meters", { gr: 0, in: -58, out: -58 }));
    await page.evaluate(() => window.__fake.emit("meters", { gr: 0, in: -59, out: -58 }));
    assert.equal(await inModule(page, (m) => m.displays.liveDot), null, "no dot at -58 dB or below");
    await page.close();
  });
});

describe("browser mode", () => {
  test("without a native backend the module runs its simulator, hides A/B/C and keeps its theme locally", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await page.waitForTimeout(1500);
    const state = await inModule(page, (m, q) => ({ bus: m.bus, abc: !!q(".abc"), shown: m.displays.lastEventAt !== null }));
    assert.deepEqual(state, { bus: null, abc: false, shown: true });
    await shadow(page, ".to-rear").click();
    await shadow(page, '.swatch[aria-label="Faceplate: Gruvbox Dark"]').click();
    assert.equal(await page.evaluate(() => localStorage.getItem("jx-fet.skin")), "gruvbox");
    await page.reload();
    await page.waitForFunction(() => document.querySelector("jx-fet")?.themes);
    assert.equal(await inModule(page, (m) => m.themes.themeId), "gruvbox");
    await shadow(page, ".ratio-btn.all").click();
    assert.deepEqual(await inModule(page, (m) => ["r4", "r8", "r12", "r20"].map((id) => m.toggles[id].value)), [true, true, true, true]);
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });

  test("with reduced motion a fixed frame is shown", async () => {
    const page = await openPage(browser, server, { bridge: null, reducedMotion: true });
    await settle(page, 200);
    assert.equal(await text(page, ".gr-value"), "6.0");
    const width = await inModule(page, (m, q) => parseFloat(q(".bar-in .fill").style.width));
    assert.ok(Math.abs(width - ((-14 + 60) / 60) * 100) < 1e-3);
    await page.close();
  });
});
