import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { outputs } from '../../scripts/gen-settings.mjs';
import presetsDoc from './presets.json';
import schemaDoc from './schema.json';
import schemaText from './schema.json?raw';
import type { Condition, Section, Setting } from './rules';

// What the schema document promises beyond what the editor reads.
interface SchemaSetting extends Setting {
  section: string;
  label: string;
  help: string;
  globalOnly?: boolean;
  level: string;
}

const schema = schemaDoc as unknown as {
  schemaVersion: number;
  emberlith: string;
  essentials: string[];
  sections: Section[];
  settings: Record<string, SchemaSetting>;
};
const presets = presetsDoc as unknown as {
  default: string;
  presets: { id: string; label: string; help: string; values: Record<string, number | boolean> }[];
};
const settings = Object.entries(schema.settings);
const keysWhere = (test: (s: SchemaSetting) => boolean) => settings.filter(([, s]) => test(s)).map(([k]) => k);
const isNumberType = (type: string) => ['float', 'int', 'viewDistance'].includes(type);

const groupedRelief = [
  'ReliefRoads', 'ReliefRock', 'ReliefDirt', 'ReliefSand', 'ReliefSnow', 'ReliefGrass', 'ReliefWalls', 'ReliefRoofs',
  'ReliefWood', 'ReliefMetal', 'ReliefBark', 'ReliefLeaves', 'ReliefCreatures', 'ReliefCharacters', 'ReliefArmour',
  'ReliefProps',
];

describe('built-in schema', () => {
  it("is the generator's output", () => {
    for (const [path, text] of outputs()) expect(readFileSync(path, 'utf8'), path).toBe(text);
  });

  it('writes float defaults with a fraction part and whole-number defaults without one', () => {
    // The default as written in the file: the first "default" after the setting's own entry.
    const defaultOf = (key: string) => {
      const entry = schemaText.indexOf(`"${key}": {`);
      return entry < 0 ? undefined : /"default": ([^,\n]+)/.exec(schemaText.slice(entry))?.[1];
    };
    expect(defaultOf('FarClipMax')).toBe('1583.0');
    expect(defaultOf('ShaftRange')).toBe('235.0');
    expect(defaultOf('Puddles')).toBe('1.0');
    expect(defaultOf('WindowLight')).toBe('2.63');
    expect(defaultOf('LampCount')).toBe('32');
    expect(defaultOf('Quality')).toBe('3');
    for (const key of keysWhere((s) => s.type === 'float' || s.type === 'viewDistance')) {
      expect(defaultOf(key), key).toMatch(/^-?\d+\.\d+$/);
    }
  });

  it('has its version, 161 settings in 18 sections, each in exactly one section', () => {
    expect(schema.schemaVersion).toBe(1);
    expect(schema.emberlith).toBe('0.7.0');
    expect(settings).toHaveLength(161);
    expect(schema.sections.map((s) => [s.id, s.title, s.level, s.settings.length])).toEqual([
      ['quality', 'Quality', 'advanced', 2],
      ['density', 'Density', 'advanced', 10],
      ['light', 'Light', 'advanced', 11],
      ['colour', 'Colour', 'advanced', 17],
      ['shafts', 'Sun and moon shafts', 'advanced', 11],
      ['drift', 'Drift and mist', 'advanced', 15],
      ['weather', 'Weather', 'advanced', 5],
      ['openLand', 'Open land', 'advanced', 6],
      ['night', 'Dusk and night', 'advanced', 20],
      ['lantern', 'Belt lantern', 'advanced', 4],
      ['relief', 'Ground relief', 'advanced', 22],
      ['water', 'Water', 'advanced', 9],
      ['wet', 'Wet and shiny surfaces', 'advanced', 4],
      ['world', 'World', 'advanced', 3],
      ['debug', 'Debug', 'expert', 8],
      ['engine', 'Engine', 'expert', 4],
      ['hotkeys', 'Keys', 'expert', 7],
      ['zones', 'Zones', 'expert', 3],
    ]);
    const listed = schema.sections.flatMap((s) => s.settings.map((k) => [k, s.id]));
    expect(listed.map(([k]) => k).sort()).toEqual(Object.keys(schema.settings).sort());
    for (const [key, section] of listed) expect(schema.settings[key].section, key).toBe(section);
  });

  it('lists the essentials in order and marks them', () => {
    expect(schema.essentials).toEqual([
      'Quality', 'Density', 'Shafts', 'LampLight', 'LampFog', 'NightDarkness', 'Lantern', 'Relief', 'WaterReflect',
      'WetSurfaces', 'FarClipMax', 'Saturation',
    ]);
    const expert = new Set(schema.sections.filter((s) => s.level === 'expert').flatMap((s) => s.settings));
    for (const [key, s] of settings) {
      const level = schema.essentials.includes(key) ? 'essential' : expert.has(key) ? 'expert' : 'advanced';
      expect(s.level, key).toBe(level);
      expect(s.label, key).toBeTruthy();
      expect(s.help, key).toBeTruthy();
    }
  });

  it('has the stated number of settings of each type', () => {
    const counts: Record<string, number> = {};
    for (const [, s] of settings) counts[s.type] = (counts[s.type] ?? 0) + 1;
    expect(counts).toEqual({
      float: 119, bool: 22, hotkey: 7, choice: 5, int: 2, text: 2, zoneList: 2, viewDistance: 1, zoneFactors: 1,
    });
    expect(keysWhere((s) => s.type === 'bool').sort()).toEqual(
      [
        'StockFog', 'DataMode', 'ColorSpace', 'LightShafts', 'TerrainShadows', 'GlowCompensation', 'ShaftMemory',
        'SkyboxMoons', 'ObjectLamps', 'Relief', 'ReliefModels', 'WaterMemory', 'TerrainMaterials', 'Underwater',
        'LiquidDepth', 'SunMarker', 'ClientShadowMaps', 'PerfLog', 'Enable', 'PlainGame', 'EngineHooks', 'Overlay',
      ].sort(),
    );
    expect(keysWhere((s) => s.type === 'bool' && s.default === true).sort()).toEqual(
      [
        'StockFog', 'DataMode', 'ColorSpace', 'LightShafts', 'TerrainShadows', 'GlowCompensation', 'ShaftMemory',
        'ObjectLamps', 'WaterMemory', 'TerrainMaterials', 'Underwater', 'LiquidDepth', 'Enable', 'EngineHooks', 'Overlay',
      ].sort(),
    );
  });

  it('gives every value a type-fitting default inside its range', () => {
    for (const [key, s] of settings) {
      if (s.type === 'bool') expect(typeof s.default, key).toBe('boolean');
      else if (s.type === 'choice') expect(s.options?.map((o) => o.value), key).toContain(s.default);
      else if (isNumberType(s.type)) {
        expect(typeof s.default, key).toBe('number');
        expect(s.min, key).toBeLessThan(s.max as number);
        expect(s.default, key).toBeGreaterThanOrEqual(s.min as number);
        expect(s.default, key).toBeLessThanOrEqual(s.max as number);
        if (s.type === 'int') expect(Number.isInteger(s.default), key).toBe(true);
        else expect(Number.isInteger(s.decimals), key).toBe(true);
      } else expect(typeof s.default, key).toBe('string');
      if (s.type !== 'text' && typeof s.default === 'string') expect(s.default, key).not.toMatch(/\s/);
    }
  });

  it('keeps the stated ranges, decimals, units and scales', () => {
    const row = (key: string) => {
      const s = schema.settings[key];
      return [s.type, s.default, s.min, s.max, s.decimals, s.unit, s.scale];
    };
    const cases: [string, unknown[]][] = [
      ['Density', ['float', 0.5, 0, 4, 2, undefined, undefined]],
      ['Shafts', ['float', 0.8, 0, 4, 2, undefined, undefined]],
      ['LampLight', ['float', 3, 0, 4, 2, undefined, undefined]],
      ['LampFog', ['float', 0.6, 0, 4, 2, undefined, undefined]],
      ['NightDarkness', ['float', 0.8, 0, 0.9, 2, undefined, undefined]],
      ['WaterReflect', ['float', 0.7, 0, 2, 2, undefined, undefined]],
      ['WetSurfaces', ['float', 1, 0, 2, 2, undefined, undefined]],
      ['FarClipMax', ['viewDistance', 1583, 184, 1583.33, 0, 'yd', undefined]],
      ['Saturation', ['float', 0.95, 0, 2, 2, undefined, undefined]],
      ['ShaftRange', ['float', 235, 30, 600, 0, 'yd', undefined]],
      ['LampCount', ['int', 32, 0, 128, undefined, undefined, undefined]],
      ['LampShadows', ['float', 0.96, 0, 1, 2, undefined, undefined]],
      ['WindowLight', ['float', 2.63, 0, 4, 2, undefined, undefined]],
      ['EffectLight', ['float', 0.5, 0, 4, 2, undefined, undefined]],
      ['Puddles', ['float', 1, 0, 2, 2, undefined, undefined]],
      ['DrawLog', ['int', 0, 0, 2, undefined, undefined, undefined]],
      ['SkyBrightness', ['float', 1, 0.25, 8, 2, undefined, 'log']],
      ['SkyHazeZenith', ['float', 1, 0.02, 1, 2, undefined, 'log']],
      ['ShaftGlare', ['float', 0.03, 0.02, 4, 2, undefined, 'log']],
      ['ReliefDistance', ['float', 161, 5, 1500, 0, 'yd', 'log']],
      ['FogCeiling', ['float', 200, 0, 300, 0, 'yd', undefined]],
      ['MaxDistance', ['float', 5000, 200, 5000, 0, 'yd', undefined]],
      ['ShaftLength', ['float', 300, 10, 300, 0, 'yd', undefined]],
      ['DriftSize', ['float', 60, 10, 300, 0, 'yd', undefined]],
      ['BankHeight', ['float', 60, 5, 300, 0, 'yd', undefined]],
      ['WindSpeed', ['float', 2, 0, 10, 1, 'yd/s', undefined]],
      ['StormWind', ['float', 7, 0, 20, 1, 'yd/s', undefined]],
      ['WindDirection', ['float', 60, 0, 360, 0, '°', undefined]],
      ['MistHeight', ['float', 12, 2, 60, 0, 'yd', undefined]],
      ['CloudSize', ['float', 400, 100, 2000, 0, 'yd', undefined]],
      ['ReliefDepth', ['float', 0.138, 0, 0.75, 3, 'yd', undefined]],
    ];
    for (const [key, expected] of cases) expect(row(key), key).toEqual(expected);
    expect(schema.settings.FarClipMax.off).toBe(0);
    expect(keysWhere((s) => s.scale === 'log').sort()).toEqual(
      ['ReliefDistance', 'ShaftGlare', 'SkyBrightness', 'SkyHazeZenith'],
    );
    expect(keysWhere((s) => s.unit !== undefined)).toHaveLength(14);

    // Floats not named above keep 2 decimals and a slider within 0–4, with the stated exceptions.
    const named = new Set(cases.map(([k]) => k));
    for (const [key, s] of settings) {
      if (s.type !== 'float' || named.has(key)) continue;
      expect(s.decimals, key).toBe(2);
      const [lo, hi] = ['Temperature', 'Tint', 'SkyTemperature', 'SkyTint'].includes(key)
        ? [-1, 1]
        : ['MoonShafts', 'MorningMist', 'LightGlow'].includes(key)
          ? [0, 8]
          : [0, 4];
      expect(s.min, key).toBeGreaterThanOrEqual(lo);
      expect(s.max, key).toBeLessThanOrEqual(hi);
      if (lo < 0 || hi > 4) expect([s.min, s.max], key).toEqual([lo, hi]);
    }
  });

  it('widens the renderer range of the nine fog and light settings only', () => {
    const wide = ['Density', 'Haze', 'GroundFog', 'FarFog', 'SunScatter', 'Ambient', 'Exposure', 'ClassicExposure', 'ShaftHaze'];
    expect(keysWhere((s) => s.engineMin !== undefined || s.engineMax !== undefined).sort()).toEqual([...wide].sort());
    const defaults = [0.5, 1.19, 1, 1.04, 1.75, 1, 0.52, 1, 1.23];
    wide.forEach((key, i) => {
      const s = schema.settings[key];
      expect([s.min, s.max, s.engineMin, s.engineMax, s.default], key).toEqual([0, 4, 0, 10, defaults[i]]);
    });
  });

  it('steps, groups and conditions the relief settings', () => {
    expect(keysWhere((s) => s.step !== undefined)).toEqual(groupedRelief);
    const groups: Record<string, string> = {};
    for (const key of groupedRelief) {
      const s = schema.settings[key];
      expect([s.step, s.min, s.max, s.section], key).toEqual([0.05, 0, 3, 'relief']);
      expect(s.enabledWhen, key).toEqual([{ key: 'Relief', is: true }]);
      groups[key] = s.group as string;
    }
    expect(schema.sections.find((s) => s.id === 'relief')?.settings.slice(6)).toEqual(groupedRelief);
    expect(Object.values(groups).filter((g, i, all) => all.indexOf(g) === i)).toEqual([
      'Ground', 'Buildings', 'Nature', 'Creatures and characters', 'Other',
    ]);
    expect(keysWhere((s) => s.group !== undefined)).toEqual(groupedRelief);
  });

  it('holds the conditions in their exact shapes', () => {
    const conditioned = Object.fromEntries(settings.filter(([, s]) => s.enabledWhen).map(([k, s]) => [k, s.enabledWhen]));
    const shafts = [{ key: 'LightShafts', is: true }];
    const expected: Record<string, Condition[]> = {
      ...Object.fromEntries(
        ['Shafts', 'ShaftFocus', 'LowSunShafts', 'ShaftGlare', 'MoonShafts', 'MoonShaftFocus', 'ShaftHaze', 'ShaftRange', 'ShaftMemory'].map(
          (k) => [k, shafts],
        ),
      ),
      ShaftLength: [...shafts, { key: 'ShaftMemory', is: false }],
      ShaftDepth: [...shafts, { key: 'ShaftMemory', is: false }],
      ...Object.fromEntries(['BankCover', 'BankHeight', 'BankPool', 'BankShadow'].map((k) => [k, [{ key: 'Banks', not: 0 }]])),
      ...Object.fromEntries(groupedRelief.map((k) => [k, [{ key: 'Relief', is: true }]])),
    };
    expect(conditioned).toEqual(expected);
    for (const conditions of Object.values(conditioned)) {
      for (const c of conditions as Condition[]) expect(schema.settings[c.key], c.key).toBeDefined();
    }
  });

  it('marks the 34 settings that the renderer keeps for the whole game', () => {
    const bySection = schema.sections.filter((s) => ['debug', 'engine', 'hotkeys', 'zones'].includes(s.id)).flatMap((s) => s.settings);
    expect(keysWhere((s) => s.globalOnly === true).sort()).toEqual(
      [
        'Quality', 'ShaftMemory', 'SkyboxMoons', 'ObjectLamps', 'Lantern', 'Relief', 'ReliefModels', 'WaterMemory',
        'TerrainMaterials', 'Underwater', 'LiquidDepth', 'FarClipMax', ...bySection,
      ].sort(),
    );
    expect(keysWhere((s) => s.globalOnly !== undefined)).toHaveLength(34);
  });

  it('names the options of the choices, the engine switches and the keys', () => {
    const options = (key: string) => [schema.settings[key].default, schema.settings[key].options?.map((o) => [o.value, o.label])];
    expect(options('Quality')).toEqual([3, [[1, 'Low: quarter resolution, 16 steps'], [2, 'Medium: half resolution, 24 steps'], [3, 'High: half resolution, 32 steps']]]);
    expect(options('Banks')).toEqual([1, [[0, 'Off: even layers'], [1, 'Everywhere, all day'], [2, 'Valleys and water at dawn and dusk']]]);
    expect(options('Lantern')).toEqual([0, [[0, 'Off'], [1, 'In the dark'], [2, 'Always']]]);
    expect(options('LogLevel')).toEqual([1, [[0, 'Errors'], [1, 'Info'], [2, 'Debug']]]);
    expect(options('DebugView')).toEqual([
      0,
      [
        [0, 'Off'], [1, 'Fog radiance'], [2, 'Transmittance'], [3, 'Linear depth'], [4, 'Surface shadows'], [5, 'Lamp halos'],
        [6, 'Lamp light on surfaces'], [7, 'Client shadow maps (receiver matrices)'], [8, 'Client shadow maps (caster matrices)'],
      ],
    ]);
    expect(['Enable', 'PlainGame', 'EngineHooks', 'Overlay'].map((k) => schema.settings[k].label)).toEqual([
      'Emberlith', 'Plain game', 'Engine hooks', 'Settings window',
    ]);
    expect(Object.fromEntries(keysWhere((s) => s.type === 'hotkey').map((k) => [k, schema.settings[k].default]))).toEqual({
      OverlayKey: 'Ctrl+F7', ToggleKey: 'Ctrl+F12', LanternKey: 'Ctrl+F6', ReliefKey: 'Ctrl+F4', SpotKey: 'Ctrl+F5',
      RegionKey: 'Ctrl+F3', DrawLogKey: 'Ctrl+Shift+F10',
    });
    expect(['DrawLogVertexConstants', 'DrawLogPixelConstants'].map((k) => [schema.settings[k].type, schema.settings[k].default])).toEqual([
      ['text', ''], ['text', ''],
    ]);
  });

  it('has the zone defaults', () => {
    const pairs = (schema.settings.ZoneDensity.default as string).split(',').map((p) => p.split(':'));
    expect(pairs).toHaveLength(76);
    expect(new Set(pairs.map(([id]) => id)).size).toBe(76);
    expect(pairs.filter(([, f]) => f === '0.2')).toHaveLength(63);
    expect(Object.fromEntries(pairs.filter(([, f]) => f !== '0.2'))).toEqual({
      '1': '0.09', '38': '0.33', '11': '0.1', '45': '0.11', '267': '0.21', '1537': '0.16', '2257': '0.19',
      '1519': '0.15', '331': '0.21', '406': '0.24', '1337': '0.37', '3': '0.12', '10': '0.1',
    });
    for (const [key, count] of [['DryZones', 15], ['GreenZones', 43]] as const) {
      const ids = (schema.settings[key].default as string).split(',');
      expect(ids, key).toHaveLength(count);
      expect(new Set(ids).size, key).toBe(count);
      for (const id of ids) expect(id, key).toMatch(/^[1-9]\d*$/);
    }
  });
});

describe('built-in presets', () => {
  it('lists performance, balanced and ultra, ultra being the default', () => {
    expect(presets.default).toBe('ultra');
    expect(presets.presets.map((p) => [p.id, p.label])).toEqual([
      ['performance', 'Performance'], ['balanced', 'Balanced'], ['ultra', 'Ultra'],
    ]);
    expect(presets.presets.map((p) => p.values)).toEqual([
      {
        Quality: 1, ShaftRange: 120, LampCount: 12, LampShadows: 0, WindowLight: 1.5, EffectLight: 0, WaterMemory: false,
        Puddles: 0, FarClipMax: 0, Relief: false, ReliefModels: false,
      },
      { Quality: 2, ShaftRange: 170, LampCount: 24, LampShadows: 0.6, FarClipMax: 1100, Relief: false, ReliefModels: false },
      {},
    ]);
  });

  it('sets only schema settings, each to a value its setting accepts', () => {
    for (const preset of presets.presets) {
      expect(preset.help, preset.id).toBeTruthy();
      for (const [key, value] of Object.entries(preset.values)) {
        const s = schema.settings[key];
        expect(s, key).toBeDefined();
        if (s.type === 'bool') expect(typeof value, key).toBe('boolean');
        else if (s.type === 'choice') expect(s.options?.map((o) => o.value), key).toContain(value);
        else if (s.type === 'viewDistance' && value === s.off) continue;
        else {
          expect(typeof value, key).toBe('number');
          expect(value, key).toBeGreaterThanOrEqual(s.min as number);
          expect(value, key).toBeLessThanOrEqual(s.max as number);
        }
      }
    }
  });
});
