import { useMemo } from 'react';
import type { SettingsFile } from '../../api/types';
import { parseValues, readPresets, readSchema, type ParsedValues, type Presets, type Schema } from '../../settings/rules';

export interface SettingsModel {
  schema: Schema;
  presets: Presets;
  values: ParsedValues;
}

/** The loaded settings as the editor reads them, or null while they are not loaded. */
export function useSettingsModel(settings: SettingsFile | null): SettingsModel | null {
  const schema = useMemo(() => (settings ? readSchema(settings.schema) : null), [settings?.schema]);
  const presets = useMemo(() => (settings ? readPresets(settings.presets) : null), [settings?.presets]);
  const values = useMemo(
    () => (schema && settings ? parseValues(schema, settings.values) : null),
    [schema, settings?.values],
  );
  return schema && presets && values ? { schema, presets, values } : null;
}
