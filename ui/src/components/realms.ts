import type { RealmDef } from '../api/types';

/** The address of a realm's own picture: an absolute address as it stands, otherwise a path
 * under the page's pictures, whether or not the feed wrote it with a leading "/". */
export function realmPicture(image: string): string {
  return image.startsWith('http') ? image : `/${image.replace(/^\/+/, '')}`;
}

/** A realm's tagline in the language, else in English. */
export function realmTagline(realm: RealmDef, language: string): string {
  return realm.tagline[language] ?? realm.tagline.en ?? '';
}
