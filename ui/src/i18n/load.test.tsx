import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { I18nProvider, useI18n, type I18nValue } from './I18nProvider';
import { english, languageLoader, loadLanguage, type LanguagePack } from './load';
import en from './messages/en';
import fr from './messages/fr';
import enWords from './settings-words/en';
import frWords from './settings-words/fr';

describe('loading the tables', () => {
  it.each([
    ['en', en, enWords],
    ['fr', fr, frWords],
    ['de', en, {}],
    ['ru', en, {}],
  ])('%s gets its own table and settings words, or English and none', async (id, messages, words) => {
    const pack = await loadLanguage(id);
    expect(pack.messages).toBe(messages);
    expect(pack.words).toEqual(words);
  });

  it('asks for the settings words without waiting for the texts', () => {
    const words = vi.fn(() => Promise.resolve({ default: frWords }));
    const load = languageLoader(new Map([['fr', () => new Promise<never>(() => undefined)]]), new Map([['fr', words]]));
    void load('fr');
    expect(words).toHaveBeenCalledOnce();
  });

  it('loads a language once however often it is asked for', async () => {
    const messages = vi.fn(() => Promise.resolve({ default: fr }));
    const load = languageLoader(new Map([['fr', messages]]), new Map());
    const [first, again] = [load('fr'), load('fr')];
    expect(again).toBe(first);
    expect((await load('fr')).messages).toBe(fr);
    expect(messages).toHaveBeenCalledOnce();
  });

  it('bundles English as the fallback table', () => {
    expect(english).toBe(en);
  });
});

describe('lookup with French active', () => {
  async function frenchWithout(key: string) {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['fr-FR']);
    const partial: Record<string, string> = { ...fr };
    delete partial[key];
    const load = async (): Promise<LanguagePack> => ({ messages: partial, words: frWords });
    const seen = { current: null as unknown as I18nValue };
    function Probe() {
      seen.current = useI18n();
      return null;
    }
    render(
      <I18nProvider preference="fr" load={load}>
        <Probe />
      </I18nProvider>,
    );
    await act(async () => {});
    return seen.current;
  }

  it('shows the English text for a key the French table lacks, and the key for one both lack', async () => {
    const { t, settingWords } = await frenchWithout('home.ready');
    expect(t('home.ready')).toBe('Ready to play');
    expect(t('step.done')).toBe('À jour');
    expect(t('home.pending', { count: 0, size: '3 Mo' })).toBe('0 mise à jour à installer · 3 Mo');
    expect(t('weather.fog')).toBe('weather.fog');
    expect(settingWords.sections?.density).toBe('Brouillard');
  });
});
