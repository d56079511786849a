// Serves a plug-in page the way its editor does and drives it in headless Chromium.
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

/** The resources one editor serves: path -> [bytes, MIME type]. Nothing else is answered. */
export function pageResources(plugin, tag) {
  const web = path.join(repoRoot, "plugins", plugin, "web");
  const folder = servedFolder({ page: path.join(web, "index.html"), bundle: path.join(web, `${tag}.bundle`) });
  const read = (p) => fs.readFileSync(path.join(folder, p));
  const html = read("index.html");
  const resources = new Map([
    ["/", [html, "text/html; charset=utf-8"]],
    ["/index.html", [html, "text/html; charset=utf-8"]],
    [`/${tag}.js`, [read(`${tag}.js`), "text/javascript"]],
    ["/juce/index.js", [read("juce/index.js"), "text/javascript"]],
    ["/juce/check_native_interop.js", [read("juce/check_native_interop.js"), "text/javascript"]],
  ]);
  fs.rmSync(folder, { recursive: true, force: true });
  return resources;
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
  return { url: `http://127.0.0.1:${port}/`, requests, close: () => new Promise((r) => server.close(r)) };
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

/**
 * Opens the page. `bridge` = null opens it in browser mode; otherwise an object of options for
 * the fake native side (see fake-bridge.js).
 */
export async function openPage(browser, server, { bridge = {}, viewport, reducedMotion, before } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (viewport) await page.setViewportSize(viewport);
  if (reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
  if (bridge) await page.addInitScript(`${fakeBridgeSource}\ninstallFakeBridge(${JSON.stringify(bridge)});`);
  if (before) await before(page);
  await page.goto(server.url);
  await page.waitForFunction(() => {
    const m = document.querySelector("jx-fet");
    return m && m.shadowRoot && m.displays;
  });
  page.jxErrors = errors;
  return page;
}

/** Lets pending relay echoes and native completions arrive. */
export async function settle(page, ms = 60) {
  await page.waitForTimeout(ms);
}

export const fake = (page, fn, arg) => page.evaluate(fn, arg);
