// Words of the renderer settings in one language, and the order in which the editor looks for
// them: the language's words, then the schema's own English texts, then the bare id.

import type { SettingWords } from './load';

// Only the parts of a schema that carry words. The schema may be the package's own copy, so
// every part is optional and read with care.
export interface SchemaWordsSource {
  sections?: readonly { id?: unknown; title?: unknown }[];
  settings?: Record<string, { label?: unknown; help?: unknown; options?: unknown } | undefined>;
}

const own = <T>(map: Record<string, T> | undefined, key: string): T | undefined =>
  map !== undefined && map !== null && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

function schemaSetting(schema: SchemaWordsSource | undefined, key: string) {
  const settings = schema?.settings;
  return settings !== null && typeof settings === 'object' ? own(settings, key) : undefined;
}

export function settingLabel(words: SettingWords, schema: SchemaWordsSource | undefined, key: string): string {
  return own(words.settings, key)?.label ?? text(schemaSetting(schema, key)?.label) ?? key;
}

export function settingHelp(words: SettingWords, schema: SchemaWordsSource | undefined, key: string): string {
  return own(words.settings, key)?.help ?? text(schemaSetting(schema, key)?.help) ?? '';
}

export function optionText(
  words: SettingWords,
  schema: SchemaWordsSource | undefined,
  key: string,
  value: number,
): string {
  const valueText = String(value);
  const fromWords = own(own(words.settings, key)?.options, valueText);
  if (fromWords !== undefined) return fromWords;
  const options = schemaSetting(schema, key)?.options;
  if (Array.isArray(options)) {
    for (const option of options as unknown[]) {
      if (option !== null && typeof option === 'object' && (option as { value?: unknown }).value === value) {
        const label = text((option as { label?: unknown }).label);
        if (label !== undefined) return label;
      }
    }
  }
  return valueText;
}

export function sectionTitle(words: SettingWords, schema: SchemaWordsSource | undefined, id: string): string {
  const fromWords = own(words.sections, id);
  if (fromWords !== undefined) return fromWords;
  const sections = schema?.sections;
  const section = Array.isArray(sections) ? sections.find((s) => s?.id === id) : undefined;
  return text(section?.title) ?? id;
}

export function groupTitle(words: SettingWords, name: string): string {
  return own(words.groups, name) ?? name;
}
