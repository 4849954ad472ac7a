import { describe, expect, it } from 'vitest';
import { canInstall } from './model';

describe('canInstall', () => {
  const ready = { busy: false, gameOk: true, running: false, available: true };
  it.each<[string, Partial<typeof ready>, boolean]>([
    ['everything ready', {}, true],
    ['a run under way', { busy: true }, false],
    ['the game running', { running: true }, false],
    ['a bad game folder', { gameOk: false }, false],
    ['no release offered', { available: false }, false],
  ])('with %s is %s', (_, change, enabled) => {
    expect(canInstall({ ...ready, ...change })).toBe(enabled);
  });
});
