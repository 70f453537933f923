// A small static server for the web build: the files of one directory and nothing else,
// with the MIME types a browser insists on (application/wasm, so the program compiles
// while it downloads), no caching, so a rebuilt page is what the next load gets. It
// answers this machine only, unless --lan asks it to serve the network (a phone on the
// same Wi-Fi). Used by scripts/web.sh and by the browser test.
//
//   node web/serve.mjs [--lan] DIR [PORT]
import { createServer } from "node:http";
import { createReadStream, realpathSync } from "node:fs";
import { realpath, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { networkInterfaces } from "node:os";
import { pathToFileURL } from "node:url";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".json": "application/json",
};

// Whether `file`, a resolved path, is the root or lies in it.
const within = (root, file) => file === root || file.startsWith(root.endsWith(sep) ? root : root + sep);

// Serves `dir`; resolves with the listening server.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = realpathSync(resolve(dir));
  const server = createServer(async (req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();  // a malformed escape
      return;
    }
    if (path === "/") path = "/tonvale.html";
    // Nothing outside the directory, however the path is spelled and wherever a link in
    // it points: the file is the one its real path names, and that must lie in the root.
    const asked = normalize(join(root, path));
    let file, size;
    if (!within(root, asked)) {
      res.writeHead(403).end();
      return;
    }
    try {
      file = await realpath(asked);
      if (!within(root, file)) {
        res.writeHead(403).end();
        return;
      }
      const info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
      size = info.size;
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    res.writeHead(200, {
      "Content-Type": kTypes[extname(asked)] || "application/octet-stream",
      "Content-Length": size,
      "Cache-Control": "no-store",
    });
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => ok(server));
  });
}

// The machine's addresses on its local networks, where a phone can reach the server.
export function lanAddresses() {
  const out = [];
  for (const list of Object.values(networkInterfaces()))
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) out.push(a.address);
  return out;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const lan = args.includes("--lan");
  const [dir = "build/web", port = "8080"] = args.filter((a) => a !== "--lan");
  const server = await serve(dir, Number(port), lan ? "0.0.0.0" : "127.0.0.1");
  const p = server.address().port;
  if (lan) {
    console.log(`Serving ${dir} on every network interface, port ${p}:`);
    console.log(`  on this machine: http://localhost:${p}/`);
    for (const a of lanAddresses()) console.log(`  on this network: http://${a}:${p}/`);
  } else {
    console.log(`Serving ${dir} on http://127.0.0.1:${p}/ (this machine only; --lan serves your network)`);
  }
  console.log("Ctrl+C stops it.");
}
