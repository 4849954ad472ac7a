import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { formatBytes, formatMessage, type MessageArgs } from './format';
import { activeLanguage } from './languages';
import { english, loadLanguage, type LanguagePack, type SettingWords } from './load';

export interface I18nValue {
  language: string;
  /** Whether the texts in use are meant for `language`: its table, or English standing in for one
   * over `LANGUAGE_LIMIT_MS` late; false until then. */
  ready: boolean;
  /** Whether the page speaks yet: the player's choice is known and its texts have arrived, or they
   * are over `LANGUAGE_LIMIT_MS` late and English stands in for them. Until then the frame shows no
   * words, so a start in French shows no English unless its table is that late. Once true it stays
   * so through a change of language (the old texts show until the new ones arrive). */
  spoken: boolean;
  settingWords: SettingWords;
  t: (key: string, args?: MessageArgs) => string;
  bytes: (n: number) => string;
}

const I18nContext = createContext<I18nValue | null>(null);

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) {
    throw new Error('useI18n outside I18nProvider');
  }
  return value;
}

/** How long a language's texts may take to arrive: past it, the page shows in English rather than
 * showing nothing, and the texts take over if they still come. */
export const LANGUAGE_LIMIT_MS = 4_000;

/** `preference` is the player's language choice (the preference `language`): null for none,
 * undefined while it is not known yet; `stored` is the same preference as the launcher read it at
 * start, known before the first status, so that its texts load while the status is on its way (the
 * status's choice wins where they differ); `load` fetches a language's texts. */
export function I18nProvider({
  preference,
  stored,
  load = loadLanguage,
  children,
}: {
  preference?: string | null;
  stored?: string | null;
  load?: (id: string) => Promise<LanguagePack>;
  children: ReactNode;
}) {
  const language = activeLanguage(preference === undefined ? stored : preference);
  const [pack, setPack] = useState<LanguagePack & { language: string | null }>({ messages: english, words: {}, language: null });
  const wanted = useRef(language);
  const [spoken, setSpoken] = useState(false);
  const ready = pack.language === language;
  if (!spoken && ready && preference !== undefined) {
    setSpoken(true);
  }

  useEffect(() => {
    wanted.current = language;
    document.documentElement.lang = language;
    const late = setTimeout(() => setPack({ messages: english, words: {}, language }), LANGUAGE_LIMIT_MS);
    void load(language).then((loaded) => {
      // A table that arrives after the language changed again is dropped.
      if (wanted.current === language) {
        clearTimeout(late);
        setPack({ ...loaded, language });
        // The start-up benchmark reads when the texts of the language it starts in arrived.
        performance.mark('language-ready', { detail: language });
      }
    });
    return () => clearTimeout(late);
  }, [language, load]);

  const value = useMemo<I18nValue>(() => {
    const { messages, words } = pack;
    return {
      language,
      ready,
      spoken,
      settingWords: words,
      t: (key, args) => formatMessage(messages[key] ?? english[key] ?? key, args, language),
      bytes: (n) => formatBytes(n, language),
    };
  }, [pack, language, ready, spoken]);

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}
