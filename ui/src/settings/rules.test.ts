import { describe, expect, it } from 'vitest';
import { readPresets, readSchema } from '../api/guards';
import presetsJson from './presets.json';
import {
  changedSettings,
  formatSettingNumber,
  hotkeyText,
  isLogSlider,
  keyName,
  logPosition,
  logValue,
  lookupValue,
  matchPreset,
  normaliseSearch,
  numberFieldEdit,
  numberFieldValue,
  parseSettingValue,
  parseValues,
  presetChanges,
  presetKeys,
  resetAllChanges,
  roundDecimal,
  settingValuesEqual,
  unmetConditions,
  writeSettingValue,
  type Setting,
} from './rules';
import schemaJson from './schema.json';

const schema = readSchema(schemaJson);
const presets = readPresets(presetsJson);
const defaults = () => parseValues(schema, {});

const bool: Setting = { type: 'bool', default: true };
const float2: Setting = { type: 'float', default: 0.5, decimals: 2 };
const int: Setting = { type: 'int', default: 32, min: 0, max: 128 };

describe('parseSettingValue', () => {
  it.each([
    [bool, ' FALSE ', false],
    [bool, 'yes', true],
    [bool, '', false],
    [bool, '0', false],
    [bool, undefined, true],
    [float2, '', 0],
    [float2, 'abc', 0.5],
    [float2, '0x10', 0.5],
    [float2, ' 1.5e1 ', 15],
    [float2, 'Infinity', 0.5],
    [int, '12', 12],
    [{ type: 'hotkey', default: 'Ctrl+F7' }, ' Ctrl+F8 ', 'Ctrl+F8'],
  ] as const)('%o reads %j as %j', (setting, text, value) => {
    expect(parseSettingValue(setting, text)).toBe(value);
  });
});

describe('writeSettingValue', () => {
  it.each([
    [{ type: 'float', default: 0, decimals: 2 }, 0.123456, '0.123'],
    [{ type: 'float', default: 0, decimals: 3 }, 0.123456, '0.1235'],
    [{ type: 'float', default: 0, decimals: 0 }, 1583.33, '1583.3'],
    [{ type: 'float', default: 0 }, 0.5, '0.5'],
    [{ type: 'float', default: 0 }, 2.0, '2'],
    [{ type: 'float', default: 0, decimals: 0 }, 1.45, '1.5'],
    [{ type: 'float', default: 0, decimals: 2 }, 1.0005, '1.001'],
    [{ type: 'viewDistance', default: 0, decimals: 0 }, 1583.33, '1583.3'],
    [{ type: 'int', default: 0 }, 2.5, '3'],
    [{ type: 'choice', default: 0 }, 1.4999, '1'],
    [{ type: 'bool', default: false }, true, '1'],
    [{ type: 'bool', default: false }, false, '0'],
    [{ type: 'text', default: '' }, 'c2-5', 'c2-5'],
  ] as const)('%o writes %j as %j', (setting, value, text) => {
    expect(writeSettingValue(setting as Setting, value)).toBe(text);
  });

  it('rounds decimal halves up where binary scaling would not', () => {
    expect(roundDecimal(1.005, 2)).toBe(1.01);
    expect(roundDecimal(1e-7, 2)).toBe(0);
    expect(roundDecimal(123.456, 0)).toBe(123);
  });
});

describe('settingValuesEqual', () => {
  it.each([
    [float2, 0.7004, 0.7, true],
    [float2, 0.7006, 0.7, false],
    [{ type: 'float', default: 0, decimals: 0 }, 1583.04, 1583, true],
    [{ type: 'float', default: 0, decimals: 0 }, 1583.33, 1583, false],
    [int, 3, '3', true],
    [bool, true, false, false],
  ] as const)('%o: %j = %j is %j', (setting, a, b, equal) => {
    expect(settingValuesEqual(setting, a, b)).toBe(equal);
  });
});

describe('lookupValue', () => {
  it('takes the exact spelling first, then any ASCII letter case', () => {
    expect(lookupValue({ density: '1', Density: '2' }, 'Density')).toBe('2');
    expect(lookupValue({ DENSITY: '3' }, 'Density')).toBe('3');
    expect(lookupValue({ Densıty: '4' }, 'Density')).toBeUndefined();
  });
});

describe('conditions', () => {
  const label = (key: string) => schema.settings[key].enabledWhen;

  it('fail for Relief off on the 16 grouped relief settings', () => {
    const values = defaults();
    const dimmed = Object.keys(schema.settings).filter(
      (k) => unmetConditions(schema.settings[k], values).some((c) => c.key === 'Relief'),
    );
    expect(dimmed).toHaveLength(16);
    expect(unmetConditions(schema.settings.ReliefRoads, { ...values, Relief: true })).toEqual([]);
  });

  it('fail for ShaftLength while ShaftMemory is on, and for bank settings while Banks is 0', () => {
    const values = { ...defaults(), LightShafts: true, ShaftMemory: true };
    expect(unmetConditions(schema.settings.ShaftLength, values)).toEqual([{ key: 'ShaftMemory', is: false }]);
    expect(unmetConditions(schema.settings.BankCover, { ...values, Banks: 0 })).toEqual(label('BankCover'));
    expect(unmetConditions(schema.settings.BankCover, { ...values, Banks: 2 })).toEqual([]);
    expect(unmetConditions({ type: 'float', default: 0, enabledWhen: [{ key: 'X' }] }, values)).toEqual([]);
  });
});

describe('presets', () => {
  it('lists the 11 keys that presets touch', () => {
    expect(presetKeys(presets)).toEqual([
      'Quality',
      'ShaftRange',
      'LampCount',
      'LampShadows',
      'WindowLight',
      'EffectLight',
      'WaterMemory',
      'Puddles',
      'FarClipMax',
      'Relief',
      'ReliefModels',
    ]);
  });

  it('matches ultra at the defaults and nothing after LampCount alone changes', () => {
    expect(matchPreset(schema, presets, defaults())).toBe('ultra');
    expect(matchPreset(schema, presets, { ...defaults(), LampCount: 24 })).toBeNull();
  });

  it('matches each preset after its own changes are written', () => {
    for (const preset of presets.presets) {
      const values = parseValues(schema, presetChanges(schema, presets, preset));
      expect(matchPreset(schema, presets, values)).toBe(preset.id);
    }
  });

  it('writes exactly the preset keys, switches as 0 and 1', () => {
    const performance = presetChanges(schema, presets, presets.presets[0]);
    expect(performance).toEqual({
      Quality: '1',
      ShaftRange: '120',
      LampCount: '12',
      LampShadows: '0',
      WindowLight: '1.5',
      EffectLight: '0',
      WaterMemory: '0',
      Puddles: '0',
      FarClipMax: '0',
      Relief: '0',
      ReliefModels: '0',
    });
    expect(presetChanges(schema, presets, presets.presets[2]).WaterMemory).toBe('1');
  });

  it('ignores a preset key the schema lacks and compares by the setting type', () => {
    const odd = readPresets({
      default: 'a',
      presets: [{ id: 'a', values: { Relief: 0, Missing: 3 } }],
    });
    expect(presetKeys(odd)).toContain('Missing');
    expect(presetChanges(schema, odd, odd.presets[0])).toEqual({ Relief: '0' });
    expect(matchPreset(schema, odd, defaults())).toBe('a');
  });
});

describe('changes and reset', () => {
  it('counts only settings away from their default', () => {
    expect(changedSettings(schema, defaults())).toEqual([]);
    expect(changedSettings(schema, { ...defaults(), Density: 0.5004, Relief: true })).toEqual(['Relief']);
  });

  it('resets every setting, sectionless ones too, but not Enable and PlainGame', () => {
    const own = readSchema({
      sections: [{ id: 'a', title: 'A', settings: ['A'] }],
      settings: {
        A: { type: 'float', default: 1 },
        Loose: { type: 'bool', default: true },
        Enable: { type: 'bool', default: true },
        PlainGame: { type: 'bool', default: false },
      },
    });
    expect(resetAllChanges(own)).toEqual({ A: '1', Loose: '1' });
    expect(Object.keys(resetAllChanges(schema))).toHaveLength(Object.keys(schema.settings).length - 2);
  });
});

describe('formatSettingNumber', () => {
  const s = (extra: Partial<Setting>): Setting => ({ type: 'float', default: 0, ...extra });
  it.each([
    [s({ decimals: 2 }), 0.5, 'en', '0.50'],
    [s({ decimals: 2 }), 0.5, 'fr', '0,50'],
    [s({ decimals: 3, unit: 'yd' }), 0.138, 'en', '0.138 yd'],
    [s({ decimals: 3, unit: 'yd' }), 0.1, 'fr', '0,10 m'],
    [s({ decimals: 0, unit: 'yd' }), 1583, 'ru', '1\u00a0583 м'],
    [s({ decimals: 1, unit: 'yd/s' }), 2, 'en', '2.0 yd/s'],
    [s({ decimals: 1, unit: 'yd/s' }), 2, 'de', '2,0 m/s'],
    [s({ decimals: 0, unit: '°' }), 60, 'en', '60°'],
    [s({ unit: 'x' }), 1.256, 'en', '1.26 x'],
    [{ type: 'int', default: 0 } as Setting, 32, 'en', '32'],
    [{ type: 'viewDistance', default: 0, decimals: 0, unit: 'yd' } as Setting, 1583.33, 'fr', '1\u202f583 m'],
  ] as const)('%o of %d in %s is %j', (setting, n, language, text) => {
    expect(formatSettingNumber(setting, n, language)).toBe(text);
  });
});

describe('sliders and number fields', () => {
  const relief = schema.settings.ReliefDistance;

  it('moves the ReliefDistance slider on a log scale', () => {
    expect(isLogSlider(relief)).toBe(true);
    expect(logValue(relief, 500)).toBeCloseTo(86.6, 1);
    expect(logPosition(relief, logValue(relief, 250))).toBeCloseTo(250, 6);
    expect(logPosition(relief, 0)).toBe(0);
    expect(isLogSlider({ type: 'float', default: 1, min: 0, max: 4, scale: 'log' })).toBe(false);
  });

  it.each([
    ['2,5', 2.5],
    ['12', 10],
    ['-3', 0],
    ['  ', null],
    ['abc', null],
    ['0x10', null],
    ['1,5,2', null],
  ] as const)('Density field text %j writes %j', (text, value) => {
    expect(numberFieldValue(schema.settings.Density, text)).toBe(value);
  });

  it.each([
    ['0.7004', '0.7004', null],
    ['12', '12', null],
    ['0.7004', '0.7', 0.7],
    ['0.7004', '12', 10],
    ['0.7004', '', null],
  ] as const)('a Density field shown as %j on focus and left with %j writes %j', (shown, text, value) => {
    expect(numberFieldEdit(schema.settings.Density, shown, text)).toBe(value);
  });

  it('clamps fields to the slider range when the renderer range is absent', () => {
    expect(numberFieldValue(schema.settings.Shafts, '12')).toBe(4);
  });
});

describe('search and keys', () => {
  it('normalises accents and case', () => {
    expect(normaliseSearch('Lumière ÉTÉ')).toBe('lumiere ete');
  });

  it.each([
    [{ key: 'F10', code: 'F10' }, 'F10'],
    [{ key: 'F24', code: 'F24' }, 'F24'],
    [{ key: 'F25', code: 'F25' }, null],
    [{ key: 'a', code: 'KeyQ' }, 'Q'],
    [{ key: '&', code: 'Digit1' }, '1'],
    [{ key: '1', code: 'Numpad1' }, null],
    [{ key: 'Insert', code: 'Numpad0' }, 'Insert'],
    [{ key: 'PageDown', code: 'PageDown' }, 'PageDown'],
    [{ key: 'Control', code: 'ControlLeft' }, null],
    [{ key: 'Enter', code: 'Enter' }, null],
  ] as const)('%o is named %j', (e, name) => {
    expect(keyName(e)).toBe(name);
  });

  it('writes modifiers in the order Ctrl, Shift, Alt', () => {
    expect(hotkeyText({ key: 'F10', code: 'F10', ctrlKey: true, shiftKey: true, altKey: false })).toBe(
      'Ctrl+Shift+F10',
    );
    expect(hotkeyText({ key: 'x', code: 'KeyX', ctrlKey: true, shiftKey: true, altKey: true })).toBe(
      'Ctrl+Shift+Alt+X',
    );
    expect(hotkeyText({ key: 'Shift', code: 'ShiftLeft', ctrlKey: false, shiftKey: true, altKey: false })).toBeNull();
  });
});
