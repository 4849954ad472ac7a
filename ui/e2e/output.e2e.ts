// The built page holds what the stored-asset table expects: exact paths without query strings,
// every font and picture as a file of its own, and no script inside the HTML.
import { readdir, readFile, stat } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const pageDir = process.env.VL_PAGE_DIR ?? resolve(import.meta.dirname, '../../build/ui/dist');
const compared = ['02', '03', '07', '15', '27', '29', '31', '33', '41', '42'];

/** Width and height of a WebP file, from its first chunk. */
function webpSize(bytes: Buffer): [number, number] {
  expect(bytes.toString('ascii', 0, 4)).toBe('RIFF');
  expect(bytes.toString('ascii', 8, 12)).toBe('WEBP');
  const chunk = bytes.toString('ascii', 12, 16);
  if (chunk === 'VP8X') {
    return [bytes.readUIntLE(24, 3) + 1, bytes.readUIntLE(27, 3) + 1];
  }
  if (chunk === 'VP8L') {
    const bits = bytes.readUInt32LE(21);
    return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
  }
  expect(chunk).toBe('VP8 ');
  return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
}

describe('the built page', () => {
  it('has an index without inline script or query strings', async () => {
    const html = await readFile(join(pageDir, 'index.html'), 'utf8');
    expect(html).toContain('<html lang="en" class="dark">');
    expect(html).toContain('<title>Veskaroth</title>');
    expect(html).not.toMatch(/<script(?![^>]*\ssrc=)[^>]*>/);
    expect(html).not.toMatch(/(src|href)="[^"]*\?/);
  });

  it('keeps the 24 Lexend files and every asset URL without a query string', async () => {
    const assets = await readdir(join(pageDir, 'assets'));
    const fonts = assets.filter((f) => /^lexend-(latin|latin-ext|vietnamese)-(300|400|500|600)-normal-.*\.(woff2?)$/.test(f));
    expect(fonts).toHaveLength(24);
    const css = assets.filter((f) => f.endsWith('.css'));
    expect(css).toHaveLength(1);
    const text = await readFile(join(pageDir, 'assets', css[0]), 'utf8');
    const urls = [...text.matchAll(/url\(([^)]*)\)/g)].map((m) => m[1].replace(/["']/g, ''));
    expect(urls.length).toBeGreaterThanOrEqual(25);
    for (const url of urls) {
      expect(url).toMatch(/^\/[^?#]*$/);
    }
    expect(urls).toContain('/friz-quadrata.ttf');
  });

  it('unblurs the panels of the play screen marked so in the very property that blurs them', async () => {
    const [css] = (await readdir(join(pageDir, 'assets'))).filter((f) => f.endsWith('.css'));
    const text = await readFile(join(pageDir, 'assets', css), 'utf8');
    const blur = /\.glass\{[^}]*?((?:-webkit-)?backdrop-filter):blur\(/.exec(text);
    expect(blur).not.toBeNull();
    const unblur = /\[data-unblurred\] :is\(\.glass,\s*\.backdrop-blur\)\{([^}]*)\}/.exec(text);
    expect(unblur?.[1].split(';')).toContain(`${blur![1]}:none`);
  });

  it('holds the pictures, with before/after pairs of equal size that differ', async () => {
    for (const path of ['logo.webp', 'vornite.svg', 'realms/veskaroth.webp', 'realms/glaswynde.webp', 'friz-quadrata.ttf']) {
      expect((await stat(join(pageDir, path))).size).toBeGreaterThan(0);
    }
    for (const n of compared) {
      const before = await readFile(join(pageDir, 'compare', `${n}-before.webp`));
      const after = await readFile(join(pageDir, 'compare', `${n}-after.webp`));
      expect(webpSize(before)).toEqual(webpSize(after));
      expect(webpSize(after)[0]).toBeGreaterThanOrEqual(640);
      expect(before.equals(after)).toBe(false);
    }
  });

  it('gives every realm picture its card copies, 208 and 416 px wide in its proportions', async () => {
    const realms = (await readdir(join(pageDir, 'realms'))).filter((f) => f.endsWith('.webp'));
    expect(realms).toContain('veskaroth.webp');
    for (const name of realms) {
      const [width, height] = webpSize(await readFile(join(pageDir, 'realms', name)));
      const copies = await Promise.all(
        ['', '-2x'].map(async (suffix) => webpSize(await readFile(join(pageDir, 'realms', 'card', name.replace('.webp', `${suffix}.webp`))))),
      );
      expect(copies).toEqual([208, 416].map((w) => [w, Math.round((height * w) / width)]));
    }
  });

  it('comes with a 32 x 32 RGBA window icon of 4,096 bytes', async () => {
    const icon = await readFile(resolve(import.meta.dirname, '../icons/32x32.rgba'));
    expect(icon).toHaveLength(4096);
  });
});
