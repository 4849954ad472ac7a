export const languages = [
  { id: 'en', name: 'English', ready: true },
  { id: 'fr', name: 'Français', ready: true },
  { id: 'de', name: 'Deutsch', ready: false },
  { id: 'es', name: 'Español', ready: false },
  { id: 'it', name: 'Italiano', ready: false },
  { id: 'pl', name: 'Polski', ready: false },
  { id: 'pt', name: 'Português', ready: false },
  { id: 'ru', name: 'Русский', ready: false },
] as const;

export type LanguageId = (typeof languages)[number]['id'];

export const readyLanguages = languages.filter((l) => l.ready);

/** The first of the system's languages (or its single current one) that the page has ready. */
export function detectLanguage(preferred: readonly string[] | undefined, current: string | undefined): string {
  const candidates = preferred && preferred.length > 0 ? preferred : current ? [current] : [];
  for (const tag of candidates) {
    const id = tag.slice(0, 2).toLowerCase();
    if (readyLanguages.some((l) => l.id === id)) {
      return id;
    }
  }
  return 'en';
}

/** The language the page speaks: the player's choice when there is one, else the system's. */
export function activeLanguage(
  preference: string | null | undefined,
  nav: { languages?: readonly string[]; language?: string } = navigator,
): string {
  return preference ? preference : detectLanguage(nav.languages, nav.language);
}
