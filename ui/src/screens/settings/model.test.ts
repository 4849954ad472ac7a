import { describe, expect, it } from 'vitest';
import type { PendingItem } from '../../api/types';
import { formatBytes, formatMessage } from '../../i18n/format';
import { english } from '../../i18n/load';
import fr from '../../i18n/messages/fr';
import {
  SPEED_LIMITS,
  accountNameToSave,
  appName,
  checkSummary,
  chosenLimit,
  guideCombination,
  limitLabel,
  maintenanceEnabled,
  sourcePage,
} from './model';

const words = (table: Record<string, string>, language: string) => ({
  t: (key: string, args?: Record<string, unknown>) => formatMessage(table[key] ?? key, args, language),
  bytes: (n: number) => formatBytes(n, language),
});
const en = words(english, 'en');
const item = (size: number): PendingItem => ({ kind: 'patch', name: 'p', size, from: null, to: null });

describe('the settings rules', () => {
  it.each([
    [[], 'en', 'everything is up to date'],
    [[item(0), item(0)], 'en', '2 changes to apply'],
    [[item(0)], 'en', '1 change to apply'],
    [[item(250_000_000), item(48_000_000)], 'en', '2 updates to install · 298 MB'],
    [[item(1_500_000)], 'fr', '1 mise à jour à installer · 1,5 Mo'],
  ])('summarises the check of %j in %s', (pending, language, text) => {
    const { t, bytes } = language === 'en' ? en : words(fr, 'fr');
    expect(checkSummary(pending, t, bytes)).toBe(text);
  });

  it('offers six limits, shown in MB/s', () => {
    expect(SPEED_LIMITS.map((l) => limitLabel(l, en.t, en.bytes))).toEqual([
      'No limit',
      '1 MB/s',
      '2 MB/s',
      '5 MB/s',
      '10 MB/s',
      '20 MB/s',
    ]);
  });

  it.each([
    [0, '0'],
    [5_000_000, '5000000'],
    [3_000_000, ''],
  ])('selects the limit %i as %j', (limit, value) => {
    expect(chosenLimit(limit)).toBe(value);
  });

  it.each([
    ['/Applications/Whisky.app', 'Whisky'],
    ['/Applications/CrossOver.APP', 'CrossOver'],
    ['/opt/wine/bin/wine', 'wine'],
    ['/Applications/Whisky.app/', 'Whisky'],
  ])('names the app %s %s', (path, name) => {
    expect(appName(path)).toBe(name);
  });

  it.each([
    ['', null],
    ['   ', null],
    ['  ayla ', 'ayla'],
  ])('saves the account name %j as %j', (text, saved) => {
    expect(accountNameToSave(text)).toBe(saved);
  });

  it.each([
    [{ ToggleKey: 'Alt+T' }, 'Alt+T'],
    [{ togglekey: 'Shift+T' }, 'Shift+T'],
    [{ ToggleKey: '' }, 'Ctrl+F12'],
    [{}, 'Ctrl+F12'],
    [undefined, 'Ctrl+F12'],
  ])('shows the toggle key of %j as %s', (values, combination) => {
    expect(guideCombination(values, 'ToggleKey', 'Ctrl+F12')).toBe(combination);
  });

  it.each([
    ['https://veskaroth.example/emberlith/src-0.7.zip', 'https://veskaroth.example/emberlith/src-0.7.zip'],
    ['https://veskaroth.example.evil.org/src.zip', 'https://veskaroth.example/en/launcher'],
    ['https://elsewhere.example/src.zip', 'https://veskaroth.example/en/launcher'],
    [null, 'https://veskaroth.example/en/launcher'],
  ])('opens the source %j as %s', (source, page) => {
    expect(sourcePage(source, 'https://veskaroth.example', 'https://veskaroth.example/en/launcher')).toBe(page);
  });
});

describe('maintenanceEnabled', () => {
  it.each([
    [false, false, false, true],
    [true, false, false, false],
    [false, true, false, false],
    [false, false, true, false],
  ])('with busy %s, the game running %s and an action working %s is %s', (busy, running, working, enabled) => {
    expect(maintenanceEnabled({ busy, running, working })).toBe(enabled);
  });
});
