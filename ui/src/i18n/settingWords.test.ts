import { describe, expect, it } from 'vitest';
import schema from '../settings/schema.json';
import type { SettingWords } from './load';
import en from './settings-words/en';
import fr from './settings-words/fr';
import { groupTitle, optionText, sectionTitle, settingHelp, settingLabel } from './settingWords';

const schemaKeys = Object.keys(schema.settings);
type SchemaSetting = (typeof schema.settings)[keyof typeof schema.settings];
const settingOf = (key: string) => (schema.settings as Record<string, SchemaSetting>)[key];

// Settings whose English schema texts read like the renderer's own; these get English words.
const englishKeys = [
  'Quality', 'Temporal', 'Density', 'Haze', 'GroundFog', 'FarFog', 'FarFogStretch', 'DataMode', 'MaxDistance',
  'Ambient', 'Exposure', 'ColorSpace', 'TerrainShadows', 'SurfaceShadows', 'LightSaturation', 'HazeSaturation',
  'Temperature', 'LightBalance', 'Shafts', 'ShaftFocus', 'LowSunShafts', 'MoonShaftFocus', 'ShaftHaze', 'ShaftRange',
  'ShaftMemory', 'ShaftLength', 'Drift', 'DriftDetail', 'BankPool', 'WindSpeed', 'WeatherFog', 'WeatherShafts',
  'WeatherTint', 'WeatherSky', 'Twilight', 'SkyboxMoons', 'LightGlow', 'LampFog', 'LampCount', 'LampFlicker',
  'LampIndoors', 'LampDayLight', 'EffectLight', 'ObjectLamps', 'CorpseLight', 'CarriedShadows', 'Lantern',
  'LanternSwing', 'Relief', 'ReliefModels', 'ReliefDepth', 'ReliefLight', 'ReliefShadows', 'ReliefDistance',
  'WaterReflect', 'WaterGlitter', 'WaterClarity', 'WaterSmooth', 'WaterBump', 'WaterFoam', 'WaterWaves',
  'WaterMemory', 'SurfaceSheen', 'TerrainMaterials', 'LiquidDepth', 'FarClipMax', 'DebugView', 'PerfLog', 'Enable',
  'EngineHooks', 'Overlay', 'OverlayKey', 'ToggleKey', 'SpotKey', 'RegionKey', 'ZoneDensity', 'DryZones',
  'GreenZones', 'PlainGame',
];

describe('settings words', () => {
  it("French has words for exactly the schema's settings, each with a label and a help text", () => {
    expect(Object.keys(fr.settings ?? {}).sort()).toEqual([...schemaKeys].sort());
    for (const [key, entry] of Object.entries(fr.settings ?? {})) {
      expect(entry.label, key).toBeTruthy();
      expect(entry.help, key).toBeTruthy();
    }
  });

  it('English has words for exactly the 79 listed settings', () => {
    expect(englishKeys).toHaveLength(79);
    expect(Object.keys(en.settings ?? {}).sort()).toEqual([...englishKeys].sort());
  });

  it.each([
    ['en', en],
    ['fr', fr],
  ] as [string, SettingWords][])('%s titles every section and group of the schema', (_lang, words) => {
    expect(Object.keys(words.sections ?? {})).toEqual(schema.sections.map((s) => s.id));
    const groups = [...new Set(Object.values(schema.settings).flatMap((s) => ('group' in s ? [s.group] : [])))];
    expect(Object.keys(words.groups ?? {}).sort()).toEqual(groups.sort());
  });

  it.each([
    ['en', en],
    ['fr', fr],
  ] as [string, SettingWords][])('%s words name only options that their setting has', (_lang, words) => {
    for (const [key, entry] of Object.entries(words.settings ?? {})) {
      const setting = settingOf(key);
      const values = 'options' in setting ? setting.options.map((o) => String(o.value)) : [];
      for (const value of Object.keys(entry.options ?? {})) expect(values, `${key} ${value}`).toContain(value);
    }
  });

  it('French names every option of every choice', () => {
    for (const key of schemaKeys) {
      const setting = settingOf(key);
      if (!('options' in setting)) continue;
      expect(Object.keys(fr.settings?.[key]?.options ?? {}), key).toEqual(setting.options.map((o) => String(o.value)));
    }
  });

  it('keeps the words the screens quote', () => {
    expect(en.sections).toMatchObject({
      density: 'Fog', colour: 'Colours', shafts: 'Light shafts', drift: 'Fog patches and mist', relief: 'Relief',
      debug: 'Diagnostics',
    });
    expect(fr.sections).toMatchObject({
      quality: 'Qualité', density: 'Brouillard', light: 'Lumière', colour: 'Couleurs', shafts: 'Rayons de lumière',
      drift: 'Nappes et brumes', weather: 'Météo', openLand: 'Grands espaces', night: 'Crépuscule et nuit',
      lantern: 'Lanterne de ceinture', relief: 'Relief', water: 'Eau', wet: 'Surfaces mouillées et brillantes',
      world: 'Monde', debug: 'Diagnostic', engine: 'Moteur', hotkeys: 'Touches', zones: 'Zones',
    });
    expect(fr.groups).toEqual({
      Ground: 'Sol', Buildings: 'Bâtiments', Nature: 'Nature', 'Creatures and characters': 'Créatures et personnages',
      Other: 'Autres',
    });
    expect(en.settings?.Quality).toEqual({
      label: 'Fog quality',
      help: expect.any(String),
      options: {
        '1': 'Low: quarter resolution, 16 steps',
        '2': 'Medium: half resolution, 24 steps',
        '3': 'High: half resolution, 32 steps',
      },
    });
    expect(en.settings?.Enable?.help).toBe(
      'Off: the game looks as it does without Emberlith, which stays installed. Takes effect at the next start of the game.',
    );
    expect(fr.settings?.Enable?.label).toBe('Emberlith');
    expect(en.settings?.PlainGame).toEqual({
      label: 'Original game',
      help: 'On: the game shows without Emberlith, as the compare key shows it, at once and at every start. Off: Emberlith shows.',
    });
    expect(en.settings?.EngineHooks).toEqual({
      label: "Access to the game's engine",
      help: 'What gives the lamps, water, relief, shadows and longer view distance. Off: the fog only. Takes effect at the next start of the game.',
    });
    expect(en.settings?.Overlay?.label).toBe('In-game settings window');
    expect(en.settings?.FarClipMax?.help).toBe(
      "The game caps the view on the continents at 791 yd; Emberlith allows up to 1583 yd. Further looks better and asks much more of the PC. Turning it on when it was off at the game's start needs a restart of the game.",
    );
  });
});

describe('lookup order', () => {
  it("takes the language's words first, then the schema, then the id", () => {
    expect(sectionTitle(fr, schema, 'density')).toBe('Brouillard');
    expect(sectionTitle(en, schema, 'density')).toBe('Fog');
    expect(sectionTitle({}, schema, 'density')).toBe('Density');
    expect(sectionTitle({}, schema, 'nowhere')).toBe('nowhere');

    expect(settingLabel(en, schema, 'Haze')).toBe('Haze in the air');
    expect(settingHelp(en, schema, 'Haze')).toBe(en.settings?.Haze?.help);
    expect(settingLabel(en, schema, 'AerialPerspective')).toBe('Aerial perspective');
    expect(settingHelp(en, schema, 'AerialPerspective')).toBe(schema.settings.AerialPerspective.help);
    expect(settingLabel(en, schema, 'Enable')).toBe('Emberlith');
    expect(settingLabel(en, schema, 'Unknown')).toBe('Unknown');
    expect(settingHelp(en, schema, 'Unknown')).toBe('');

    expect(groupTitle(fr, 'Ground')).toBe('Sol');
    expect(groupTitle({}, 'Ground')).toBe('Ground');
  });

  it("finds option texts in the words, then in the schema's options, then shows the value", () => {
    expect(optionText(en, schema, 'Lantern', 1)).toBe('Only in the dark');
    expect(optionText(en, schema, 'Lantern', 2)).toBe('Always');
    expect(optionText(fr, schema, 'Lantern', 2)).toBe('Toujours');
    expect(optionText(en, schema, 'Banks', 2)).toBe('Valleys and water at dawn and dusk');
    expect(optionText(en, schema, 'Quality', 4)).toBe('4');
    expect(optionText(fr, schema, 'Quality', 4)).toBe('4');
  });

  it('copes with a package schema that lacks parts or holds odd values', () => {
    const odd = {
      sections: [{ id: 'density' }],
      settings: { Haze: { label: 5, help: null, options: [null, { value: 1 }, { value: 2, label: 'two' }] } },
    };
    expect(sectionTitle({}, odd, 'density')).toBe('density');
    expect(settingLabel({}, odd, 'Haze')).toBe('Haze');
    expect(settingHelp({}, odd, 'Haze')).toBe('');
    expect(optionText({}, odd, 'Haze', 1)).toBe('1');
    expect(optionText({}, odd, 'Haze', 2)).toBe('two');
    expect(settingLabel({}, undefined, 'Haze')).toBe('Haze');
    expect(settingLabel({}, schema, 'toString')).toBe('toString');
    expect(sectionTitle({}, {}, 'constructor')).toBe('constructor');
  });
});
