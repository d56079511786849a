// What every plug-in's page must do with its editor, whatever it shows: mount its element with the
// editor's native side and without one, bind its controls to parameters only, bind every
// parameter (but those its conformance.json lists under "page": {"unbound": [...]}), and load
// nothing but the files its editor serves. A page that builds some controls only while a choice
// selects them (the clamp's slot clusters, one per engine) lists those states under
// "page": {"views": [{id: value, ...}, ...]}: each view is set from the editor's side in turn, and
// a parameter counts as bound when some view binds it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { describedPlugins, launchBrowser, openPage, servePage, settle, unknownRelays } from "./harness.mjs";

const withPage = describedPlugins().filter((p) => fs.existsSync(path.join(p.servedDir, "index.html")));

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

/** The parameters some control of the page listens to through its relay: the framework's page
    library keeps one state per relay, with the listeners the page's controls added to it. */
function boundParameters(page, parameters) {
  return page.evaluate(async (wanted) => {
    const lib = await import("/juce/index.js");
    const state = { slider: lib.getSliderState, toggle: lib.getToggleState, combo: lib.getComboBoxState };
    return wanted
      .filter(({ id, relay }) => {
        const s = state[relay](id);
        return s.valueChangedEvent.listeners.size + s.propertiesChangedEvent.listeners.size > 0;
      })
      .map(({ id }) => id);
  }, parameters.map(({ id, relay }) => ({ id, relay })));
}

function pageConformance(plugin) {
  const conformance = JSON.parse(fs.readFileSync(plugin.conformanceFile, "utf8"));
  return { unbound: conformance.page?.unbound ?? [], views: conformance.page?.views ?? [] };
}

/** The parameters bound at first and in each of the page's views, together. */
async function boundInSomeView(page, parameters, views) {
  const bound = new Set(await boundParameters(page, parameters));
  for (const view of views) {
    await page.evaluate((v) => {
      for (const [id, value] of Object.entries(v)) window.__fake.setParam(id, value);
    }, view);
    await settle(page, 100);
    for (const id of await boundParameters(page, parameters)) bound.add(id);
  }
  return [...bound];
}

for (const plugin of withPage) {
  describe(`${plugin.name} page`, () => {
    let server;

    before(async () => {
      server = await servePage(plugin);
    });

    after(async () => {
      await server?.close();
    });

    test(`mounts ${plugin.tag} with its editor and binds every parameter through its own relay`, async () => {
      const page = await openPage(browser, server);
      await settle(page, 200);
      assert.deepEqual(await unknownRelays(page), [], "relays that name no parameter of that kind");

      const ids = plugin.parameters.map((p) => p.id);
      const { unbound, views } = pageConformance(plugin);
      for (const id of unbound) assert.ok(ids.includes(id), `"page.unbound" lists ${id}, which is no parameter`);
      for (const id of views.flatMap(Object.keys)) assert.ok(ids.includes(id), `"page.views" sets ${id}, which is no parameter`);
      const bound = await boundInSomeView(page, plugin.parameters, views);
      const missing = ids.filter((id) => !bound.includes(id) && !unbound.includes(id));
      assert.deepEqual(missing, [], "parameters no control binds: bind them, or list them under page.unbound");
      const boundAfterAll = unbound.filter((id) => bound.includes(id));
      assert.deepEqual(boundAfterAll, [], "parameters page.unbound lists that the page binds");
      assert.deepEqual(page.jxErrors, []);
      await page.close();
    });

    test(`mounts ${plugin.tag} in browser mode`, async () => {
      const page = await openPage(browser, server, { bridge: null });
      await settle(page, 300);
      assert.deepEqual(page.jxErrors, []);
      await page.close();
    });

    test("loads only what its editor serves", async () => {
      server.requests.length = 0;
      for (const bridge of [{}, null]) {
        const page = await openPage(browser, server, { bridge });
        await settle(page, 200);
        await page.close();
      }
      const strays = [...new Set(server.requests)].filter((p) => !server.resources.has(p));
      assert.deepEqual(strays, []);
      assert.ok(server.requests.includes("/"), "the page itself");
    });
  });
}
