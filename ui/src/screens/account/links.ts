// Where the account views send the player: pages of the service's website, and which realms the
// shop and the tools offer.
import type { LauncherStatus, RealmDef } from '../../api/types';
import { serviceOrigin } from '../../shell/bridge';

export const CURRENCY_PICTURE = '/vornite.svg';

const menuRealms = ['veskaroth', 'glaswynde'];

/** The realm whose shop the account menu links to. */
export function shopRealm(preferred: string): string {
  return menuRealms.includes(preferred) ? preferred : 'veskaroth';
}

export function realmName(status: LauncherStatus | null, id: string): string {
  return status?.feed.realms.find((r) => r.id === id)?.name ?? id;
}

/** Realms open to everyone: the shop and the tools leave out those that need a security level. */
export function publicRealms(realms: RealmDef[]): RealmDef[] {
  return realms.filter((r) => !r.minSecurity);
}

export interface Tool {
  key: string;
  picture: string;
  only?: string[];
}

export const tools: readonly Tool[] = [
  { key: 'armory', picture: 'inv_chest_plate16' },
  { key: 'guilds', picture: 'inv_shirt_guildtabard_01' },
  { key: 'pvp', picture: 'achievement_arena_2v2_7' },
  { key: 'hall-of-fame', picture: 'achievement_general' },
  { key: 'realm-firsts', picture: 'inv_misc_trophy_argent' },
  { key: 'progression', picture: 'achievement_boss_lichking' },
  { key: 'calendar', picture: 'inv_misc_pocketwatch_01' },
  { key: 'population', picture: 'inv_misc_groupneedmore' },
  { key: 'codex', picture: 'inv_misc_book_11' },
  { key: 'talents', picture: 'ability_marksmanship' },
  { key: 'black-market', picture: 'inv_misc_coinbag_special', only: ['glaswynde'] },
];

export function toolsFor(realm: string): Tool[] {
  return tools.filter((tool) => !tool.only || tool.only.includes(realm));
}

export function toolPicture(tool: Tool): string {
  return `${serviceOrigin()}/img/nav/${tool.picture}.jpg`;
}

/** The realm the tools screen starts on. */
export function startingToolsRealm(offered: RealmDef[], preferred: string): string {
  return offered.some((r) => r.id === preferred) ? preferred : (offered[0]?.id ?? 'veskaroth');
}

const classColours: Record<number, string> = {
  1: '#C79C6E',
  2: '#F58CBA',
  3: '#ABD473',
  4: '#FFF569',
  5: '#FFFFFF',
  6: '#C41F3B',
  7: '#0070DE',
  8: '#69CCF0',
  9: '#9482C9',
  11: '#FF7D0A',
};

export function classColour(cls: number): string {
  return classColours[cls] ?? '#FFFFFF';
}
