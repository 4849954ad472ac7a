import { act, render, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider, LANGUAGE_LIMIT_MS, useI18n, type I18nValue } from './I18nProvider';
import { loadLanguage, type LanguagePack } from './load';

const settle = () => act(async () => {});

/** A loader whose tables arrive when the test hands them over, `pending` by language; `asked` lists
 * the languages asked for, in order. */
function heldLoader() {
  const asked: string[] = [];
  const pending = new Map<string, (pack: LanguagePack) => void>();
  const load = (id: string) => {
    asked.push(id);
    return new Promise<LanguagePack>((resolve) => pending.set(id, resolve));
  };
  return { asked, pending, load };
}

function mount(preference: string | null | undefined, system: string[] = ['en-US'], load = loadLanguage, stored?: string | null) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(system);
  const seen = { current: null as unknown as I18nValue };
  function Probe() {
    seen.current = useI18n();
    return null;
  }
  const page = (p: string | null | undefined) => (
    <I18nProvider preference={p} stored={stored} load={load}>
      <Probe />
    </I18nProvider>
  );
  const { rerender } = render(page(preference));
  return { result: seen, rerender: ({ preference }: { preference: string | null | undefined }) => rerender(page(preference)) };
}

afterEach(() => {
  document.documentElement.lang = 'en';
});

describe('I18nProvider', () => {
  it('speaks English with German numbers for a language without a table', async () => {
    const hook = mount('de');
    await settle();
    const { t, bytes, language, settingWords } = hook.result.current;
    expect(language).toBe('de');
    expect(t('home.pending', { count: 1234, size: bytes(1_500_000) })).toBe('1.234 updates to install · 1,5 MB');
    expect(settingWords).toEqual({});
    expect(document.documentElement.lang).toBe('de');
  });

  it('follows the system languages without a preference', async () => {
    const hook = mount(null, ['de-DE', 'fr-FR']);
    await settle();
    expect(hook.result.current.language).toBe('fr');
    expect(hook.result.current.bytes(1_500_000)).toBe('1,5 Mo');
    expect(document.documentElement.lang).toBe('fr');
  });

  it('falls back to the key itself for a text no table has', async () => {
    const hook = mount('en');
    await settle();
    expect(hook.result.current.t('nav.nowhere')).toBe('nav.nowhere');
  });

  it('keeps the old table until the new one arrives and drops one that arrives too late', async () => {
    const { pending, load } = heldLoader();
    const hook = mount('en', ['en-US'], load);
    expect(hook.result.current.ready).toBe(false);
    act(() => pending.get('en')!({ messages: { 'nav.play': 'Play' }, words: {} }));
    await settle();
    expect(hook.result.current.ready).toBe(true);
    hook.rerender({ preference: 'fr' });
    expect(hook.result.current.t('nav.play')).toBe('Play');
    expect(hook.result.current.ready).toBe(false);
    hook.rerender({ preference: 'de' });
    act(() => pending.get('de')!({ messages: { 'nav.play': 'Spielen' }, words: {} }));
    await settle();
    act(() => pending.get('fr')!({ messages: { 'nav.play': 'Jouer' }, words: {} }));
    await settle();
    expect(hook.result.current.language).toBe('de');
    expect(hook.result.current.t('nav.play')).toBe('Spielen');
    expect(hook.result.current.ready).toBe(true);
  });

  it('speaks once the choice is known and its table has arrived, and stays so through a change', async () => {
    const { pending, load } = heldLoader();
    const hook = mount(undefined, ['en-US'], load);
    act(() => pending.get('en')!({ messages: { 'nav.play': 'Play' }, words: {} }));
    await settle();
    // English is there, but the player may have chosen another language.
    expect(hook.result.current.spoken).toBe(false);
    hook.rerender({ preference: 'fr' });
    expect(hook.result.current.spoken).toBe(false);
    act(() => pending.get('fr')!({ messages: { 'nav.play': 'Jouer' }, words: {} }));
    await settle();
    expect(hook.result.current.spoken).toBe(true);
    hook.rerender({ preference: 'de' });
    expect(hook.result.current.ready).toBe(false);
    expect(hook.result.current.spoken).toBe(true);
  });

  it('loads the stored language before the status, and speaks once the status has said it', async () => {
    const { asked, pending, load } = heldLoader();
    const hook = mount(undefined, ['en-US'], load, 'fr');
    expect(asked).toEqual(['fr']);
    act(() => pending.get('fr')!({ messages: { 'nav.play': 'Jouer' }, words: {} }));
    await settle();
    expect(hook.result.current.spoken).toBe(false);
    hook.rerender({ preference: 'fr' });
    expect([hook.result.current.spoken, hook.result.current.t('nav.play')]).toEqual([true, 'Jouer']);
    expect(asked).toEqual(['fr']);
  });

  it('follows the status where it differs from the stored language', async () => {
    const { asked, pending, load } = heldLoader();
    const hook = mount(undefined, ['en-US'], load, 'fr');
    hook.rerender({ preference: null });
    expect(asked).toEqual(['fr', 'en']);
    act(() => pending.get('en')!({ messages: { 'nav.play': 'Play' }, words: {} }));
    await settle();
    act(() => pending.get('fr')!({ messages: { 'nav.play': 'Jouer' }, words: {} }));
    await settle();
    expect([hook.result.current.language, hook.result.current.spoken, hook.result.current.t('nav.play')]).toEqual(['en', true, 'Play']);
  });

  it.each([
    ['before the limit: the French texts, English never', LANGUAGE_LIMIT_MS - 1, ['Jouer', 'Jouer']],
    ['after it: English past the limit, then the French texts', LANGUAGE_LIMIT_MS + 1, ['Play', 'Jouer']],
  ])('shows a late table as it arrives %s', async (_, arrival, [atLimit, after]) => {
    vi.useFakeTimers();
    try {
      const { pending, load } = heldLoader();
      const hook = mount('fr', ['en-US'], load);
      const arrives = () => pending.get('fr')!({ messages: { 'nav.play': 'Jouer' }, words: {} });
      await act(() => vi.advanceTimersByTimeAsync(LANGUAGE_LIMIT_MS - 1));
      // Until the limit, nothing is said.
      expect(hook.result.current.spoken).toBe(false);
      if (arrival < LANGUAGE_LIMIT_MS) act(arrives);
      await act(() => vi.advanceTimersByTimeAsync(2));
      expect([hook.result.current.spoken, hook.result.current.t('nav.play')]).toEqual([true, atLimit]);
      if (arrival > LANGUAGE_LIMIT_MS) act(arrives);
      await act(() => vi.advanceTimersByTimeAsync(LANGUAGE_LIMIT_MS));
      expect(hook.result.current.t('nav.play')).toBe(after);
    } finally {
      vi.useRealTimers();
    }
  });

  it('fails outside its provider with the exact text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useI18n())).toThrow('useI18n outside I18nProvider');
  });
});
