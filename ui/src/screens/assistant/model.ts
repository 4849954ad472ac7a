import type { GameCheck, LauncherStatus, RealmDef } from '../../api/types';

export type StepId = 'welcome' | 'game' | 'realm' | 'graphics';

/** The steps: the game folder alone when one is already set (the folder-change mode). */
export function assistantSteps(status: LauncherStatus, mac: boolean, folderOnly: boolean): StepId[] {
  if (folderOnly || status.prefs.gameDir) return ['game'];
  return mac ? ['welcome', 'game', 'realm'] : ['welcome', 'game', 'realm', 'graphics'];
}

export interface AssistantChoices {
  chosen: GameCheck | null;
  realm: string;
  graphicsOn: boolean;
  preset: string;
}

/** What the assistant starts from: the status of the moment it opens. */
export function initialChoices(status: LauncherStatus, mac: boolean): AssistantChoices {
  return {
    chosen: status.game?.ok ? status.game : null,
    realm: status.prefs.realm || 'veskaroth',
    graphicsOn: mac ? false : (status.prefs.emberlith ?? true),
    preset: status.prefs.pendingPreset ?? 'ultra',
  };
}

export const offeredRealms = (realms: RealmDef[]) => realms.filter((r) => !r.hidden);

/** A checked folder goes first; an older row for the same path goes away. */
export function putFirst(found: GameCheck[], check: GameCheck): GameCheck[] {
  return [check, ...found.filter((g) => g.path !== check.path)];
}
