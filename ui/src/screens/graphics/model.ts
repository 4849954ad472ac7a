import { useMemo } from 'react';
import type { SettingsFile } from '../../api/types';
import { parseValues, type ParsedValues, type Presets, type Schema } from '../../settings/rules';

export interface SettingsModel {
  schema: Schema;
  presets: Presets;
  values: ParsedValues;
}

/** The loaded settings as the editor reads them, or null while they are not loaded. */
export function useSettingsModel(settings: SettingsFile | null): SettingsModel | null {
  const schema = settings?.schema ?? null;
  const presets = settings?.presets ?? null;
  const values = useMemo(
    () => (schema && settings ? parseValues(schema, settings.values) : null),
    [schema, settings?.values],
  );
  return schema && presets && values ? { schema, presets, values } : null;
}

/** The package can be installed when a release is offered, the game folder is good, and neither
 * a run nor the game is under way. */
export function canInstall(s: { busy: boolean; gameOk: boolean; running: boolean; available: boolean }): boolean {
  return s.available && s.gameOk && !s.busy && !s.running;
}
