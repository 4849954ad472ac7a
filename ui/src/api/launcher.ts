import { invoke } from '../shell/bridge';
import { readAccountDetails, readNewsFeed, readNewsPage, readSettingsFile } from './guards';
import type {
  GameCheck,
  LauncherStatus,
  Prefs,
  SettingsFile,
  SpotEntry,
} from './types';

/** One method per launcher command; each rejects with the command's error text. */
export const launcherApi = {
  status: (refresh = false) => invoke<LauncherStatus>('status', { refresh }),
  findGames: () => invoke<GameCheck[]>('find_games'),
  checkGame: (path: string) => invoke<GameCheck>('check_game', { path }),
  setPrefs: (prefs: Partial<Prefs>) => invoke<LauncherStatus>('set_prefs', { prefs }),
  play: (launch = true) => invoke<null>('play', { launch }),
  readSettings: () => invoke<unknown>('read_settings').then(readSettingsFile),
  writeSettings: (values: Record<string, string>) => invoke<SettingsFile>('write_settings', { values }),
  repair: () => invoke<null>('repair'),
  pause: () => invoke<null>('pause'),
  rollbackEmberlith: () => invoke<string>('rollback_emberlith'),
  uninstallEmberlith: () => invoke<null>('uninstall_emberlith'),
  installEmberlith: () => invoke<null>('install_emberlith'),
  news: () => invoke<unknown>('news').then(readNewsFeed),
  accountLogin: (username: string, password: string, code?: string | null) =>
    invoke<LauncherStatus>('account_login', { username, password, code: code ? code : null }),
  accountLogout: () => invoke<LauncherStatus>('account_logout'),
  accountDetails: (locale: string) => invoke<unknown>('account_details', { locale }).then(readAccountDetails),
  spots: () => invoke<SpotEntry[]>('spots'),
  spotScreenshot: (saved: string) => invoke<string | null>('spot_screenshot', { saved }),
  sendReport: (number: number, saved: string, message: string, screenshot: boolean) =>
    invoke<number>('send_report', { number, saved, message, screenshot }),
  newsPage: (kind: 'announcements' | 'changelog', page: number) =>
    invoke<unknown>('news_page', { kind, page }).then(readNewsPage),
  open: (what: 'url' | 'game' | 'logs', url?: string) =>
    invoke<null>('open', what === 'url' ? { what, url } : { what }),
};

/** The self-update command, kept apart from the others: the offered version, or null. */
export const launcherUpdate = (install: boolean) => invoke<string | null>('launcher_update', { install });
