import { describe, expect, it } from 'vitest';
import { splitPath } from './paths';

describe('splitPath', () => {
  it.each([
    ['/home/ayla/Games/World of Warcraft 3.3.5a', '/home/ayla/Games/', 'World of Warcraft 3.3.5a'],
    ['/games/wow/', '/games/', 'wow/'],
    ['/wow', '/', 'wow'],
    ['/', '', '/'],
    ['wow', '', 'wow'],
    ['', '', ''],
    ['/a//b', '/a//', 'b'],
  ])('%j keeps %j before %j', (path, head, tail) => {
    expect(splitPath(path)).toEqual({ head, tail });
    expect(head + tail).toBe(path);
  });
});
