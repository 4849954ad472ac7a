import { describe, expect, it } from 'vitest';
import { formatDate, fromUnixSeconds, parseIsoDate, parseLocalStamp, postDate, relativeTime } from './dates';

// The test run pins TZ=UTC; the formats below name their language.
const now = new Date('2026-05-01T12:00:00Z');
const ago = (seconds: number) => new Date(now.getTime() - seconds * 1000);

describe('relativeTime', () => {
  it.each([
    [20 * 60, 'en', '20 minutes ago'],
    [90 * 60, 'en', '1 hour ago'],
    [100 * 60, 'en', '2 hours ago'],
    [30, 'en', 'this minute'],
    // Halves go towards the later time, in both directions.
    [-90 * 60, 'en', 'in 2 hours'],
    [-150 * 60, 'en', 'in 3 hours'],
    [36 * 3600, 'en', 'yesterday'],
    [60 * 3600, 'en', '2 days ago'],
    [26 * 3600, 'en', 'yesterday'],
    [45 * 86_400, 'en', 'last month'],
    [75 * 86_400, 'en', '2 months ago'],
    [26 * 3600, 'fr', 'hier'],
    [100 * 60, 'fr', 'il y a 2 heures'],
  ])('%i seconds ago in %s reads %s', (seconds, language, words) => {
    expect(relativeTime(ago(seconds), now, language)).toBe(words);
  });
});

describe('date guards', () => {
  it.each([
    ['2026-04-30T18:05:00Z', '2026-04-30T18:05:00.000Z'],
    ['2026-04-30T18:05:00.123+02:00', '2026-04-30T16:05:00.123Z'],
    ['2026-04-30', '2026-04-30T00:00:00.000Z'],
    ['May 1', null],
    ['2026-13-01', null],
    ['', null],
    [42, null],
    [null, null],
  ])('parseIsoDate(%j)', (text, iso) => {
    expect(parseIsoDate(text)?.toISOString() ?? null).toBe(iso);
  });

  it.each([
    ['2026-04-30 18:05:09', '2026-04-30T18:05:09.000Z'],
    ['2026-02-30 10:00:00', null],
    ['2026-04-30 24:00:00', null],
    ['2026-04-30T18:05:09', null],
    ['yesterday', null],
  ])('parseLocalStamp(%j) reads a local time', (text, iso) => {
    expect(parseLocalStamp(text)?.toISOString() ?? null).toBe(iso);
  });

  it.each([
    [1_777_000_000, '2026-04-24T03:06:40.000Z'],
    [Number.NaN, null],
    ['1777000000', null],
    [1e20, null],
  ])('fromUnixSeconds(%j)', (seconds, iso) => {
    expect(fromUnixSeconds(seconds)?.toISOString() ?? null).toBe(iso);
  });

  it('formats a guarded date in the language', () => {
    const date = parseIsoDate('2026-04-30T18:05:00Z')!;
    expect(formatDate(date, 'en', { dateStyle: 'long', timeZone: 'UTC' })).toBe('April 30, 2026');
    expect(formatDate(date, 'fr', { dateStyle: 'long', timeZone: 'UTC' })).toBe('30 avril 2026');
  });

  it.each([
    ['2026-04-30T18:05:00Z', 'fr', '30 avril 2026'],
    ['April 30', 'en', 'April 30'],
    ['', 'en', ''],
  ])('writes the post date %j in %s as %j', (text, language, shown) => {
    expect(postDate(text, language, { dateStyle: 'long', timeZone: 'UTC' })).toBe(shown);
  });
});
