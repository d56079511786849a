// What every plug-in's page must do with its editor, whatever it shows: mount its element with the
// editor's native side and without one, bind its controls to parameters only, bind every
// parameter (but those its conformance.json lists under "page": {"unbound": [...]}), and load
// nothing but the files its editor serves.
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

function unboundByDesign(plugin) {
  const conformance = JSON.parse(fs.readFileSync(plugin.conformanceFile, "utf8"));
  return conformance.page?.unbound ?? [];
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
      const unbound = unboundByDesign(plugin);
      for (const id of unbound) assert.ok(ids.includes(id), `"page.unbound" lists ${id}, which is no parameter`);
      const bound = await boundParameters(page, plugin.parameters);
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
