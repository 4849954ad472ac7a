import type { RealmDef } from '../../api/types';

// One remote background per realm, picked once for the life of the page so that coming back to
// the play screen shows the same picture.
const picked = new Map<string, string | null>();

export function remoteBackground(realm: RealmDef, origin: string): string | null {
  if (!picked.has(realm.id)) {
    const ours = realm.backgrounds.filter((url) => url.startsWith(`${origin}/`));
    picked.set(realm.id, ours.length > 0 ? ours[Math.floor(Math.random() * ours.length)] : null);
  }
  return picked.get(realm.id)!;
}
