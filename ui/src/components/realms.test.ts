import { describe, expect, it } from 'vitest';
import { realmCardPicture, realmPicture } from './realms';

describe('realmPicture', () => {
  it.each([
    ['realms/glaswynde.webp', '/realms/glaswynde.webp'],
    ['/realms/glaswynde.webp', '/realms/glaswynde.webp'],
    ['//evil.example/x.webp', '/evil.example/x.webp'],
    ['https://veskaroth.example/r.webp', 'https://veskaroth.example/r.webp'],
  ])('%s is shown from %s', (image, address) => {
    expect(realmPicture(image)).toBe(address);
  });
});

describe('realmCardPicture', () => {
  const copies = (name: string) => ({
    src: `/realms/card/${name}.webp`,
    srcSet: `/realms/card/${name}.webp 1x, /realms/card/${name}-2x.webp 2x`,
  });
  it.each([
    ['realms/glaswynde.webp', copies('glaswynde')],
    ['/realms/veskaroth.webp', copies('veskaroth')],
    ['https://veskaroth.example/realms/r.webp', { src: 'https://veskaroth.example/realms/r.webp' }],
    ['logo.webp', { src: '/logo.webp' }],
    ['realms/a b, c.webp', { src: '/realms/a b, c.webp' }],
  ])('%s shows on a card as %j', (image, picture) => {
    expect(realmCardPicture(image)).toEqual(picture);
  });
});
