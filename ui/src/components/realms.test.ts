import { describe, expect, it } from 'vitest';
import { realmPicture } from './realms';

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
