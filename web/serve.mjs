// A small static server for the web build: the files of one directory with the MIME types
// a browser insists on (application/wasm, so the program compiles while it downloads),
// no caching, so a rebuilt page is what the next load gets. Used by scripts/web.sh and by
// the browser test.
//
//   node web/serve.mjs DIR [PORT] [HOST]
import { createServer } from "node:http";
import { createReadStream, statSync } from "node:fs";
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

// Serves `dir`; resolves with the listening server.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();  // a malformed escape
      return;
    }
    if (path === "/") path = "/tonvale.html";
    const file = normalize(join(root, path));
    // Nothing outside the directory, however the path is spelled.
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let size;
    try {
      const stat = statSync(file);
      if (!stat.isFile()) throw new Error("not a file");
      size = stat.size;
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    res.writeHead(200, {
      "Content-Type": kTypes[extname(file)] || "application/octet-stream",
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
  const [dir = "build/web", port = "8080", host = "0.0.0.0"] = process.argv.slice(2);
  const server = await serve(dir, Number(port), host);
  const p = server.address().port;
  console.log(`Serving ${dir} on http://localhost:${p}/`);
  if (host === "0.0.0.0") for (const a of lanAddresses()) console.log(`  on this network: http://${a}:${p}/`);
  console.log("Ctrl+C stops it.");
}
