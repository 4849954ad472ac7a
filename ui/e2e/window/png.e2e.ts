// The window tests' check of a shot taken before the page was drawn, on made-up pictures.
import { describe, expect, it } from 'vitest';
import { titleBarHeight, torn, type Picture } from './png';

const width = 200;
const height = titleBarHeight + 40;

/** A night-coloured picture with the title bar drawn, and `marks` pixels of another colour. */
function shot(titleBar: boolean, marks: [number, number][] = [], colour = [226, 232, 240]): Picture {
  const data = Buffer.alloc(width * height * 3);
  for (let i = 0; i < data.length; i += 3) data.set([5, 8, 16], i);
  if (!titleBar) data.fill(0, 0, titleBarHeight * width * 3);
  else data.set([199, 156, 62], (4 * width + 4) * 3);
  for (const [x, y] of marks) data.set(colour, (y * width + x) * 3);
  return { width, height, channels: 3, data };
}

describe('a torn shot', () => {
  it.each<[string, Picture, number, string | undefined]>([
    ['drawn', shot(true, [[150, titleBarHeight + 20]]), width, undefined],
    ['drawn, a shade bluer in one pixel', shot(true, [[150, titleBarHeight + 20]], [5, 8, 17]), width, undefined],
    ['drawn, marked only in its last pixel', shot(true, [[width - 1, height - 1]]), width, undefined],
    ['laid out wider than the shot', shot(true, [[150, titleBarHeight + 20]]), width + 1, `the shot is ${width} px wide, the page is laid out ${width + 1} px wide`],
    ['without its title bar', shot(false, [[150, titleBarHeight + 20]]), width, `the title bar's ${titleBarHeight} rows are all black`],
    ['blank beside the rail', shot(true), width, 'everything beside the rail is one colour'],
    ['marked only in the rail', shot(true, [[40, titleBarHeight + 20]]), width, 'everything beside the rail is one colour'],
  ])('%s', (_, picture, layoutWidth, why) => {
    expect(torn(picture, layoutWidth)).toBe(why);
  });
});
