// The web server's caching and compression, over plain HTTP on a small fixture site: a
// hashed file is kept for good, the page revalidated by its ETag (304 when unchanged), the
// page, code and wasm compressed as the request accepts, the bundle sent as it is; and a
// port already taken is one line of ours.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import { serve } from "../../web/serve.mjs";

const serveScript = fileURLToPath(new URL("../../web/serve.mjs", import.meta.url));

const get = (port, path, headers = {}) => new Promise((done, fail) => {
  request({ host: "127.0.0.1", port, path, headers }, (res) => {
    const chunks = [];
    res.on("data", (c) => chunks.push(c));
    res.on("end", () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
  }).on("error", fail).end();
});

test("the server's caching, compression and busy port", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "tonvale-serve-"));
  const page = "<!doctype html><title>Tonvale</title>" + "<p>piano</p>".repeat(200);
  const wasm = Buffer.alloc(20000, 7);
  const data = Buffer.alloc(5000, 3);
  writeFileSync(join(dir, "index.html"), page);
  writeFileSync(join(dir, "sw.js"), "self.addEventListener('fetch', () => {});\n".repeat(20));
  writeFileSync(join(dir, "tonvale.0123456789abcdef.wasm"), wasm);
  writeFileSync(join(dir, "tonvale.0123456789abcdef.data"), data);
  const server = await serve(dir);
  const port = server.address().port;
  t.after(() => {
    server.close();
    rmSync(dir, { recursive: true, force: true });
  });

  await t.test("what is named by its hash is kept for good; the rest is revalidated", async () => {
    for (const [path, policy] of [["/", "no-cache"], ["/sw.js", "no-cache"],
                                  ["/tonvale.0123456789abcdef.wasm", "public, max-age=31536000, immutable"],
                                  ["/tonvale.0123456789abcdef.data", "public, max-age=31536000, immutable"]]) {
      const r = await get(port, path);
      assert.equal(r.status, 200, path);
      assert.equal(r.headers["cache-control"], policy, path);
      assert.match(r.headers.etag, /^"[^"]+"$/, path);
    }
  });

  await t.test("an unchanged page answers 304; a changed one, 200 with a new tag", async () => {
    const first = await get(port, "/", { "accept-encoding": "br" });
    const again = await get(port, "/", { "accept-encoding": "br", "if-none-match": first.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    // A tag of the plain form does not stand for the compressed one.
    const plain = await get(port, "/");
    assert.notEqual(plain.headers.etag, first.headers.etag);
    assert.equal((await get(port, "/", { "accept-encoding": "br", "if-none-match": plain.headers.etag })).status, 200);
    // The same size, a later time: rebuilt, and sent again.
    writeFileSync(join(dir, "index.html"), page.replace("piano", "PIANO"));
    const later = new Date(Date.now() + 5000);
    utimesSync(join(dir, "index.html"), later, later);
    const changed = await get(port, "/", { "accept-encoding": "br", "if-none-match": first.headers.etag });
    assert.equal(changed.status, 200);
    assert.notEqual(changed.headers.etag, first.headers.etag);
    assert.equal(brotliDecompressSync(changed.body).toString(), page.replace("piano", "PIANO"));
  });

  await t.test("the page and the wasm go compressed as accepted; the bundle as it is", async () => {
    for (const [accept, encoding, decode] of [["gzip, deflate, br", "br", brotliDecompressSync],
                                              ["gzip", "gzip", gunzipSync], ["", undefined, (b) => b]]) {
      const r = await get(port, "/tonvale.0123456789abcdef.wasm", { "accept-encoding": accept });
      assert.equal(r.headers["content-encoding"], encoding, accept);
      assert.equal(r.headers["content-type"], "application/wasm");
      assert.equal(Number(r.headers["content-length"]), r.body.length);
      assert.deepEqual(decode(r.body), wasm, accept);
      if (encoding) assert.ok(r.body.length < wasm.length / 10);
    }
    const bundle = await get(port, "/tonvale.0123456789abcdef.data", { "accept-encoding": "br" });
    assert.equal(bundle.headers["content-encoding"], undefined);
    assert.deepEqual(bundle.body, data);
  });

  await t.test("a port already taken is one line of ours", () => {
    const run = spawnSync(process.execPath, [serveScript, dir, String(port), "127.0.0.1"],
                          { encoding: "utf8", timeout: 20000 });
    assert.equal(run.status, 1);
    assert.equal(run.stdout, "");
    assert.match(run.stderr, new RegExp(`^serve: port ${port} is taken[^\\n]*\\n$`));
  });
});
