// A small static server for the web build's site: the files of one directory and nothing
// else, with the MIME types a browser insists on (application/wasm, so the program
// compiles while it downloads), and the caching a static host is to give them: a file with
// its content's hash in its name is kept by the browser for good, anything else (the page,
// the service worker, the manifest) is revalidated on every load by its ETag. The page,
// the scripts and the wasm go compressed (brotli, or gzip), each compressed once and kept.
// It answers this machine only, unless --lan asks it to serve the network (a phone on the
// same Wi-Fi). Used by scripts/web.sh and by the browser tests.
//
//   node web/serve.mjs [--lan] DIR [PORT]
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { createReadStream, readFileSync, realpathSync } from "node:fs";
import { realpath, stat } from "node:fs/promises";
import { brotliCompressSync, constants as zlib, gzipSync } from "node:zlib";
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
  ".webmanifest": "application/manifest+json",
};
// What compresses: text and code. The bundle is Ogg and PNG, already as small as it gets.
const kCompressed = new Set([".html", ".js", ".mjs", ".wasm", ".json", ".webmanifest"]);
const kHashedName = /\.[0-9a-f]{16}\.[A-Za-z0-9]+$/;

// Each file's ETag and compressed bodies, by path, while its size and time stay.
const kept = new Map();
function keptOf(file, stat) {
  let entry = kept.get(file);
  if (!entry || entry.size !== stat.size || entry.mtimeMs !== stat.mtimeMs) {
    entry = { size: stat.size, mtimeMs: stat.mtimeMs, tag: null, bodies: {} };
    kept.set(file, entry);
  }
  return entry;
}
function etagOf(file, entry) {
  if (!entry.tag) {
    const hash = createHash("sha1");
    hash.update(readFileSync(file));
    entry.tag = hash.digest("base64url").slice(0, 22);
  }
  return entry.tag;
}
function compressed(file, entry, encoding) {
  if (!entry.bodies[encoding]) {
    const bytes = readFileSync(file);
    entry.bodies[encoding] = encoding === "br"
      ? brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 9, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length } })
      : gzipSync(bytes, { level: 9 });
  }
  return entry.bodies[encoding];
}
// The encoding the request accepts, brotli first: "br", "gzip" or "" (none).
function encodingFor(req) {
  const accepted = String(req.headers["accept-encoding"] || "").split(",").map((e) => e.trim().split(";")[0]);
  return accepted.includes("br") ? "br" : accepted.includes("gzip") ? "gzip" : "";
}

// Writes the response for the regular file `file` of `stat`.
function respond(req, res, file, stat) {
  const entry = keptOf(file, stat);
  const ext = extname(file);
  const encoding = kCompressed.has(ext) ? encodingFor(req) : "";
  // One tag for each form of the file: a cache keeps the one it was sent.
  const tag = `"${etagOf(file, entry)}${encoding ? "-" + encoding : ""}"`;
  const headers = {
    "Content-Type": kTypes[ext] || "application/octet-stream",
    "Cache-Control": kHashedName.test(file) ? "public, max-age=31536000, immutable" : "no-cache",
    ETag: tag,
  };
  if (kCompressed.has(ext)) headers.Vary = "Accept-Encoding";
  const known = String(req.headers["if-none-match"] || "").split(",").map((t) => t.trim().replace(/^W\//, ""));
  if (known.includes(tag)) {
    res.writeHead(304, headers).end();
    return;
  }
  const body = encoding ? compressed(file, entry, encoding) : null;
  if (encoding) headers["Content-Encoding"] = encoding;
  headers["Content-Length"] = body ? body.length : stat.size;
  res.writeHead(200, headers);
  if (req.method === "HEAD") res.end();
  else if (body) res.end(body);
  else createReadStream(file).pipe(res);
}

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
    if (path.endsWith("/")) path += "index.html";
    // Nothing outside the directory, however the path is spelled and wherever a link in
    // it points: the file is the one its real path names, and that must lie in the root.
    const asked = normalize(join(root, path));
    let file, info;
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
      info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    respond(req, res, file, info);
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
  const [dir = "build/web/site", port = "8080"] = args.filter((a) => a !== "--lan");
  const server = await serve(dir, Number(port), lan ? "0.0.0.0" : "127.0.0.1").catch((e) => {
    if (e.code !== "EADDRINUSE") throw e;
    console.error(`serve: port ${port} is taken (another server, or an earlier one still running); give another: scripts/web.sh ${Number(port) + 1}`);
    process.exit(1);
  });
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
