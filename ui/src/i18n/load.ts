import en from './messages/en';

export type Messages = Record<string, string>;

export interface SettingWord {
  label?: string;
  help?: string;
  options?: Record<string, string>;
}

export interface SettingWords {
  sections?: Record<string, string>;
  groups?: Record<string, string>;
  settings?: Record<string, SettingWord>;
}

export const english: Messages = en;

export type Loader<T> = () => Promise<{ default: T }>;

// Every table but English's is a chunk of its own, fetched when its language becomes active.
const messageFiles = import.meta.glob<{ default: Messages }>(['./messages/*.ts', '!./messages/en.ts', '!./**/*.test.ts']);
const wordFiles = import.meta.glob<{ default: SettingWords }>(['./settings-words/*.{ts,json}', '!./**/*.test.ts']);

function byLanguage<T>(files: Record<string, Loader<T>>): Map<string, Loader<T>> {
  const map = new Map<string, Loader<T>>();
  for (const [path, load] of Object.entries(files)) {
    const id = path.slice(path.lastIndexOf('/') + 1).replace(/\.(ts|json)$/, '');
    map.set(id, load);
  }
  return map;
}

export interface LanguagePack {
  messages: Messages;
  words: SettingWords;
}

/** Loads a language's table and settings words, both at once, and each language once: the page
 * asks for the stored language's as it starts, and the language provider asks again. What is
 * missing or fails to load falls back to English texts and no settings words. */
export function languageLoader(
  messageLoaders: Map<string, Loader<Messages>>,
  wordLoaders: Map<string, Loader<SettingWords>>,
): (id: string) => Promise<LanguagePack> {
  const loaded = new Map<string, Promise<LanguagePack>>();
  const load = async (id: string) => {
    const [messages, words] = await Promise.all([
      id === 'en' ? english : loadOr(messageLoaders.get(id), english),
      loadOr(wordLoaders.get(id), {}),
    ]);
    return { messages, words };
  };
  return (id) => {
    let pack = loaded.get(id);
    if (!pack) {
      pack = load(id);
      loaded.set(id, pack);
    }
    return pack;
  };
}

/** A language's table and settings words, from the page's own files. */
export const loadLanguage = languageLoader(byLanguage(messageFiles), byLanguage(wordFiles));

async function loadOr<T>(load: Loader<T> | undefined, fallback: T): Promise<T> {
  if (!load) {
    return fallback;
  }
  try {
    return (await load()).default;
  } catch {
    return fallback;
  }
}
