import { describe, expect, it } from 'vitest';
import { english } from '../../../i18n/load';
import { formatMessage } from '../../../i18n/format';
import { canSend, counterText, mapName, readSpot, savedText, sentDate, spotKey, weatherWords } from './model';

const t = (key: string, args?: Record<string, unknown>) => formatMessage(english[key] ?? key, args, 'en');

describe('spot words', () => {
  it.each([
    ['clear 0.00', 'Clear'],
    ['clear', 'Clear'],
    ['snow 0.5', 'Snow 50 %'],
    ['rain 0.65', 'Rain 65 %'],
    ['rain 0.005', 'Rain 1 %'],
    ['sand  1', 'Sandstorm 100 %'],
    ['rain', 'Rain'],
    ['rain lots', 'Rain'],
    ['fog', 'weather.fog'],
  ])('weather %j reads %j', (weather, words) => {
    expect(weatherWords(weather, t)).toBe(words);
  });

  it.each([
    [571, 'Northrend'],
    [0, 'Eastern Kingdoms'],
    [649, 'Instance 649'],
  ])('map %i is %s', (map, name) => {
    expect(mapName(map, t)).toBe(name);
  });

  it.each([
    ['', '0 / 2000', false],
    ['    ok', '2 / 2000', false],
    ['  four ', '4 / 2000', false],
    [' five!  ', '5 / 2000', true],
    ['x'.repeat(2000), '2000 / 2000', true],
  ])('the message %j counts %s and may be sent: %s', (message, counter, ok) => {
    expect(counterText(message)).toBe(counter);
    expect(canSend(message)).toBe(ok);
  });

  it.each([
    ['2026-04-30 18:05:09', 'en', 'Apr 30, 2026, 6:05 PM'],
    ['2026-04-30 18:05:09', 'fr', '30 avr. 2026, 18:05'],
    ['last Tuesday', 'en', 'last Tuesday'],
    ['2026-04-31 10:00:00', 'en', '2026-04-31 10:00:00'],
  ])('saved %j reads in %s as %j', (saved, language, text) => {
    expect(savedText(saved, language)).toBe(text);
  });

  it('reads sentAt in seconds', () => {
    expect(sentDate(1_777_000_000, 'en')).toBe('Apr 24, 2026');
    expect(sentDate(Number.NaN, 'en')).toBe('');
  });

  it.each([
    [{ SpotKey: 'Alt+F9' }, 'Alt+F9'],
    [{ spotkey: 'Shift+F1' }, 'Shift+F1'],
    [{ SpotKey: '' }, 'Ctrl+F5'],
    [undefined, 'Ctrl+F5'],
  ])('the spot key of %j is %s', (values, key) => {
    expect(spotKey(values)).toBe(key);
  });

  it('reads a spot without screenshot or sending', () => {
    expect(readSpot({ number: 3, saved: 's', map: 1, gameTime: '12:00', weather: 'clear', indoors: true, screenshot: null, sent: null })).toEqual({
      number: 3,
      saved: 's',
      map: 1,
      gameTime: '12:00',
      weather: 'clear',
      indoors: true,
      screenshot: null,
      sent: null,
    });
  });
});
