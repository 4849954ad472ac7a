// Dates from outside (news posts, spots, account answers) are checked before formatting: an
// invalid date throws in Intl.DateTimeFormat, and engines disagree on non-ISO texts.

const isoDate = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;

/** A date from an ISO 8601 text, or null for anything else. */
export function parseIsoDate(text: unknown): Date | null {
  if (typeof text !== 'string' || !isoDate.test(text)) {
    return null;
  }
  const date = new Date(text.replace(' ', 'T'));
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A spot's saved time "YYYY-MM-DD HH:MM:SS", read as a local time, or null. */
export function parseLocalStamp(text: unknown): Date | null {
  if (typeof text !== 'string') {
    return null;
  }
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text);
  if (!m) {
    return null;
  }
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  const date = new Date(y, mo - 1, d, h, mi, s);
  // Rolled-over fields (month 13, day 32) are not dates.
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d && h < 24 && mi < 60 && s < 60
    ? date
    : null;
}

/** A post's date in the language, or the text as it came when it is not a date. */
export function postDate(text: string, language: string, options: Intl.DateTimeFormatOptions): string {
  const date = parseIsoDate(text);
  return date ? formatDate(date, language, options) : text;
}

/** Unix seconds as a date, or null when not a finite number. */
export function fromUnixSeconds(seconds: unknown): Date | null {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) {
    return null;
  }
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function formatDate(date: Date, language: string, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(language, options).format(date);
}

/** The time from now to `then` in words ("2 hours ago", "yesterday"); counts round to the nearest
 * whole number, halves towards the later time. */
export function relativeTime(then: Date, now: Date, language: string): string {
  const d = (then.getTime() - now.getTime()) / 1000;
  const abs = Math.abs(d);
  const format = new Intl.RelativeTimeFormat(language, { numeric: 'auto' });
  const whole = (n: number) => Math.round(n) + 0; // + 0 turns -0 into 0
  if (abs < 3_600) {
    return format.format(whole(d / 60), 'minute');
  }
  if (abs < 86_400) {
    return format.format(whole(d / 3_600), 'hour');
  }
  if (abs < 30 * 86_400) {
    return format.format(whole(d / 86_400), 'day');
  }
  return format.format(whole(d / (30 * 86_400)), 'month');
}
