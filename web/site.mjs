// Makes the web build's site: one folder that any static host can serve as it is.
//
//   node web/site.mjs BUILD ICONS OUT
//
// BUILD holds the compiler's output (tonvale.js, tonvale.wasm, the asset bundle and its
// loader, the mixer's worklet and its module), ICONS the app icons; web/ the page, its scripts and the service worker. Every
// file but three gets its content's hash in its name (tonvale.3f9c0a1b2d4e5f60.wasm), so a
// host may let browsers keep it for good: a new build has new names. The three keep their
// names, as browsers look them up by name, and are to be revalidated on every visit:
// index.html (the page), sw.js (the service worker) and tonvale.webmanifest. The page
// finds the hashed names in a table the site maker writes into it; the service worker gets
// the list of files to keep offline and the build's own hash, which names its cache.
//
// Next to OUT, OUT.json lists the files and the build's hash for the tests.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, extname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const webDir = fileURLToPath(new URL(".", import.meta.url));

// What the program needs, from the build (the mixer's worklet and its module among it);
// the page's own scripts, from web/.
export const kProgram = ["tonvale.js", "tonvale.wasm", "tonvale-data.js", "tonvale.data", "tonvale-mixer.wasm",
                         "tonvale-mixer-worklet.js"];
export const kScripts = ["audio_loader.js", "audio_start.js", "offline.js", "screen.js"];
export const kIcons = ["icon-192.png", "icon-512.png", "icon-maskable-512.png"];

// A hashed name: `stem.<16 hex digits>.ext`. The server and the service worker know them
// by this shape.
export const kHashedName = /\.[0-9a-f]{16}\.[A-Za-z0-9]+$/;

const hashOf = (bytes) => createHash("sha256").update(bytes).digest("hex").slice(0, 16);

// The file packager gives every loader it writes a random package_uuid, which only its
// IndexedDB cache (not used here) reads: the bundle's own hash stands in for it, so that
// an unchanged build keeps its names and is not offered as a new one.
function steadyLoader(bytes, bundle) {
  return Buffer.from(bytes.toString("utf8").replace(/"package_uuid": "[^"]*"/, `"package_uuid": "${hashOf(bundle)}"`));
}

function hashedName(name, bytes) {
  const ext = extname(name);
  return `${basename(name, ext)}.${hashOf(bytes)}${ext}`;
}

export function manifest(names) {
  return {
    id: "./",
    name: "Tonvale",
    short_name: "Tonvale",
    description: "A touch-screen piano: five octaves of recorded grand piano under your fingers.",
    start_url: "./",
    scope: "./",
    display: "fullscreen",
    orientation: "landscape",
    // The start overlay's white while it loads; black round the virtual screen.
    background_color: "#ffffff",
    theme_color: "#000000",
    icons: [
      { src: names["icon-192.png"], sizes: "192x192", type: "image/png", purpose: "any" },
      { src: names["icon-512.png"], sizes: "512x512", type: "image/png", purpose: "any" },
      { src: names["icon-maskable-512.png"], sizes: "512x512", type: "image/png", purpose: "maskable" },
    ],
  };
}

// Writes the site into `out` from the build folder `build` and the icons folder `icons`;
// `page` is the page's text (web/tonvale.html by default). Returns what it wrote.
export function makeSite({ build, icons, out, page = readFileSync(join(webDir, "tonvale.html"), "utf8") }) {
  const sources = [
    ...kProgram.map((n) => [n, join(build, n)]),
    ...kScripts.map((n) => [n, join(webDir, n)]),
    ...kIcons.map((n) => [n, join(icons, n)]),
  ];
  mkdirSync(out, { recursive: true });
  const names = {};
  for (const [name, file] of sources) {
    let bytes = readFileSync(file);
    if (name === "tonvale-data.js") bytes = steadyLoader(bytes, readFileSync(join(build, "tonvale.data")));
    const hashed = hashedName(name, bytes);
    names[name] = hashed;
    // The same name is the same content: a file already there stays.
    if (!existsSync(join(out, hashed))) writeFileSync(join(out, hashed), bytes);
  }

  const manifestText = JSON.stringify(manifest(names), null, 2) + "\n";
  // The page: its links to hashed files renamed, and the table of names its loader reads.
  let pageText = page.replace(/\b(href|src)="([^"]+)"/g, (all, attribute, name) =>
    names[name] ? `${attribute}="${names[name]}"` : all);
  const swTemplate = readFileSync(join(webDir, "sw.js"), "utf8");
  // The build is everything the browser gets: the hashed files by their names, the page,
  // the manifest and the service worker's own code.
  const buildHash = hashOf(JSON.stringify([names, page, manifestText, swTemplate]));
  const table = JSON.stringify({ build: buildHash, files: names });
  if (!pageText.includes('<script id="files" type="application/json">{}</script>'))
    throw new Error("the page has no table of files to fill");
  pageText = pageText.replace('<script id="files" type="application/json">{}</script>',
                              `<script id="files" type="application/json">${table}</script>`);
  // The service worker: what it keeps offline. The page is kept as the site's root.
  const offline = ["./", "tonvale.webmanifest", ...Object.values(names)];
  const swLine = /^const kSite = .*;$/m;
  if (!swLine.test(swTemplate)) throw new Error("sw.js has no `const kSite = ...;` line to fill");
  const swText = swTemplate.replace(swLine, () => `const kSite = ${JSON.stringify({ build: buildHash, files: offline })};`);

  writeFileSync(join(out, "index.html"), pageText);
  writeFileSync(join(out, "tonvale.webmanifest"), manifestText);
  writeFileSync(join(out, "sw.js"), swText);
  // Files of earlier builds go.
  const keep = new Set(["index.html", "tonvale.webmanifest", "sw.js", ...Object.values(names)]);
  for (const entry of readdirSync(out)) if (!keep.has(entry)) rmSync(join(out, entry), { recursive: true, force: true });

  const result = { build: buildHash, files: names, offline };
  writeFileSync(resolve(out) + ".json", JSON.stringify(result, null, 2) + "\n");
  return result;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [build, icons, out] = process.argv.slice(2);
  if (!out) {
    console.error("usage: node web/site.mjs BUILD ICONS OUT");
    process.exit(2);
  }
  const site = makeSite({ build, icons, out });
  console.log(`site: ${out} (build ${site.build})`);
}
