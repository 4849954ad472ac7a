import { describe, expect, it } from 'vitest';
import { activeLanguage, detectLanguage } from './languages';

describe('detectLanguage', () => {
  it.each([
    [['de-DE', 'fr-FR'], 'de-DE', 'fr'],
    [['FR-ca'], undefined, 'fr'],
    [['de-DE', 'es-ES'], 'de-DE', 'en'],
    [[], 'fr-BE', 'fr'],
    [undefined, 'en-GB', 'en'],
    [undefined, undefined, 'en'],
    [['pt-BR', 'en-US', 'fr'], 'pt-BR', 'en'],
  ])('%j with current %s gives %s', (preferred, current, expected) => {
    expect(detectLanguage(preferred, current)).toBe(expected);
  });
});

describe('activeLanguage', () => {
  const system = { languages: ['fr-FR'], language: 'fr-FR' };
  it.each([
    ['de', 'de'],
    ['en', 'en'],
    ['', 'fr'],
    [null, 'fr'],
    [undefined, 'fr'],
  ])('preference %j gives %s', (preference, expected) => {
    expect(activeLanguage(preference, system)).toBe(expected);
  });
});
