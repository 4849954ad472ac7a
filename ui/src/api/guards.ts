// What the service and the package's own files send passes the native side untouched: news,
// account details, the settings schema and presets. Each is read here into the shape the screens
// use, dropping what is mistyped and defaulting what is missing, so that a screen never meets a
// value it cannot draw.
import type { Condition, Presets, Schema, Section, Setting, SettingValue } from '../settings/rules';
import type { AccountDetails, Character, NewsFeed, NewsImage, NewsPost, SettingsFile } from './types';

type Raw = Record<string, unknown>;

const isObject = (v: unknown): v is Raw => v !== null && typeof v === 'object' && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const strings = (v: unknown): string[] => list(v).filter((x): x is string => typeof x === 'string');
const isSettingValue = (v: unknown): v is SettingValue =>
  typeof v === 'boolean' || typeof v === 'string' || num(v) !== undefined;

/** Keeps only the keys whose value is defined, so that an absent field stays absent. */
function defined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as T;
}

function readImage(raw: unknown): NewsImage | null {
  if (!isObject(raw) || typeof raw.url !== 'string') {
    return null;
  }
  return { url: raw.url, width: num(raw.width) ?? 0, height: num(raw.height) ?? 0 };
}

/** A post without an id cannot be chosen or merged: it is left out. */
export function readNewsPost(raw: unknown): NewsPost | null {
  if (!isObject(raw) || !(typeof raw.id === 'string' || num(raw.id) !== undefined)) {
    return null;
  }
  return {
    id: raw.id as string | number,
    title: text(raw.title) ?? '',
    date: text(raw.date) ?? '',
    realm: text(raw.realm) || null,
    url: text(raw.url) ?? '',
    markdown: text(raw.markdown) ?? '',
    images: list(raw.images).map(readImage).filter((i) => i !== null),
  };
}

export const readNewsPosts = (raw: unknown): NewsPost[] => list(raw).map(readNewsPost).filter((p) => p !== null);

export function readNewsFeed(raw: unknown): NewsFeed {
  const doc = isObject(raw) ? raw : {};
  const feed: NewsFeed = {
    announcements: readNewsPosts(doc.announcements),
    changelog: readNewsPosts(doc.changelog),
    updated: text(doc.updated) ?? '',
  };
  if (isObject(doc.pages)) {
    feed.pages = { announcements: num(doc.pages.announcements) ?? 1, changelog: num(doc.pages.changelog) ?? 1 };
  }
  return feed;
}

/** The answer of news_page. */
export const readNewsPage = (raw: unknown): { posts: NewsPost[] } => ({
  posts: readNewsPosts(isObject(raw) ? raw.posts : undefined),
});

/** A character without a name is no character to show. */
function readCharacter(raw: unknown): Character | undefined {
  if (!isObject(raw) || typeof raw.name !== 'string') {
    return undefined;
  }
  return defined({
    name: raw.name,
    level: num(raw.level) ?? 0,
    race: num(raw.race) ?? 0,
    cls: num(raw.cls) ?? 0,
    zone: text(raw.zone),
    guild: text(raw.guild),
    online: raw.online === true,
    lastPlayed: num(raw.lastPlayed),
    raceIcon: text(raw.raceIcon),
    classIcon: text(raw.classIcon),
    armory: text(raw.armory) ?? '',
  });
}

/** The account's details; null stays null (signed out). A balance that is not a number is
 * unknown, and shows as such. */
export function readAccountDetails(raw: unknown): AccountDetails | null {
  if (!isObject(raw)) {
    return null;
  }
  const realms: AccountDetails['realms'] = {};
  if (isObject(raw.realms)) {
    for (const [id, entry] of Object.entries(raw.realms)) {
      if (isObject(entry)) {
        realms[id] = defined({ count: num(entry.count) ?? 0, last: readCharacter(entry.last) });
      }
    }
  }
  return defined({ vornites: num(raw.vornites) ?? null, avatar: text(raw.avatar), realms });
}

function readCondition(raw: unknown): Condition | null {
  if (!isObject(raw) || typeof raw.key !== 'string') {
    return null;
  }
  return defined({ key: raw.key, is: typeof raw.is === 'boolean' ? raw.is : undefined, not: num(raw.not) });
}

/** One setting; a type the editor does not know is kept and edited as text. Without a type or a
 * usable default the setting cannot be shown or reset, and is left out. */
function readSetting(raw: unknown): Setting | null {
  if (!isObject(raw) || typeof raw.type !== 'string' || !isSettingValue(raw.default)) {
    return null;
  }
  return defined({
    section: text(raw.section),
    group: text(raw.group),
    label: text(raw.label),
    type: raw.type,
    help: text(raw.help),
    options: Array.isArray(raw.options)
      ? raw.options.filter(isObject).flatMap((o) => {
          const value = num(o.value);
          return value === undefined ? [] : [{ value, label: text(o.label) ?? String(value) }];
        })
      : undefined,
    default: raw.default,
    min: num(raw.min),
    max: num(raw.max),
    step: num(raw.step),
    decimals: num(raw.decimals),
    unit: text(raw.unit),
    scale: text(raw.scale),
    engineMin: num(raw.engineMin),
    engineMax: num(raw.engineMax),
    enabledWhen: Array.isArray(raw.enabledWhen)
      ? raw.enabledWhen.map(readCondition).filter((c) => c !== null)
      : undefined,
    off: num(raw.off),
  });
}

/** The settings editor's schema: the package may ship its own copy. */
export function readSchema(raw: unknown): Schema {
  const doc = isObject(raw) ? raw : {};
  const settings: Record<string, Setting> = {};
  if (isObject(doc.settings)) {
    for (const [key, s] of Object.entries(doc.settings)) {
      const setting = readSetting(s);
      if (setting) {
        settings[key] = setting;
      }
    }
  }
  const sections: Section[] = list(doc.sections)
    .filter(isObject)
    .filter((s) => typeof s.id === 'string')
    .map((s) => ({
      id: s.id as string,
      title: text(s.title) ?? (s.id as string),
      settings: strings(s.settings).filter((k) => k in settings),
      level: text(s.level) ?? 'advanced',
    }));
  return { essentials: strings(doc.essentials).filter((k) => k in settings), sections, settings };
}

export function readPresets(raw: unknown): Presets {
  const doc = isObject(raw) ? raw : {};
  const presets = list(doc.presets)
    .filter(isObject)
    .filter((p) => typeof p.id === 'string')
    .map((p) => ({
      id: p.id as string,
      values: Object.fromEntries(
        Object.entries(isObject(p.values) ? p.values : {}).filter(
          ([, v]) => typeof v === 'boolean' || num(v) !== undefined,
        ),
      ) as Record<string, SettingValue>,
    }));
  return { default: text(doc.default) ?? '', presets };
}

/** The answer of read_settings: values stay INI texts, anything else among them is dropped. */
export function readSettingsFile(raw: unknown): SettingsFile {
  if (!isObject(raw)) {
    throw new Error('other|read_settings');
  }
  const doc = raw;
  const values = Object.fromEntries(
    Object.entries(isObject(doc.values) ? doc.values : {}).filter(([, v]) => typeof v === 'string'),
  ) as Record<string, string>;
  return { schema: readSchema(doc.schema), presets: readPresets(doc.presets), values, path: text(doc.path) ?? '' };
}
