import { describe, expect, it } from 'vitest';
import { isBlockedKey } from './guards';
import { isMacUserAgent } from './platform';

describe('isBlockedKey', () => {
  const key = (k: string, ctrlKey = false, shiftKey = false) => ({ key: k, ctrlKey, shiftKey });
  it.each([
    [key('F5'), true],
    [key('F7'), true],
    [key('r', true), true],
    [key('R', true, true), true],
    [key('p', true), true],
    [key('f', true), true],
    [key('0', true), true],
    [key('=', true), true],
    [key('+', true, true), true],
    [key('-', true), true],
    [key('I', true, true), true],
    [key('C', true, true), true],
    [key('c', true), false],
    [key('v', true), false],
    [key('a', true), false],
    [key('r'), false],
    [key('i', false, true), false],
    [key('F6'), false],
    [key('Enter'), false],
  ])('%j -> %s', (event, blocked) => {
    expect(isBlockedKey(event)).toBe(blocked);
  });
});

describe('isMacUserAgent', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', true],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15', false],
    ['Something on Mac OS X', true],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('%s -> %s', (ua, mac) => {
    expect(isMacUserAgent(ua)).toBe(mac);
  });
});
