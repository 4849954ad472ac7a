// Message formatting on the tables' own small grammar: "{name}" placeholders and
// "{count, plural, =0 {...} one {...} other {...}}" blocks with "#" for the number. A missing
// argument leaves its placeholder as it stands, and apostrophes are ordinary characters.

export type MessageArgs = Record<string, unknown>;

const numberFormats = new Map<string, Intl.NumberFormat>();
const pluralRules = new Map<string, Intl.PluralRules>();

function numberFormat(language: string, maxFraction = 3): Intl.NumberFormat {
  const key = `${language}/${maxFraction}`;
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(language, { maximumFractionDigits: maxFraction });
    numberFormats.set(key, format);
  }
  return format;
}

function pluralCategory(n: number, language: string): string {
  let rules = pluralRules.get(language);
  if (!rules) {
    rules = new Intl.PluralRules(language);
    pluralRules.set(language, rules);
  }
  return rules.select(n);
}

/** Index of the "}" that closes the "{" at `open`, or -1. */
function matchingBrace(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '{') {
      depth++;
    } else if (text[i] === '}') {
      depth--;
      if (depth === 0) {
        return i;
      }
    }
  }
  return -1;
}

/** The selector -> body pairs of a plural block's options, in order. */
function pluralOptions(text: string): Map<string, string> {
  const options = new Map<string, string>();
  let i = 0;
  while (i < text.length) {
    while (i < text.length && /\s/.test(text[i])) i++;
    const start = i;
    while (i < text.length && text[i] !== '{' && !/\s/.test(text[i])) i++;
    const selector = text.slice(start, i);
    while (i < text.length && /\s/.test(text[i])) i++;
    if (text[i] !== '{' || selector === '') {
      break;
    }
    const close = matchingBrace(text, i);
    if (close < 0) {
      break;
    }
    if (!options.has(selector)) {
      options.set(selector, text.slice(i + 1, close));
    }
    i = close + 1;
  }
  return options;
}

function plural(field: string, args: MessageArgs, language: string): string | undefined {
  const first = field.indexOf(',');
  if (first < 0) return undefined;
  const second = field.indexOf(',', first + 1);
  if (second < 0) return undefined;
  if (field.slice(first + 1, second).trim() !== 'plural') return undefined;
  const name = field.slice(0, first).trim();
  const raw = Number(args[name] ?? 0);
  const n = Number.isFinite(raw) ? raw : 0;
  const options = pluralOptions(field.slice(second + 1));
  let body: string | undefined;
  for (const [selector, text] of options) {
    if (/^=\d+$/.test(selector) && Number(selector.slice(1)) === n) {
      body = text;
      break;
    }
  }
  body ??= options.get(pluralCategory(n, language)) ?? options.get('other') ?? '';
  const withNumber = body.replaceAll('#', numberFormat(language).format(n));
  return formatMessage(withNumber, args, language);
}

export function formatMessage(text: string, args: MessageArgs | undefined, language: string): string {
  if (!args) {
    return text;
  }
  let out = '';
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf('{', i);
    if (open < 0) {
      out += text.slice(i);
      break;
    }
    out += text.slice(i, open);
    const close = matchingBrace(text, open);
    if (close < 0) {
      out += text.slice(open);
      break;
    }
    const field = text.slice(open + 1, close);
    const pluralText = plural(field, args, language);
    if (pluralText !== undefined) {
      out += pluralText;
    } else if (Object.hasOwn(args, field)) {
      out += String(args[field]);
    } else {
      out += text.slice(open, close + 1);
    }
    i = close + 1;
  }
  return out;
}

const byteUnits: Record<string, [string, string]> = {
  fr: ['Ko', 'Mo'],
  ru: ['КБ', 'МБ'],
  pl: ['kB', 'MB'],
};

/** A byte count in decimal units: kB below 1,000,000 (never less than 1 kB), MB from there. */
export function formatBytes(n: number, language: string): string {
  const [kb, mb] = byteUnits[language] ?? ['kB', 'MB'];
  if (n >= 1_000_000) {
    return `${numberFormat(language, 1).format(n / 1_000_000)} ${mb}`;
  }
  return `${numberFormat(language, 0).format(Math.max(1, n / 1_000))} ${kb}`;
}

const SHORT_BALANCE_CHARS = 10;
const balanceForms: Intl.NumberFormatOptions[] = [
  {},
  { notation: 'compact', maximumFractionDigits: 1 },
  { notation: 'scientific', maximumFractionDigits: 1 },
];

/** The account's Vornite balance in the language's number format; "…" while it is not known.
 * `short` keeps it to ten characters for a small place: past that the compact form (1.2B), and
 * past that too the scientific one (1E308). */
export function formatBalance(vornites: number | null | undefined, language: string, short = false): string {
  if (typeof vornites !== 'number') {
    return '…';
  }
  let text = '';
  for (const form of short ? balanceForms : balanceForms.slice(0, 1)) {
    text = new Intl.NumberFormat(language, form).format(vornites);
    if (text.length <= SHORT_BALANCE_CHARS) {
      break;
    }
  }
  return text;
}
