// Every registered plug-in's faceplate, as its user sees it, in every stock theme, front and rear:
// each piece of text stands out from what is painted behind it (WCAG AA: 4.5:1 under 18 px, 3:1
// from 18 px; the wordmark as a logo and controls a user cannot operate are exempt), empty meter
// tracks are told from full ones at a glance, no two pieces of text overlap and none leaves its
// box, at the editor's default size and at the smallest it may be resized to. A page whose
// controls change with a choice (its conformance.json "page": {"views": [...]}) is looked at in
// each of those views too. A screenshot of every face in every theme is kept under
// test-artefacts/web.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { describedPlugins, launchBrowser, openPage, servePage } from "./harness.mjs";
import {
  artefactDir, backgroundShot, contrastRatio, decodeShot, faces, meanColour, medianColour, meterTracks, overflows, overlaps,
  painted, requiredContrast, show, stockThemes, textContrast, texts, waitForReady,
} from "./look.mjs";

const withPage = describedPlugins().filter((p) => !p.testOnly && fs.existsSync(path.join(p.servedDir, "index.html")));

// A user tells an empty meter from a full one when the two differ as much as WCAG asks of any
// graphic a user must make out (non-text contrast).
const meterContrast = 3;

/** The page as it opens, then in each view its conformance.json names ({id: value} set from the
    editor's side). */
function pageViews(plugin) {
  const views = JSON.parse(fs.readFileSync(plugin.conformanceFile, "utf8")).page?.views ?? [];
  return [null, ...views];
}

/** Shows one of the page's views and waits until it is painted; null leaves the page as it is. */
async function showView(page, view) {
  if (!view) return;
  await page.evaluate((v) => {
    for (const [id, value] of Object.entries(v)) window.__fake.setParam(id, value);
  }, view);
  await painted(page);
}

const viewName = (view, i) => (view ? ` view ${i}` : "");

/** The editor's window sizes: the one it opens at and the smallest a host may make it. */
function editorSizes(plugin) {
  const editor = JSON.parse(fs.readFileSync(plugin.conformanceFile, "utf8")).editor;
  const size = { width: editor.width[0], height: editor.height[0] };
  const smallest = editor.smallest ? { width: editor.smallest[0], height: editor.smallest[1] } : null;
  return { size, smallest };
}

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

for (const plugin of withPage) {
  describe(`${plugin.name} faceplate`, () => {
    let server;
    const { size, smallest } = editorSizes(plugin);

    before(async () => {
      server = await servePage(plugin);
    });

    after(async () => {
      await server?.close();
    });

    const open = async (viewport = size) => {
      const page = await openPage(browser, server, { viewport, reducedMotion: true });
      await waitForReady(page, plugin.tag);
      return page;
    };

    test("text reads against what is behind it and meters show empty from full, in every theme, front and rear", async () => {
      const page = await open();
      const faults = [];
      for (const [i, view] of pageViews(plugin).entries()) {
        await showView(page, view);
        for (const theme of await stockThemes(page, plugin.tag)) {
          for (const face of await faces(page, plugin.tag)) {
            const where = `${theme ?? "house"} ${face}${viewName(view, i)}`;
            await show(page, plugin.tag, theme, face);
            fs.writeFileSync(path.join(artefactDir(), `${plugin.name}-${theme ?? "house"}-${face}${view ? `-view${i}` : ""}.png`), await page.screenshot());

            const items = await texts(page, plugin.tag);
            const behind = await decodeShot(page, await backgroundShot(page, plugin.tag));
            for (const item of items) {
              if (item.exempt) continue;
              const ratio = textContrast(item, behind);
              const needed = requiredContrast(item.fontPx);
              if (ratio !== null && ratio < needed)
                faults.push(`${where}: ${item.name} "${item.text}" ${item.fontPx} px at ${ratio.toFixed(2)}:1 (needs ${needed}:1)`);
            }

            const empty = await meterTracks(page, plugin.tag, "empty");
            const emptyShot = await decodeShot(page, await page.screenshot());
            await meterTracks(page, plugin.tag, "full");
            const fullShot = await decodeShot(page, await page.screenshot());
            await meterTracks(page, plugin.tag, "empty");
            for (const track of empty) {
              // An empty track as a whole (a bright edge makes it look lit) against a full one's fill.
              const ratio = contrastRatio(meanColour(emptyShot, track), medianColour(fullShot, track.middle));
              if (ratio < meterContrast) faults.push(`${where}: meter ${track.name} empty vs full at ${ratio.toFixed(2)}:1`);
            }
          }
        }
      }
      assert.deepEqual(page.jxErrors, []);
      await page.close();
      assert.deepEqual(faults, []);
    });

    for (const [label, viewport] of [["default", size], ["smallest", smallest]]) {
      test(`no text overlaps other text or leaves its box, at the editor's ${label} size`, async (t) => {
        if (!viewport) return t.skip("the editor names no smallest size");
        const page = await open(viewport);
        const faults = [];
        for (const [i, view] of pageViews(plugin).entries()) {
          await showView(page, view);
          for (const face of await faces(page, plugin.tag)) {
            const where = `${face}${viewName(view, i)}`;
            await show(page, plugin.tag, null, face);
            for (const f of overlaps(await texts(page, plugin.tag))) faults.push(`${where}: ${f}`);
            for (const f of await overflows(page, plugin.tag)) faults.push(`${where}: ${f}`);
          }
        }
        await page.close();
        assert.deepEqual(faults, []);
      });
    }
  });
}
