// Serves a plug-in page the way its editor does and drives it in headless Chromium.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const chromiumPath = process.env.JX_CHROMIUM || "/usr/bin/chromium";

/** The framework's frontend scripts: JX_JUCE_JS_DIR, else the extracted package under .deps. */
export function juceScriptDir() {
  if (process.env.JX_JUCE_JS_DIR) return process.env.JX_JUCE_JS_DIR;
  const deps = path.join(repoRoot, ".deps");
  const tail = path.join("usr", "share", "juce", "modules", "juce_gui_extra", "native", "javascript");
  const found = fs.existsSync(deps) ? fs.readdirSync(deps).filter((d) => d.startsWith("juce-")).sort() : [];
  return found.length ? path.join(deps, found[found.length - 1], tail) : path.join(deps, "juce", tail);
}

/**
 * The build's page tool (tools/webembed): JX_WEBEMBED when it names a built binary, otherwise
 * compiled here from its sources once per source version (a few seconds, first run only).
 */
export function webembedTool() {
  if (process.env.JX_WEBEMBED && fs.existsSync(process.env.JX_WEBEMBED)) return process.env.JX_WEBEMBED;
  const dir = path.join(repoRoot, "tools", "webembed");
  const sources = fs.readdirSync(dir).filter((f) => /\.(cpp|h)$/.test(f)).sort();
  const hash = crypto.createHash("sha256");
  for (const f of sources) hash.update(f).update(fs.readFileSync(path.join(dir, f)));
  const tool = path.join(os.tmpdir(), `jx-webembed-${hash.digest("hex").slice(0, 16)}`);
  if (!fs.existsSync(tool)) {
    const partial = `${tool}.${process.pid}`;
    const cpp = sources.filter((f) => f.endsWith(".cpp")).map((f) => path.join(dir, f));
    execFileSync(process.env.CXX || "c++", ["-std=c++20", "-O1", "-o", partial, ...cpp], { stdio: "inherit" });
    fs.renameSync(partial, tool);
  }
  return tool;
}

/**
 * Runs the page tool for one page and returns the folder of served files, laid out by request
 * path: exactly the bytes the editor embeds. The caller removes the folder.
 */
export function servedFolder({ page, bundle, juce = juceScriptDir() }) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "jx-served-"));
  const args = ["--page", page, "--juce-scripts", juce, "--out-dir", out];
  if (bundle) args.push("--bundle", bundle);
  execFileSync(webembedTool(), args, { stdio: ["ignore", "inherit", "inherit"] });
  return out;
}

/**
 * The plug-in descriptions the build writes (tests/describe): JX_DESCRIBE_DIR, else the default
 * build folder's. One object per registered plug-in, in name order.
 */
export function describedPlugins() {
  const dir = process.env.JX_DESCRIBE_DIR || path.join(repoRoot, "build", "describe");
  if (!fs.existsSync(dir)) throw new Error(`${dir} missing: build jx_plugin_descriptions or set JX_DESCRIBE_DIR`);
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith(".json"))
    .sort()
    .map((f) => JSON.parse(fs.readFileSync(path.join(dir, f), "utf8")));
}

export function describedPlugin(name) {
  const plugin = describedPlugins().find((p) => p.name === name);
  if (!plugin) throw new Error(`no plug-in named ${name} is described`);
  return plugin;
}

const mimeTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript" };

/**
 * What the plug-in's editor serves: path -> [bytes, MIME type], read from the files the build
 * embedded (rebuild after editing a page). Nothing else is answered.
 */
export function pageResources(plugin) {
  const resources = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else {
        const served = "/" + path.relative(plugin.servedDir, file).split(path.sep).join("/");
        resources.set(served, [fs.readFileSync(file), mimeTypes[path.extname(file)] || "application/octet-stream"]);
      }
    }
  };
  walk(plugin.servedDir);
  // The editor writes the plug-in's description into the page as it serves it; the build keeps
  // that page beside the embedded files (tests/describe).
  const described = resources.get("/described.html");
  resources.delete("/described.html");
  if (described) resources.set("/index.html", [described[0], mimeTypes[".html"]]);
  if (!resources.has("/index.html")) throw new Error(`${plugin.name}: no page in ${plugin.servedDir}`);
  resources.set("/", resources.get("/index.html"));
  return resources;
}

/** Serves the plug-in's page; openPage takes the plug-in from the server. */
export async function servePage(plugin) {
  const server = await startServer(pageResources(plugin));
  server.plugin = plugin;
  return server;
}

export async function startServer(resources) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    requests.push(url.pathname);
    const hit = resources.get(url.pathname);
    if (!hit) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": hit[1], "Cache-Control": "no-store" });
    res.end(hit[0]);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  // Closing drops the browser's kept-alive connections too: the browser may outlive the server.
  const close = () =>
    new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
  return { url: `http://127.0.0.1:${port}/`, requests, resources, close };
}

export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "jx-web-profile-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 712, height: 606 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  // Nothing but the page's own origin may be reached.
  await browser.route(/^(?!http:\/\/127\.0\.0\.1:)/, (route) => route.abort());
  return {
    context: browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const fakeBridgeSource = fs.readFileSync(path.join(here, "fake-bridge.js"), "utf8");

/** Relays the page asked for that its editor does not have (none in browser mode). */
export async function unknownRelays(page) {
  return page.evaluate(() => (window.__fake ? window.__fake.unknownRelays : []));
}

const unknownRelayMessage = "the page asked for relays that name no parameter of that kind";

/**
 * Opens the plug-in's page and waits for its module element to mount. `bridge` = null opens it in
 * browser mode; otherwise an object of options for the fake native side (see fake-bridge.js).
 * A relay request that names no parameter fails the test, when the page mounts and when it is
 * closed.
 */
export async function openPage(browser, server, { plugin = server.plugin, bridge = {}, viewport, reducedMotion, before } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (viewport) await page.setViewportSize(viewport);
  if (reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
  if (bridge) await page.addInitScript(`${fakeBridgeSource}\ninstallFakeBridge(${JSON.stringify(plugin)}, ${JSON.stringify(bridge)});`);
  if (before) await before(page);
  await page.goto(server.url);
  // Modules mount in one go (startJxPage), so a built shell means the relays are bound. A plain
  // page (no custom element) marks its face data-jx-page="<tag>" and data-bound once bound.
  await page.waitForFunction((tag) => {
    const m = document.querySelector(tag);
    if (m) return m.shadowRoot && m.inner;
    return !!document.querySelector(`[data-jx-page="${tag}"][data-bound]`);
  }, plugin.tag);
  page.jxErrors = errors;
  const close = page.close.bind(page);
  const closeChecked = async (options) => {
    const unknown = await unknownRelays(page).catch(() => []);
    await close(options);
    assert.deepEqual(unknown, [], unknownRelayMessage);
  };
  if ((await unknownRelays(page)).length) await closeChecked();
  page.close = closeChecked;
  return page;
}

/** Lets pending relay echoes and native completions arrive. */
export async function settle(page, ms = 60) {
  await page.waitForTimeout(ms);
}

export const fake = (page, fn, arg) => page.evaluate(fn, arg);

/**
 * Queries into the shadow root of a page's module element `tag` (on a plain page, into its face),
 * and reads of the stand-in editor: `inModule(page, fn, arg)` runs `fn(module, query, arg)` in the page.
 */
export function moduleQueries(tag) {
  const inModule = (page, fn, arg) =>
    page.evaluate(
      ([t, src, a]) => {
        const m = document.querySelector(t) || document.querySelector(`[data-jx-page="${t}"]`);
        const q = (s) => (m.shadowRoot || m).querySelector(s);
        // eslint-disable-next-line no-new-func
        return new Function("m", "q", "arg", `return (${src})(m, q, arg);`)(m, q, a);
      },
      [tag, fn.toString(), arg]
    );
  return {
    inModule,
    /** The text of the element a selector finds. */
    text: (page, selector) => inModule(page, (m, q, s) => q(s).textContent, selector),
    /** The values the page wrote to one relay, oldest first. */
    writes: (page, id) => page.evaluate((i) => window.__fake.writes(i).map((w) => w.payload.value), id),
    /** The parameters of every call the page made to one native function. */
    calls: (page, name) => page.evaluate((n) => window.__fake.calls.of(n).map((c) => c.params), name),
    /** A locator through the module's shadow root (on a plain page, inside its face). */
    shadow: (page, selector) => page.locator(`${tag}, [data-jx-page="${tag}"] >> css=${selector}`),
  };
}
