// The served files come from the build's page tool; the page tests serve the very same bytes.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { repoRoot, servedFolder } from "./harness.mjs";

const web = path.join(repoRoot, "plugins", "fet", "web");
const list = path.join(web, "jx-fet.bundle");
const folder = servedFolder({ page: path.join(web, "index.html"), bundle: list });
const served = (p) => fs.readFileSync(path.join(folder, p), "utf8");
const servedFiles = ["index.html", "jx-fet.js", "juce/index.js", "juce/check_native_interop.js"];

after(() => fs.rmSync(folder, { recursive: true, force: true }));

/** The bundle's sources joined in order with "\n", as written (no escaping). */
function rawJoin() {
  return fs
    .readFileSync(list, "utf8")
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith("#"))
    .map((l) => fs.readFileSync(path.resolve(path.dirname(list), l), "utf8"))
    .join("\n");
}

test("every served file is ASCII-only (the Linux web view gets no usable charset)", () => {
  for (const file of servedFiles) assert.match(served(file), /^[\x00-\x7f]*$/, file);
});

test("the served script is the bundle joined in order, with non-ASCII written as \\u escapes", () => {
  const source = rawJoin();
  assert.match(source, /[^\x00-\x7f]/, "the sources carry non-ASCII text, so the escaping is exercised");
  const escaped = source.replace(/[^\x00-\x7f]/gu, (c) =>
    [...Array(c.length).keys()].map((i) => "\\u" + c.charCodeAt(i).toString(16).padStart(4, "0")).join("")
  );
  assert.equal(served("jx-fet.js"), escaped);
});

test("the editor embeds the same files the page tests serve", { skip: !process.env.JX_FET_SERVED_DIR && "JX_FET_SERVED_DIR not set (run through ctest)" }, () => {
  for (const file of servedFiles) {
    const built = fs.readFileSync(path.join(process.env.JX_FET_SERVED_DIR, file), "utf8");
    assert.equal(built, served(file), `${file}: rebuild the editor, its embedded copy is out of date`);
  }
});

test("the page shell reaches its scripts by relative paths only", () => {
  const refs = [...served("index.html").matchAll(/\b(?:src|href)\s*=\s*"([^"]*)"/g)].map((m) => m[1]);
  assert.deepEqual(refs, ["./jx-fet.js"]);
  const script = served("jx-fet.js");
  const imports = [...script.matchAll(/import\(\s*"([^"]*)"\s*\)/g)].map((m) => m[1]);
  assert.deepEqual(imports, ["./juce/index.js"]);
  assert.doesNotMatch(script, /https?:\/\//);
});
