// The served page script is assembled by the build; the test server must serve the same bytes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { bundle, repoRoot } from "./harness.mjs";

const list = path.join(repoRoot, "plugins", "fet", "web", "jx-fet.bundle");

function hasCmake() {
  try {
    execFileSync("cmake", ["--version"], { stdio: "ignore" });
    return true;
  } catch (_) {
    return false;
  }
}

test("the build's bundle step writes the same script the tests serve", { skip: !hasCmake() && "cmake missing" }, () => {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "jx-bundle-")), "jx-fet.js");
  execFileSync("cmake", [`-DLIST=${list}`, `-DOUT=${out}`, "-P", path.join(repoRoot, "web", "shared", "JxWebBundle.cmake")]);
  assert.equal(fs.readFileSync(out, "utf8"), bundle(list));
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
});

test("the page shell reaches its scripts by relative paths only", () => {
  const html = fs.readFileSync(path.join(repoRoot, "plugins", "fet", "web", "index.html"), "utf8");
  const refs = [...html.matchAll(/\b(?:src|href)\s*=\s*"([^"]*)"/g)].map((m) => m[1]);
  assert.deepEqual(refs, ["./jx-fet.js"]);
  const script = bundle(list);
  const imports = [...script.matchAll(/import\(\s*"([^"]*)"\s*\)/g)].map((m) => m[1]);
  assert.deepEqual(imports, ["./juce/index.js"]);
  assert.doesNotMatch(script, /https?:\/\//);
});
