import { describe, expect, it } from 'vitest';
import { makeStatus } from '../api/fixtures';
import { needsAssistant } from './FrameProvider';

describe('needsAssistant', () => {
  it.each<[string, Parameters<typeof makeStatus>[0], boolean]>([
    ['a good folder', {}, false],
    ['no folder', { prefs: { gameDir: null }, game: null }, true],
    ['an empty folder path', { prefs: { gameDir: '' }, game: null }, true],
    ['a folder that is gone', { game: { path: '/g', ok: false, locale: null, problem: 'missing' } }, true],
    ['a folder without the game', { game: { path: '/g', ok: false, locale: null, problem: 'noWow' } }, false],
  ])('%s: %s', (_, status, shown) => {
    expect(needsAssistant(makeStatus(status))).toBe(shown);
  });
});
