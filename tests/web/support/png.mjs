// Reads the PNG screenshots the browsers' drivers give (8-bit RGB or RGBA, not
// interlaced) into RGBA pixels, so that frames of different engines compare in Node.
import { inflateSync } from "node:zlib";

export function readPng(bytes) {
  const b = Buffer.from(bytes);
  if (b.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
  let width = 0, height = 0, type = 0;
  const data = [];
  for (let p = 8; p < b.length;) {
    const size = b.readUInt32BE(p), kind = b.toString("latin1", p + 4, p + 8);
    const body = b.subarray(p + 8, p + 8 + size);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0)
        throw new Error(`PNG of depth ${body[8]}, colour type ${type}, interlace ${body[12]} is not read here`);
    } else if (kind === "IDAT") {
      data.push(body);
    } else if (kind === "IEND") {
      break;
    }
    p += 12 + size;
  }
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const rgba = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride), row = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, up = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p0 = a + up - c, pa = Math.abs(p0 - a), pb = Math.abs(p0 - up), pc = Math.abs(p0 - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      row[i] = v & 255;
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4;
      rgba[o] = row[x * channels];
      rgba[o + 1] = row[x * channels + 1];
      rgba[o + 2] = row[x * channels + 2];
      rgba[o + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    [previous, row] = [row, previous];
  }
  return { width, height, rgba };
}

// Mean luma of a rectangle [x0, y0, x1, y1) of a read picture.
export function luma({ width, rgba }, [x0, y0, x1, y1]) {
  let sum = 0;
  for (let y = y0; y < y1; ++y)
    for (let x = x0; x < x1; ++x) {
      const o = (y * width + x) * 4;
      sum += 0.299 * rgba[o] + 0.587 * rgba[o + 1] + 0.114 * rgba[o + 2];
    }
  return sum / ((x1 - x0) * (y1 - y0));
}

// The largest difference of any channel between two pictures of one size, where it lies,
// and the mean difference.
export function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height)
    return { sameSize: false, size: [a.width, a.height], other: [b.width, b.height] };
  let worst = 0, at = [0, 0], sum = 0;
  for (let i = 0; i < a.rgba.length; i += 4)
    for (let c = 0; c < 3; ++c) {
      const d = Math.abs(a.rgba[i + c] - b.rgba[i + c]);
      sum += d;
      if (d > worst) {
        worst = d;
        at = [(i / 4) % a.width, Math.floor(i / 4 / a.width)];
      }
    }
  return { sameSize: true, largest: worst, at, mean: +(sum / (a.width * a.height * 3)).toFixed(3) };
}
