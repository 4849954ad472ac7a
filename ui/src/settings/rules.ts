// The editor's rules on the renderer's INI values, guided by the schema and the presets. Values
// stay INI texts in the launcher state; the editor parses them into one typed value per setting
// and turns every edit back into INI text.

export type SettingValue = number | boolean | string;
export type ParsedValues = Record<string, SettingValue>;

export interface Condition {
  key: string;
  is?: boolean;
  not?: number;
}

export interface Setting {
  section?: string;
  group?: string;
  label?: string;
  type: string;
  help?: string;
  options?: { value: number; label: string }[];
  default: SettingValue;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  unit?: string;
  scale?: string;
  engineMin?: number;
  engineMax?: number;
  enabledWhen?: Condition[];
  off?: number;
}

export interface Section {
  id: string;
  title: string;
  settings: string[];
  level: string;
}

export interface Schema {
  essentials: string[];
  sections: Section[];
  settings: Record<string, Setting>;
}

export interface Preset {
  id: string;
  values: Record<string, SettingValue>;
}

export interface Presets {
  default: string;
  presets: Preset[];
}

/** Keys whose change shows only at the next start of the game. */
export const restartKeys = new Set(['Enable', 'EngineHooks', 'Overlay']);
/** Keys that the reset of all settings leaves alone. */
const keptByReset = new Set(['Enable', 'PlainGame']);

/** The INI text of a key: the file's own spelling first, then any spelling that differs only in
 * ASCII letter case. */
export function lookupValue(values: Record<string, string>, key: string): string | undefined {
  if (Object.prototype.hasOwnProperty.call(values, key)) {
    return values[key];
  }
  const lower = asciiLower(key);
  const found = Object.keys(values).find((k) => asciiLower(k) === lower);
  return found === undefined ? undefined : values[found];
}

const asciiLower = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

const decimalPattern = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const numberTypes = new Set(['float', 'int', 'choice', 'viewDistance']);
const decimalsOf = (s: Setting) => s.decimals ?? 2;

/** A decimal text as a number, or null; `Number` alone would read "0x10" as 16. */
export function parseDecimal(text: string): number | null {
  if (!decimalPattern.test(text)) {
    return null;
  }
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** Rounds to `digits` fraction digits with halves up, shifting in decimal notation: scaling by a
 * power of ten in binary turns 1.005 into 100.4999… */
export function roundDecimal(x: number, digits: number): number {
  const [mantissa, exponent = '0'] = String(x).split('e');
  const shifted = Math.round(Number(`${mantissa}e${Number(exponent) + digits}`));
  const [m2, e2 = '0'] = String(shifted).split('e');
  return Number(`${m2}e${Number(e2) - digits}`);
}

export function parseSettingValue(setting: Setting, text: string | undefined): SettingValue {
  if (text === undefined) {
    return setting.default;
  }
  const trimmed = text.trim();
  if (setting.type === 'bool') {
    return !(trimmed === '' || trimmed === '0' || trimmed.toLowerCase() === 'false');
  }
  if (numberTypes.has(setting.type)) {
    if (trimmed === '') {
      return 0;
    }
    return parseDecimal(trimmed) ?? setting.default;
  }
  return trimmed;
}

export function writeSettingValue(setting: Setting, value: SettingValue): string {
  switch (setting.type) {
    case 'bool':
      return Boolean(value) ? '1' : '0';
    case 'int':
    case 'choice':
      return String(roundDecimal(Number(value), 0));
    case 'float':
    case 'viewDistance':
      return String(roundDecimal(Number(value), Math.max(0, Math.min(4, decimalsOf(setting) + 1))));
    default:
      return String(value);
  }
}

export function settingValuesEqual(setting: Setting, a: SettingValue, b: SettingValue): boolean {
  if (setting.type === 'float' || setting.type === 'viewDistance') {
    return Math.abs(Number(a) - Number(b)) < 10 ** -(decimalsOf(setting) + 1) / 2 + 0.000000001;
  }
  return a === b || String(a) === String(b);
}

/** A value read as on or off, or as a number, whatever its type. */
const asOn = (v: SettingValue | undefined) =>
  typeof v === 'string' ? parseSettingValue({ type: 'bool', default: false }, v) === true : Boolean(v);
const asNumber = (v: SettingValue | undefined) => (typeof v === 'boolean' ? Number(v) : Number(v ?? 0));

export function unmetConditions(setting: Setting, values: ParsedValues): Condition[] {
  return (setting.enabledWhen ?? []).filter((c) => {
    if (typeof c.is === 'boolean') {
      return asOn(values[c.key]) !== c.is;
    }
    if (typeof c.not === 'number') {
      return asNumber(values[c.key]) === c.not;
    }
    return false;
  });
}

/** Every setting's parsed value. */
export function parseValues(schema: Schema, values: Record<string, string>): ParsedValues {
  const parsed: ParsedValues = {};
  for (const [key, s] of Object.entries(schema.settings)) {
    parsed[key] = parseSettingValue(s, lookupValue(values, key));
  }
  return parsed;
}

export function presetKeys(presets: Presets): string[] {
  const keys = new Set<string>();
  for (const p of presets.presets) {
    for (const key of Object.keys(p.values)) {
      keys.add(key);
    }
  }
  return [...keys];
}

/** A preset's value of a key as the setting's type reads it: a preset may give 0 for a switch. */
function presetValue(setting: Setting, preset: Preset, key: string): SettingValue {
  const own = Object.prototype.hasOwnProperty.call(preset.values, key) ? preset.values[key] : setting.default;
  return parseSettingValue(setting, writeSettingValue(setting, own));
}

const schemaPresetKeys = (schema: Schema, presets: Presets) => presetKeys(presets).filter((k) => k in schema.settings);

export function matchPreset(schema: Schema, presets: Presets, values: ParsedValues): string | null {
  const keys = schemaPresetKeys(schema, presets);
  const match = presets.presets.find((p) =>
    keys.every((k) => {
      const s = schema.settings[k];
      return settingValuesEqual(s, values[k] ?? s.default, presetValue(s, p, k));
    }),
  );
  return match?.id ?? null;
}

export function presetChanges(schema: Schema, presets: Presets, preset: Preset): Record<string, string> {
  const changes: Record<string, string> = {};
  for (const k of schemaPresetKeys(schema, presets)) {
    const s = schema.settings[k];
    changes[k] = writeSettingValue(s, presetValue(s, preset, k));
  }
  return changes;
}

export function isChanged(setting: Setting, value: SettingValue): boolean {
  return !settingValuesEqual(setting, value, parseSettingValue(setting, writeSettingValue(setting, setting.default)));
}

export function changedSettings(schema: Schema, values: ParsedValues): string[] {
  return Object.entries(schema.settings)
    .filter(([k, s]) => isChanged(s, values[k] ?? s.default))
    .map(([k]) => k);
}

/** Every setting at its default, settings outside any section included; the package's own
 * switches stay as they are. */
export function resetAllChanges(schema: Schema): Record<string, string> {
  const changes: Record<string, string> = {};
  for (const [k, s] of Object.entries(schema.settings)) {
    if (!keptByReset.has(k)) {
      changes[k] = writeSettingValue(s, s.default);
    }
  }
  return changes;
}

const numberFormats = new Map<string, Intl.NumberFormat>();

export function formatSettingNumber(setting: Setting, n: number, language: string): string {
  const max = Math.max(0, Math.min(20, decimalsOf(setting)));
  const min = setting.type === 'float' ? Math.min(max, 2) : 0;
  const id = `${language}/${min}/${max}`;
  let format = numberFormats.get(id);
  if (!format) {
    format = new Intl.NumberFormat(language, { minimumFractionDigits: min, maximumFractionDigits: max });
    numberFormats.set(id, format);
  }
  return format.format(n) + unitText(setting.unit, language);
}

function unitText(unit: string | undefined, language: string): string {
  const yards = language === 'en' ? ' yd' : language === 'ru' ? ' м' : ' m';
  switch (unit) {
    case undefined:
    case '':
      return '';
    case 'yd':
      return yards;
    case 'yd/s':
      return `${yards}/s`;
    case '°':
      return '°';
    default:
      return ` ${unit}`;
  }
}

/** The slider's range: the schema's, else 0 to 1. */
export function sliderRange(setting: Setting): { lo: number; hi: number } {
  return { lo: setting.min ?? 0, hi: setting.max ?? 1 };
}

/** A logarithmic slider needs a positive low end; otherwise the slider is linear. */
export function isLogSlider(setting: Setting): boolean {
  const { lo, hi } = sliderRange(setting);
  return setting.scale === 'log' && lo > 0 && hi > lo;
}

export const LOG_POSITIONS = 1000;

export function logPosition(setting: Setting, value: number): number {
  const { lo, hi } = sliderRange(setting);
  return (Math.log(Math.max(value, lo) / lo) / Math.log(hi / lo)) * LOG_POSITIONS;
}

export function logValue(setting: Setting, position: number): number {
  const { lo, hi } = sliderRange(setting);
  return lo * (hi / lo) ** (position / LOG_POSITIONS);
}

export function sliderStep(setting: Setting): number {
  return setting.step ?? (setting.type === 'int' ? 1 : 10 ** -decimalsOf(setting));
}

/** A slider's value as written: whole for int, else to the setting's decimals. */
export function roundForSetting(setting: Setting, value: number): number {
  return setting.type === 'int' ? roundDecimal(value, 0) : roundDecimal(value, decimalsOf(setting));
}

/** What a number field's text writes when the field is left: null for nothing (blank, not a
 * number); a number is clamped to what the renderer accepts. */
/** What leaving a number field writes: nothing when its text is still what the field showed when
 * it took focus, so that moving through the fields never rounds (0.7004 to 0.7) or clamps a value;
 * otherwise the typed number, as `numberFieldValue` reads it. */
export function numberFieldEdit(setting: Setting, shownOnFocus: string, text: string): number | null {
  return text === shownOnFocus ? null : numberFieldValue(setting, text);
}

export function numberFieldValue(setting: Setting, text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') {
    return null;
  }
  const n = parseDecimal(trimmed.replace(',', '.'));
  if (n === null) {
    return null;
  }
  const { lo, hi } = sliderRange(setting);
  return Math.min(setting.engineMax ?? hi, Math.max(setting.engineMin ?? lo, n));
}

/** Text for searching: decomposed, without combining marks, in lower case. */
export function normaliseSearch(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

const namedKeys = new Set(['Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown', 'Pause', 'ScrollLock']);

/** The name of a captured key, or null for a key without one. Letters and digits come from the
 * key's position so the layout does not matter; function and named keys from what the key
 * means, so the keypad's Insert with NumLock off is Insert. */
export function keyName(e: { key: string; code: string }): string | null {
  if (/^F([1-9]|1\d|2[0-4])$/.test(e.key) || namedKeys.has(e.key)) {
    return e.key;
  }
  const letter = /^Key([A-Z])$/.exec(e.code);
  if (letter) {
    return letter[1];
  }
  const digit = /^Digit([0-9])$/.exec(e.code);
  return digit ? digit[1] : null;
}

/** The combination a key press writes, or null when the key has no name. */
export function hotkeyText(e: { key: string; code: string; ctrlKey: boolean; shiftKey: boolean; altKey: boolean }) {
  const name = keyName(e);
  if (name === null) {
    return null;
  }
  return [e.ctrlKey && 'Ctrl', e.shiftKey && 'Shift', e.altKey && 'Alt', name].filter(Boolean).join('+');
}
