// The records the native commands answer with, as the page reads them.
import type { Presets, Schema } from '../settings/rules';

export interface Prefs {
  gameDir: string | null;
  realm: string;
  channel: string;
  language: string | null;
  afterPlay: string;
  emberlith: boolean;
  pendingPreset: string | null;
  downloadLimit: number;
  autoUpdate: boolean;
  accountName: string | null;
  installId: string;
  signedInAs: string | null;
  autoLogin: boolean;
  security: number | null;
  startWith: string | null;
  sendCrashes: boolean;
  cacheClearedFor: string | null;
}

export type GameProblem = 'missing' | 'noWow' | 'notWotlk' | 'noLocale';

export interface GameCheck {
  path: string;
  ok: boolean;
  locale: string | null;
  problem: GameProblem | null;
}

export interface RealmDef {
  id: string;
  name: string;
  tagline: Record<string, string>;
  patches: string[];
  image: string;
  accent: string;
  hidden: boolean;
  minSecurity: number;
  managePatches: boolean;
  badge: string | null;
  backgrounds: string[];
  cacheStamp: string;
}

export interface ManagedFile {
  path: string;
  url: string;
  sha256: string;
  size: number;
  version: string;
  realms: string[];
  requiresEmberlith: boolean;
}

export interface Notice {
  id: string;
  level: string;
  text: Record<string, string>;
  url: string | null;
}

export interface LauncherFeed {
  realmlist: string;
  realms: RealmDef[];
  patchesUrl: string;
  emberlith: Record<string, string>;
  news: unknown[];
  files: ManagedFile[];
  notice: Notice | null;
}

export interface EmberlithFeed {
  version: string;
  date: string | null;
  url: string;
  size: number;
  sha256: string;
  notes: string | null;
  source: string | null;
  credits: string | null;
}

export interface EmberlithStatus {
  installed: string | null;
  available: EmberlithFeed | null;
  enabled: boolean;
  held: boolean;
}

export interface PendingItem {
  kind: string;
  name: string;
  size: number;
  from: string | null;
  to: string | null;
}

export interface PatchState {
  name: string;
  realms: string[];
  state: 'active' | 'aside' | 'outdated' | 'missing';
  version: string | null;
  size: number;
}

export interface LauncherStatus {
  prefs: Prefs;
  game: GameCheck | null;
  online: boolean;
  feed: LauncherFeed;
  emberlith: EmberlithStatus;
  pending: PendingItem[];
  patches: PatchState[];
  running: boolean;
  launcherVersion: string;
  platform: string;
}

export interface ProgressEvent {
  step: string;
  name: string;
  done: number;
  total: number;
  speed: number;
  index: number;
  count: number;
}

export interface SettingsFile {
  schema: Schema;
  presets: Presets;
  values: Record<string, string>;
  path: string;
}

export interface NewsImage {
  url: string;
  width: number;
  height: number;
}

export interface NewsPost {
  id: string | number;
  title: string;
  date: string;
  realm: string | null;
  url: string;
  markdown: string;
  images: NewsImage[];
}

export interface NewsFeed {
  announcements: NewsPost[];
  changelog: NewsPost[];
  pages?: { announcements: number; changelog: number };
  updated: string;
}

export interface Character {
  name: string;
  level: number;
  race: number;
  cls: number;
  zone?: string;
  guild?: string;
  online: boolean;
  lastPlayed?: number;
  raceIcon?: string;
  classIcon?: string;
  armory: string;
}

export interface AccountDetails {
  /** null when the service sent no number. */
  vornites: number | null;
  avatar?: string;
  realms: Record<string, { count: number; last?: Character }>;
}

/** One entry of the spots answer; the reports tab reads its fields. */
export type SpotEntry = Record<string, unknown>;
