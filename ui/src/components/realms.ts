import type { RealmDef } from '../api/types';

/** The address of a realm's own picture: an absolute address as it stands, otherwise a path
 * under the page's pictures, whether or not the feed wrote it with a leading "/". */
export function realmPicture(image: string): string {
  return image.startsWith('http') ? image : `/${image.replace(/^\/+/, '')}`;
}

/** A realm card's picture (208 x 64): for a picture of the page's own realms, the copies made of it
 * at the card's width and at twice it for dense screens, so that a card never decodes the whole
 * 960 x 540 picture; any other picture as it stands. */
export function realmCardPicture(image: string): { src: string; srcSet?: string } {
  const picture = realmPicture(image);
  const name = /^\/realms\/([\w-]+)\.webp$/.exec(picture)?.[1];
  if (name === undefined) {
    return { src: picture };
  }
  const card = `/realms/card/${name}`;
  return { src: `${card}.webp`, srcSet: `${card}.webp 1x, ${card}-2x.webp 2x` };
}

/** A realm's tagline in the language, else in English. */
export function realmTagline(realm: RealmDef, language: string): string {
  return realm.tagline[language] ?? realm.tagline.en ?? '';
}
