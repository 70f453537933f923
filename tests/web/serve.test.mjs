// The web build's static server serves its root and nothing else: not a path spelled to
// climb out of it, not a link that points out of it (to a folder or to a file), while links
// within the root still work. It listens on this machine only unless --lan asks for the
// network, and says which when it starts. No browser and no build needed.
//
//   node --test tests/web/serve.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { lanAddresses, serve } from "../../web/serve.mjs";

const kServer = fileURLToPath(new URL("../../web/serve.mjs", import.meta.url));

// A raw request: the path goes out exactly as written, no client tidies it first.
function get(host, port, path) {
  return new Promise((ok, fail) => {
    const req = request({ host, port, path, method: "GET" }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (body += c));
      res.on("end", () => ok({ status: res.statusCode, type: res.headers["content-type"], body }));
    });
    req.on("error", fail);
    req.end();
  });
}

// A root with a page, a file in a folder and links of every kind; a secret beside it.
function makeTree() {
  const top = mkdtempSync(join(tmpdir(), "tonvale-serve-"));
  const root = join(top, "root"), outside = join(top, "outside");
  mkdirSync(join(root, "sub"), { recursive: true });
  mkdirSync(outside);
  writeFileSync(join(root, "index.html"), "page\n");
  writeFileSync(join(root, "sub", "tonvale.wasm"), "wasm\n");
  writeFileSync(join(outside, "secret.txt"), "secret\n");
  symlinkSync(outside, join(root, "outdir"));                            // a folder out of the root
  symlinkSync(join(outside, "secret.txt"), join(root, "secret.txt"));    // a file out of it
  symlinkSync("../outside/secret.txt", join(root, "sub", "relative.txt"));  // relative, out of it
  symlinkSync(join(root, "sub"), join(root, "alias"));                   // a folder within it
  symlinkSync("tonvale.wasm", join(root, "sub", "same.wasm"));           // a file within it
  return { top, root };
}

test("the server answers files of its root and refuses everything outside it", async () => {
  const { top, root } = makeTree();
  const server = await serve(root, 0);
  const { address, port } = server.address();
  try {
    assert.equal(address, "127.0.0.1", "this machine only by default");
    const cases = [
      { path: "/", status: 200, body: "page\n" },
      { path: "/sub/tonvale.wasm", status: 200, body: "wasm\n", type: "application/wasm" },
      { path: "/alias/tonvale.wasm", status: 200, body: "wasm\n" },
      { path: "/sub/same.wasm", status: 200, body: "wasm\n", type: "application/wasm" },
      { path: "/outdir/secret.txt", refused: true },
      { path: "/secret.txt", refused: true },
      { path: "/sub/relative.txt", refused: true },
      { path: "/outdir/", refused: true },
      { path: "/../outside/secret.txt", refused: true },
      { path: "/%2e%2e/outside/secret.txt", refused: true },
      { path: "/sub/%2e%2e/%2e%2e/outside/secret.txt", refused: true },
      { path: "/missing.js", status: 404 },
      { path: "/sub", status: 404 },
      { path: "/%E0%A4%A", status: 400 },
    ];
    for (const c of cases) {
      const r = await get("127.0.0.1", port, c.path);
      if (c.refused) {
        assert.ok(r.status === 403 || r.status === 404, `${c.path}: ${r.status}`);
        assert.ok(!r.body.includes("secret"), `${c.path} gave the file away`);
      } else {
        assert.equal(r.status, c.status, c.path);
        if (c.body) assert.equal(r.body, c.body, c.path);
        if (c.type) assert.equal(r.type, c.type, c.path);
      }
    }
  } finally {
    server.close();
    rmSync(top, { recursive: true, force: true });
  }
});

// Starts the server program with `args` and gives its first line and the port it names.
function start(args) {
  const child = spawn(process.execPath, [kServer, ...args], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((ok, fail) => {
    let out = "";
    child.on("error", fail);
    child.on("exit", (code) => fail(new Error(`the server ended (${code}): ${out}`)));
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (c) => {
      out += c;
      if (!out.includes("Ctrl+C")) return;
      child.removeAllListeners("exit");
      ok({ child, out, port: Number(/:(\d+)\//.exec(out)[1]) });
    });
  });
}

test("the server program serves this machine only, or the network when --lan asks", async () => {
  const { top, root } = makeTree();
  const lan = lanAddresses();
  try {
    const local = await start([root, "0"]);
    try {
      assert.match(local.out, /http:\/\/127\.0\.0\.1:\d+\/ \(this machine only/);
      assert.equal((await get("127.0.0.1", local.port, "/")).status, 200);
      // A phone on the network finds nothing there.
      if (lan.length) await assert.rejects(get(lan[0], local.port, "/"), /ECONNREFUSED/);
    } finally {
      local.child.kill();
    }

    const wide = await start(["--lan", root, "0"]);
    try {
      assert.match(wide.out, /on every network interface, port \d+/);
      for (const a of lan) assert.ok(wide.out.includes(`http://${a}:${wide.port}/`), `names ${a}:\n${wide.out}`);
      for (const a of ["127.0.0.1", ...lan]) assert.equal((await get(a, wide.port, "/")).status, 200, a);
    } finally {
      wide.child.kill();
    }
  } finally {
    rmSync(top, { recursive: true, force: true });
  }
});
