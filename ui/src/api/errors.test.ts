import { describe, expect, it } from 'vitest';
import { formatMessage } from '../i18n/format';
import en from '../i18n/messages/en';
import { knownErrorCodes, mapError } from './errors';

const t = (key: string, args?: Record<string, unknown>) => formatMessage(en[key] ?? key, args, 'en');
const map = (error: unknown) => mapError(error, t, 'veskaroth.example');

describe('mapError', () => {
  it.each([
    ['busy|', { text: 'An update is already running.' }],
    ['busy|ignored detail', { text: 'An update is already running.' }],
    ['notGame|no Wow.exe', { text: 'This folder is not a World of Warcraft 3.3.5a client: no Wow.exe' }],
    ['damaged|patch-V.MPQ|x', { text: 'The download of patch-V.MPQ|x arrived damaged. Please try again.' }],
    ['offline|timeout', { text: 'veskaroth.example cannot be reached. Check your connection.' }],
    ['|x', { text: 'Unexpected error', detail: '|x' }],
    ['x', { text: 'Unexpected error', detail: 'x' }],
    ['paused|', { text: 'Unexpected error' }],
    ['other|disk full', { text: 'Unexpected error', detail: 'disk full' }],
    ['someNewCode|what', { text: 'Unexpected error', detail: 'what' }],
    ['', { text: 'Unexpected error' }],
  ])('%j', (error, expected) => {
    expect(map(error)).toEqual(expected);
  });

  it('reads errors that are not text', () => {
    expect(map(new Error('locked|'))).toEqual({ text: en['error.locked'] });
    expect(map({ code: 1 })).toEqual({ text: 'Unexpected error', detail: '{"code":1}' });
  });

  it('has a message for each of the 24 known codes', () => {
    expect(knownErrorCodes).toHaveLength(24);
    for (const code of knownErrorCodes) {
      expect(map(`${code}|d`).text).not.toBe('Unexpected error');
    }
  });
});
