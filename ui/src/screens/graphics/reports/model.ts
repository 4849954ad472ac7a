// The reports tab's rules: how a spot reads, and when a report may be sent.
import { formatDate, fromUnixSeconds, parseLocalStamp } from '../../../components/dates';
import { lookupValue } from '../../../settings/rules';

export const MAX_MESSAGE = 2000;
export const MIN_MESSAGE = 5;

/** A spot as the spots command returns it, read defensively: the file is the renderer's. */
export interface Spot {
  number: number;
  saved: string;
  map: number;
  gameTime: string;
  weather: string;
  indoors: boolean;
  screenshot: string | null;
  sent: { id: number; sentAt: number } | null;
}

export function readSpot(raw: Record<string, unknown>): Spot {
  const sent = raw.sent as { id?: unknown; sentAt?: unknown } | null | undefined;
  return {
    number: Number(raw.number),
    saved: typeof raw.saved === 'string' ? raw.saved : '',
    map: Number(raw.map),
    gameTime: typeof raw.gameTime === 'string' ? raw.gameTime : '',
    weather: typeof raw.weather === 'string' ? raw.weather : '',
    indoors: raw.indoors === true,
    screenshot: typeof raw.screenshot === 'string' && raw.screenshot !== '' ? raw.screenshot : null,
    sent: sent && typeof sent === 'object' ? { id: Number(sent.id), sentAt: Number(sent.sentAt) } : null,
  };
}

type T = (key: string, args?: Record<string, unknown>) => string;

/** "Rain 65 %": the kind's words, and the amount as a percentage except for clear weather. */
export function weatherWords(weather: string, t: T): string {
  const [kind = '', amount] = weather.split(' ').filter(Boolean);
  const words = t(`weather.${kind}`);
  const n = amount === undefined ? Number.NaN : Number(amount);
  if (kind === 'clear' || !Number.isFinite(n)) {
    return words;
  }
  return `${words} ${Math.round(n * 100)} %`;
}

const namedMaps = new Set([0, 1, 530, 571]);

export function mapName(map: number, t: T): string {
  return namedMaps.has(map) ? t(`map.${map}`) : t('map.other', { id: map });
}

/** The spot's saved time in the language, or the text unchanged when it is not a date. */
export function savedText(saved: string, language: string): string {
  const date = parseLocalStamp(saved);
  return date ? formatDate(date, language, { dateStyle: 'medium', timeStyle: 'short' }) : saved;
}

export function sentDate(sentAt: number, language: string): string {
  const date = fromUnixSeconds(sentAt);
  return date ? formatDate(date, language, { dateStyle: 'medium' }) : '';
}

export const counterText = (message: string) => `${message.trim().length} / ${MAX_MESSAGE}`;

export const canSend = (message: string) => message.trim().length >= MIN_MESSAGE;

/** The spot key as the renderer's settings name it. */
export function spotKey(values: Record<string, string> | undefined): string {
  const value = values ? lookupValue(values, 'SpotKey') : undefined;
  return value ? value : 'Ctrl+F5';
}
