import { describe, expect, it } from 'vitest';
import en from './messages/en';
import { formatBalance, formatBytes, formatMessage } from './format';

describe('formatMessage', () => {
  const pending = en['home.pending'];
  it.each([
    [pending, { count: 1, size: '3 MB' }, 'en', '1 update to install · 3 MB'],
    [pending, { count: 2, size: '3 MB' }, 'en', '2 updates to install · 3 MB'],
    [pending, { count: 1 }, 'en', '1 update to install · {size}'],
    [pending, { count: 1234, size: '3 MB' }, 'en', '1,234 updates to install · 3 MB'],
    ['{n, plural, one {# fichier} other {# fichiers}}', { n: 0 }, 'fr', '0 fichier'],
    ['{n, plural, one {# fichier} other {# fichiers}}', { n: 1234 }, 'fr', '1\u202f234 fichiers'],
    ['{n, plural, =0 {none} one {# item} other {# items}}', { n: 0 }, 'en', 'none'],
    ['{n, plural, =2 {a pair} other {#}}', { n: 2 }, 'en', 'a pair'],
    ['{n, plural, one {one} other {#}}', {}, 'en', '0'],
    ['{n, plural, few {few}}', { n: 7 }, 'en', ''],
    ['{n, plural, one {# in {realm}} other {# in {realm}}}', { n: 3, realm: 'Glaswynde' }, 'en', '3 in Glaswynde'],
    ['report #{id}', { id: 7 }, 'en', 'report #7'],
    ["l'étape {index} sur {count}", { index: 2, count: 5 }, 'fr', "l'étape 2 sur 5"],
    ['{missing} stays', { other: 1 }, 'en', '{missing} stays'],
    ['{a}{b}', { a: 'x', b: 0 }, 'en', 'x0'],
    ['open {brace', { brace: 1 }, 'en', 'open {brace'],
  ])('%s with %j in %s', (text, args, language, expected) => {
    expect(formatMessage(text, args, language)).toBe(expected);
  });

  it('returns the text unchanged without an argument object', () => {
    expect(formatMessage('{count, plural, one {#} other {#}} {x}', undefined, 'en')).toBe(
      '{count, plural, one {#} other {#}} {x}',
    );
  });
});

describe('formatBytes', () => {
  it.each([
    [0, 'en', '1 kB'],
    [400, 'en', '1 kB'],
    [999, 'en', '1 kB'],
    [1_500, 'en', '2 kB'],
    [999_999, 'en', '1,000 kB'],
    [1_000_000, 'en', '1 MB'],
    [1_500_000, 'en', '1.5 MB'],
    [1_500_000, 'fr', '1,5 Mo'],
    [999_999, 'fr', '1\u202f000 Ko'],
    [1_500_000, 'de', '1,5 MB'],
    [1_234_000_000, 'de', '1.234 MB'],
    [2_000, 'ru', '2 КБ'],
    [2_500_000, 'pl', '2,5 MB'],
  ])('%d bytes in %s', (n, language, expected) => {
    expect(formatBytes(n, language)).toBe(expected);
  });
});

describe('formatBalance', () => {
  it.each([
    [12500, 'en', false, '12,500'],
    [12500, 'en', true, '12,500'],
    [1234567890, 'en', false, '1,234,567,890'],
    [1234567890, 'en', true, '1.2B'],
    [-98765432109, 'en', true, '-98.8B'],
    [1e308, 'en', true, '1E308'],
    [12500, 'fr', true, '12\u202f500'],
    [1234567890, 'fr', true, '1,2\u00a0Md'],
    [1e308, 'fr', true, '1E308'],
    [undefined, 'en', true, '…'],
  ])('writes %s in %s (short: %s) as %s', (vornites, language, short, text) => {
    expect(formatBalance(vornites, language, short)).toBe(text);
  });

  it('writes a huge balance whole when not asked to be short', () => {
    expect(formatBalance(1e308, 'en')).toMatch(/^100(,000){102}$/);
  });
});
