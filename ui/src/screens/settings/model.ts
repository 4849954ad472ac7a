// The settings and guide screens' rules.
import type { PendingItem } from '../../api/types';
import type { MessageArgs } from '../../i18n/format';
import { lookupValue } from '../../settings/rules';

type T = (key: string, args?: MessageArgs) => string;

/** Download speed limits offered, in bytes per second; 0 is no limit. */
export const SPEED_LIMITS = [0, 1_000_000, 2_000_000, 5_000_000, 10_000_000, 20_000_000] as const;

export const AFTER_PLAY = ['minimize', 'close', 'stay'] as const;
export const CHANNELS = ['stable', 'test'] as const;

export function limitLabel(limit: number, t: T, bytes: (n: number) => string): string {
  return limit === 0 ? t('settings.limitNone') : `${bytes(limit)}/s`;
}

/** The limit list's selection: the preference when it is one of the offered limits, else none. */
export function chosenLimit(limit: number): string {
  return (SPEED_LIMITS as readonly number[]).includes(limit) ? String(limit) : '';
}

/** Repair, rollback and uninstall start one at a time, never during a run or while the game runs. */
export const maintenanceEnabled = (s: { busy: boolean; running: boolean; working: boolean }): boolean =>
  !s.busy && !s.running && !s.working;

/** The name of the app chosen to start the game: the path's last part without ".app". */
export function appName(path: string): string {
  const last = path.split('/').filter(Boolean).pop() ?? '';
  return last.replace(/\.app$/i, '');
}

/** What the account-name field saves: the name without spaces around it, or null when empty. */
export function accountNameToSave(text: string): string | null {
  const name = text.trim();
  return name === '' ? null : name;
}

/** The pending list in the play screen's words, or the up-to-date words when it is empty. */
export function checkSummary(pending: PendingItem[], t: T, bytes: (n: number) => string): string {
  if (pending.length === 0) {
    return t('settings.upToDate');
  }
  const size = pending.reduce((sum, item) => sum + (Number.isFinite(item.size) ? item.size : 0), 0);
  return size > 0
    ? t('home.pending', { count: pending.length, size: bytes(size) })
    : t('home.pendingNoSize', { count: pending.length });
}

export const GUIDE_KEYS = [
  { id: 'toggle', ini: 'ToggleKey', fallback: 'Ctrl+F12' },
  { id: 'overlay', ini: 'OverlayKey', fallback: 'Ctrl+F7' },
  { id: 'lantern', ini: 'LanternKey', fallback: 'Ctrl+F6' },
  { id: 'relief', ini: 'ReliefKey', fallback: 'Ctrl+F4' },
  { id: 'spot', ini: 'SpotKey', fallback: 'Ctrl+F5' },
  { id: 'region', ini: 'RegionKey', fallback: 'Ctrl+F3' },
] as const;

export const GUIDE_TIPS = ['guide.tip.live', 'guide.tip.slow', 'guide.tip.off', 'guide.tip.screens'] as const;

/** A guide key's combination: the renderer's value when it is a non-empty text, else the default. */
export function guideCombination(values: Record<string, string> | undefined, ini: string, fallback: string): string {
  const value = values ? lookupValue(values, ini) : undefined;
  return typeof value === 'string' && value !== '' ? value : fallback;
}

/** The package's source address when it is a page of the service, else the service's launcher page. */
export function sourcePage(source: string | null | undefined, origin: string, launcherPage: string): string {
  return typeof source === 'string' && source.startsWith(`${origin}/`) ? source : launcherPage;
}
