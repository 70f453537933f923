// The site maker (web/site.mjs) on a small fixture build: every file but the page, the
// service worker and the manifest named by its content's hash, the page's links and table
// of names pointing at them, the service worker's list holding every file of the build;
// the same build twice gives the same names, and a changed file a new name and a new build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { kHashedName, kIcons, kProgram, kScripts, makeSite } from "../../web/site.mjs";

// A build folder as the compiler leaves it, its loader carrying the packager's random id.
function fixture(dir, { uuid = "3f1e2d4c-0000-4000-8000-000000000001", data = "bundle" } = {}) {
  const build = join(dir, "build"), icons = join(dir, "icons");
  mkdirSync(build, { recursive: true });
  mkdirSync(icons, { recursive: true });
  writeFileSync(join(build, "tonvale.js"), "var Module; // program\n");
  writeFileSync(join(build, "tonvale.wasm"), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  writeFileSync(join(build, "tonvale-data.js"), `loadPackage({"files": [], "package_uuid": "${uuid}"});\n`);
  writeFileSync(join(build, "tonvale.data"), data);
  writeFileSync(join(build, "tonvale-mixer.wasm"), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1]));
  writeFileSync(join(build, "tonvale-mixer-worklet.js"), "registerProcessor(\"mixer\", class {});\n");
  for (const icon of kIcons) writeFileSync(join(icons, icon), "png " + icon);
  return { build, icons };
}

test("the site maker", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "tonvale-site-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const out = join(dir, "site");
  const first = makeSite({ ...fixture(dir), out });

  await t.test("names every file by its hash but the three a browser looks up by name", () => {
    const files = readdirSync(out).sort();
    const plain = files.filter((f) => !kHashedName.test(f));
    assert.deepEqual(plain, ["index.html", "sw.js", "tonvale.webmanifest"]);
    assert.deepEqual(files.filter((f) => kHashedName.test(f)).sort(), Object.values(first.files).sort());
    assert.deepEqual(Object.keys(first.files).sort(), [...kProgram, ...kScripts, ...kIcons].sort());
    // The mixer's worklet and its module are the program's: hashed and kept offline with it.
    for (const f of ["tonvale-mixer.wasm", "tonvale-mixer-worklet.js"]) assert.match(first.files[f], kHashedName);
  });

  await t.test("the page links to the hashed files and lists them for its loader", () => {
    const page = readFileSync(join(out, "index.html"), "utf8");
    const table = JSON.parse(/<script id="files" type="application\/json">(.*?)<\/script>/.exec(page)[1]);
    assert.deepEqual(table, { build: first.build, files: first.files });
    for (const script of kScripts)
      assert.ok(page.includes(`<script src="${first.files[script]}"></script>`), script);
    assert.ok(page.includes(`<link rel="icon" href="${first.files["icon-192.png"]}">`));
    assert.ok(!/(src|href)="(audio_loader|audio_start|offline|screen)\.js"/.test(page));
  });

  await t.test("the manifest's icons and the service worker's list are the build's files", () => {
    const manifest = JSON.parse(readFileSync(join(out, "tonvale.webmanifest"), "utf8"));
    assert.deepEqual(manifest.icons.map((i) => i.src), kIcons.map((i) => first.files[i]));
    const sw = readFileSync(join(out, "sw.js"), "utf8");
    const site = JSON.parse(/^const kSite = (.*);$/m.exec(sw)[1]);
    assert.equal(site.build, first.build);
    assert.deepEqual(site.files.sort(), ["./", "tonvale.webmanifest", ...Object.values(first.files)].sort());
  });

  await t.test("the same build again (another packager id) keeps its names; a changed bundle does not", () => {
    const again = makeSite({ ...fixture(dir, { uuid: "3f1e2d4c-0000-4000-8000-000000000002" }), out });
    assert.deepEqual(again, first);
    const next = makeSite({ ...fixture(dir, { data: "another bundle" }), out });
    assert.notEqual(next.build, first.build);
    assert.notEqual(next.files["tonvale.data"], first.files["tonvale.data"]);
    assert.equal(next.files["tonvale.wasm"], first.files["tonvale.wasm"]);
    // The earlier build's files are gone from the folder.
    assert.deepEqual(readdirSync(out).filter((f) => kHashedName.test(f)).sort(), Object.values(next.files).sort());
  });
});
