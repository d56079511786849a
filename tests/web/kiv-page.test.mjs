// The program-EQ faceplate page in a real browser, against a stand-in for the editor's native side.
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
  server = await servePage(describedPlugin("kiv"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const { inModule, writes, calls, shadow } = moduleQueries("jx-kiv");

const bankButtons = (page) => inModule(page, (m, q) => [...q(".slot-bank").querySelectorAll("button")].map((b) => b.textContent));

describe("faceplate", () => {
  test("shows and reaches every control at 860 x 560 (screenshot kept for review)", async () => {
    const page = await openPage(browser, server, { viewport: { width: 860, height: 560 } });
    await page.evaluate(async () => {
      for (let i = 0; i < 20; i++) {
        window.__fake.emit("meters", { in: -12, out: -14, filt: 0.1, iron: 0.05 });
        await new Promise((r) => setTimeout(r, 33));
      }
    });
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "kiv-front.png") });

    const outside = (rear) =>
      inModule(page, (m, q, rearFace) => {
        const face = q(rearFace ? ".rear" : ".front");
        return [...face.querySelectorAll("[data-param]")]
          .filter((el) => {
            const b = el.getBoundingClientRect();
            return !(b.width > 0 && b.height > 0 && b.left >= 0 && b.top >= 0 && b.right <= 860 && b.bottom <= 560);
          })
          .map((el) => el.dataset.param);
      }, rear);
    assert.deepEqual(await outside(false), []);

    await shadow(page, ".flip").click();
    await settle(page, 100);
    await page.screenshot({ path: path.join(artifacts, "kiv-rear.png") });
    assert.deepEqual(await outside(true), []);
    await shadow(page, ".flip-back").click();
    await settle(page, 100);
    assert.equal(await inModule(page, (m, q) => q(".module").classList.contains("flipped")), false);
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });

  test("the bank buttons name the mode's channels and choose a bank only when not linked", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    assert.deepEqual(await bankButtons(page), ["A", "B"]);
    const disabled = () => inModule(page, (m, q) => [...q(".slot-bank").querySelectorAll("button")].map((b) => b.disabled));
    assert.deepEqual(await disabled(), [true, true], "linked: the bank buttons are disabled, not only dimmed");
    await shadow(page, ".slot-bank button:nth-child(2)").click({ force: true });
    await settle(page);
    assert.deepEqual(await writes(page, "bank"), [], "linked: bank B is not chosen");

    for (const [mode, labels] of [[1, ["L", "R"]], [2, ["MID", "SIDE"]]]) {
      await page.evaluate((m) => window.__fake.setParam("channelmode", m), mode);
      await settle(page);
      assert.deepEqual(await bankButtons(page), labels);
      assert.deepEqual(await disabled(), [false, false]);
    }
    await shadow(page, ".slot-bank button:nth-child(2)").click();
    await settle(page);
    assert.deepEqual(await writes(page, "bank"), [1]);
    await page.close();
  });

  test("meter read-outs: whole dB, minus infinity at -69 and below, saturation in percent", async () => {
    const page = await openPage(browser, server);
    const cases = [
      [{ in: -69, out: -68, filt: 0.2, iron: 1 }, ["-∞", "-68", "20%", "100%"]],
      [{ in: -3.4, out: Number.NaN, filt: -1, iron: 0.004 }, ["-3", "-∞", "0%", "0%"]],
    ];
    for (const [frame, expected] of cases) {
      await page.evaluate((f) => window.__fake.emit("meters", f), frame);
      await settle(page);
      const shown = await inModule(page, (m, q) => [...q(".side").querySelectorAll(".num")].map((n) => n.textContent));
      assert.deepEqual(shown, expected, JSON.stringify(frame));
    }
    await page.close();
  });

  test("the scope clamps the response to 20 Hz .. 20 kHz and ±20 dB", async () => {
    const page = await openPage(browser, server);
    const points = await page.evaluate(() => kivScopePoints([15, 30, 1000, -3, 30000, -40, Number.NaN, 1]));
    assert.deepEqual(points, [[20, 20], [1000, -3], [20000, -20]]);
    const xy = await page.evaluate(() => [kivScopeX(20, 1200), kivScopeX(20000, 1200), kivScopeY(20, 296), kivScopeY(0, 296)]);
    assert.deepEqual(xy.map((v) => Math.round(v * 1000) / 1000), [20, 1190, 14, 148]);
    await page.close();
  });

  test("uiReady is sent once the page is wired, and presets go through applyPreset", async () => {
    const page = await openPage(browser, server);
    await settle(page, 100);
    const ready = await page.evaluate(() => window.__fake.sent.filter((m) => m.eventId === "uiReady").length);
    assert.equal(ready, 1);
    await shadow(page, "select.presets").selectOption("5");
    await settle(page);
    assert.deepEqual(await calls(page, "applyPreset"), [[5]]);
    assert.equal(await inModule(page, (m, q) => q("select.presets").value), "-1");
    await page.close();
  });

  test("browser mode draws a flat response without a native side", async () => {
    const page = await openPage(browser, server, { bridge: null });
    await settle(page, 200);
    const response = await inModule(page, (m) => m.response);
    assert.equal(response.length, 192);
    assert.ok(response.every((v, i) => (i % 2 ? v === 0 : v >= 15 && v <= 24000.001)));
    assert.deepEqual(page.jxErrors, []);
    await page.close();
  });
});

describe("compare slots", () => {
  test("a capture keeps both banks by value under bank A's keys", async () => {
    const page = await openPage(browser, server, { bridge: { values: { eqplowboost: 4, meqdipb: 7, drive: 6 } } });
    await settle(page, 100);
    await shadow(page, ".ab-slot").first().click();
    await settle(page, 100);
    const slots = JSON.parse(await page.evaluate(() => window.__fake.abSlots));
    assert.equal(slots[0].__fa.eqplowboost, 4);
    assert.equal(slots[0].__fb.meqdip, 7);
    assert.equal(slots[0].__fb.eqplowboost, 0);
    assert.equal(slots[0].drive, 6);
    assert.equal(slots[1], null);
    await page.close();
  });

  test("recall restores both banks; a slot from before the banks scales its pots by ten", async () => {
    const stored = [
      { input: 0, __fa: { eqplowboost: 3 }, __fb: { meqhipeak: 9 } },
      { input: 0, eqplowboost: 0.6, meqdipfreq: 7, meqin: 0 },
      null,
    ];
    const page = await openPage(browser, server, { bridge: { abSlots: JSON.stringify(stored) } });
    await settle(page, 100);
    await shadow(page, ".ab-slot").nth(0).click();
    await shadow(page, ".ab-slot").nth(1).click();
    await settle(page);
    const banks = (await calls(page, "setFilterBank")).map(([isB, text]) => [isB, JSON.parse(text)]);
    assert.deepEqual(banks, [
      [false, { eqplowboost: 3 }],
      [true, { meqhipeak: 9 }],
      [false, { eqplowboost: 6, meqdipfreq: 7, meqin: 0 }],
    ]);
    await page.close();
  });

  test("a full turn of a pot takes 220 pixels of drag (Shift: five times as many), whatever the scale", async () => {
    for (const viewport of [{ width: 860, height: 560 }, { width: 1720, height: 1120 }]) {
      const page = await openPage(browser, server, { viewport });
      await settle(page, 100);
      const scale = await inModule(page, (m) => m.viewScale);
      const face = shadow(page, '[data-slot="drive"] .knob-face');
      const box = await face.boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      for (const [pixels, expected, fine] of [[110, 0.5, false], [220, 1, false], [220, 0.2, true]]) {
        await page.evaluate(() => window.__fake.setParam("drive", 0));
        await settle(page);
        await page.mouse.move(x, y);
        await page.mouse.down();
        if (fine) await page.keyboard.down("Shift");
        await page.mouse.move(x, y - pixels * scale, { steps: 4 });
        if (fine) await page.keyboard.up("Shift");
        await page.mouse.up();
        await settle(page);
        const sent = await writes(page, "drive");
        // DRIVE runs 0..24 dB.
        assert.ok(Math.abs(sent[sent.length - 1] / 24 - expected) < 0.01, `${pixels} px at scale ${scale}: ${sent[sent.length - 1]}`);
      }
      await page.close();
    }
  });

  test("the rear FACEPLATE box: custom CSS in a text box, the themes folder, APPLY uses and keeps it", async () => {
    const folder = "/home/mix/.local/share/Gravelhorn Labs/JXKiv/Themes";
    const page = await openPage(browser, server, { bridge: { uiState: { themes: [], themesFolder: folder, build: "1" } } });
    await settle(page, 100);
    await shadow(page, ".flip").click();
    const box = await inModule(page, (m, q) => ({
      placeholder: q(".faceplate .user-css").placeholder,
      text: q(".faceplate .user-css").value,
      folder: q(".faceplate .themes-folder").textContent,
      apply: q(".faceplate .css-apply").textContent,
      cssSwatch: [...q(".swatches").querySelectorAll(".swatch")].some((s) => s.textContent === "CSS"),
    }));
    assert.deepEqual(box.placeholder.split("\n"), ["/* custom CSS — override the faceplate tokens, e.g. */", "jx-kiv { --accent: #d08a4a; }"]);
    assert.equal(box.folder, folder);
    assert.equal(box.apply, "APPLY");
    assert.equal(box.cssSwatch, false, "the text box replaces the custom-CSS swatch");

    // The example the box starts with changes the faceplate when applied, and is kept.
    const accent = () => inModule(page, (m, q) => getComputedStyle(q(".module")).getPropertyValue("--accent").trim().toLowerCase());
    const before = await accent();
    await shadow(page, ".faceplate .css-apply").click();
    await settle(page);
    assert.notEqual(await accent(), before);
    assert.equal(await accent(), "#d08a4a");
    assert.deepEqual((await calls(page, "saveUiSettings")).at(-1), ["custom", box.text]);

    // Anything typed in goes the same way.
    await shadow(page, ".faceplate .user-css").fill(".module { --accent: #123456; }");
    await shadow(page, ".faceplate .css-apply").click();
    await settle(page);
    assert.equal(await accent(), "#123456");
    await page.close();
  });
});
