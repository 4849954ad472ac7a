// Reads the window's screenshots (8-bit RGB or RGBA PNG, not interlaced, as WebKit writes them)
// and tells a torn one: a shot taken before the page was drawn at the window's new size.
import { inflateSync } from 'node:zlib';

export interface Picture {
  width: number;
  height: number;
  /** Bytes per pixel: 3 (RGB) or 4 (RGBA). */
  channels: number;
  /** The pixels, row after row, without the filter bytes. */
  data: Buffer;
}

const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function readPng(file: Buffer): Picture {
  if (!file.subarray(0, 8).equals(signature)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  let channels = 0;
  const compressed: Buffer[] = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = colour === 6 ? 4 : colour === 2 ? 3 : 0;
      if (depth !== 8 || !channels || interlace !== 0) {
        throw new Error(`unexpected PNG layout: depth ${depth}, colour type ${colour}, interlace ${interlace}`);
      }
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const data = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = data.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? data.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = up[x];
      const c = x >= channels ? up[x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`unknown PNG filter ${filter}`);
      out[x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, channels, data };
}

/** The page's title bar: the top rows of every shot. */
export const titleBarHeight = 36;

/** The navigation rail: the left columns of a shot below the title bar. */
const railWidth = 88;

/** Why a shot of the window does not show the page as drawn at its size, or undefined when it
 * does: `layoutWidth` is the page's own width at the time of the shot. Until the page has drawn at
 * a new size, the window shows black where the title bar goes, and content laid out for the old
 * width; a layer whose tiles are not painted yet shows as the page's background alone, so that
 * everything beside the rail is one colour. */
export function torn(shot: Picture, layoutWidth: number): string | undefined {
  if (shot.width < layoutWidth) {
    return `the shot is ${shot.width} px wide, the page is laid out ${layoutWidth} px wide`;
  }
  const stride = shot.width * shot.channels;
  const bar = shot.data.subarray(0, Math.min(titleBarHeight, shot.height) * stride);
  if (!bar.some((v, i) => i % shot.channels < 3 && v !== 0)) {
    return `the title bar's ${titleBarHeight} rows are all black`;
  }
  const first = titleBarHeight * stride + railWidth * shot.channels;
  for (let y = titleBarHeight; y < shot.height; ++y) {
    for (let i = y * stride + railWidth * shot.channels; i < (y + 1) * stride; i += shot.channels) {
      if (shot.data[i] !== shot.data[first] || shot.data[i + 1] !== shot.data[first + 1] || shot.data[i + 2] !== shot.data[first + 2]) {
        return undefined;
      }
    }
  }
  return 'everything beside the rail is one colour';
}
