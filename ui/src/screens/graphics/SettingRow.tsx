import { RotateCcw, TriangleAlert } from 'lucide-react';
import { memo, useState, type ComponentType } from 'react';
import { Switch } from '../../components/Switch';
import { Tip } from '../../components/Tip';
import { useI18n } from '../../i18n/I18nProvider';
import { optionText, settingHelp, settingLabel } from '../../i18n/settingWords';
import {
  formatSettingNumber,
  isChanged,
  restartKeys,
  unmetConditions,
  writeSettingValue,
  type Condition,
  type ParsedValues,
  type Schema,
  type Setting,
  type SettingValue,
} from '../../settings/rules';
import {
  ChoiceControl,
  HotkeyControl,
  NumberControl,
  TextControl,
  ViewDistanceControl,
  type ControlProps,
} from './controls';

const controls: Record<string, ComponentType<ControlProps>> = {
  bool: ({ value, label, write }) => <Switch checked={Boolean(value)} label={label} onCheckedChange={write} />,
  choice: ChoiceControl,
  float: NumberControl,
  int: NumberControl,
  viewDistance: ViewDistanceControl,
  hotkey: HotkeyControl,
};

function conditionKey(c: Condition): string {
  if (c.is === false) return 'graphics.needsNot';
  if (typeof c.not === 'number') return 'graphics.needsChoice';
  return 'graphics.needs';
}

/** The default as the reset button names it. */
function defaultText(schema: Schema, k: string, s: Setting, language: string, words: Parameters<typeof optionText>[0], viewOff: string) {
  const d = s.default;
  switch (s.type) {
    case 'bool':
      return d ? '✓' : '✗';
    case 'choice':
      return optionText(words, schema, k, Number(d));
    case 'float':
    case 'int':
      return formatSettingNumber(s, Number(d), language);
    case 'viewDistance':
      return Number(d) > 0 ? formatSettingNumber(s, Number(d), language) : viewOff;
    default:
      return String(d).slice(0, 24);
  }
}

export interface SettingRowProps {
  schema: Schema;
  k: string;
  values: ParsedValues;
  write: (changes: Record<string, string>) => void;
  compact?: boolean;
}

export const SettingRow = memo(function SettingRow({ schema, k, values, write, compact }: SettingRowProps) {
  const { t, language, settingWords } = useI18n();
  const [helpOpen, setHelpOpen] = useState(false);
  const setting = schema.settings[k];
  const value = values[k] ?? setting.default;
  const label = settingLabel(settingWords, schema, k);
  const help = settingHelp(settingWords, schema, k);
  const changed = isChanged(setting, value);
  const unmet = unmetConditions(setting, values);
  const Control = controls[setting.type] ?? TextControl;
  const writeValue = (v: SettingValue) => write({ [k]: writeSettingValue(setting, v) });
  const resetLabel = t('graphics.reset', {
    value: defaultText(schema, k, setting, language, settingWords, t('graphics.viewOff')),
  });

  return (
    <div
      data-setting={k}
      className={`group grid grid-cols-[minmax(0,1fr)_minmax(190px,44%)_28px] items-start gap-x-4 gap-y-1 rounded-lg px-3 ${compact ? 'py-2' : 'py-2.5'} hover:bg-white/[0.025]`}
    >
      <div className={`min-w-0 ${unmet.length > 0 ? 'opacity-50' : ''}`}>
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-sm text-slate-100">{label}</span>
          {changed && (
            <Tip text={t('graphics.modified')}>
              <span role="img" aria-label={t('graphics.modified')} className="h-1.5 w-1.5 rounded-full bg-gold" />
            </Tip>
          )}
          {restartKeys.has(k) && (
            <span className="rounded-full bg-amber-500/15 px-2 py-px text-[10px] text-amber-300">{t('graphics.restart')}</span>
          )}
        </div>
        {help && (
          <p
            onClick={() => setHelpOpen((o) => !o)}
            // Whole while the row's control has the keyboard focus, as a click shows it to the mouse.
            className={`mt-0.5 cursor-pointer text-xs leading-snug text-slate-400 ${helpOpen ? '' : 'line-clamp-2 group-focus-within:line-clamp-none'}`}
          >
            {help}
          </p>
        )}
      </div>
      <div className={`min-w-0 self-center ${unmet.length > 0 ? 'opacity-60' : ''}`}>
        <Control schema={schema} k={k} setting={setting} value={value} label={label} write={writeValue} />
      </div>
      <div className="self-center">
        {changed && (
          <Tip text={resetLabel}>
            <button
              type="button"
              aria-label={resetLabel}
              onClick={() => write({ [k]: writeSettingValue(setting, setting.default) })}
              className="flex h-7 w-7 items-center justify-center rounded-md text-slate-400 outline-none hover:bg-white/10 hover:text-gold-light focus-visible:ring-2 focus-visible:ring-gold/70"
            >
              <RotateCcw size={14} aria-hidden />
            </button>
          </Tip>
        )}
      </div>
      {unmet.length > 0 && (
        <p className="col-span-3 flex items-center gap-1.5 text-[11px] text-amber-300/90">
          <TriangleAlert size={12} className="shrink-0" aria-hidden />
          {unmet.map((c) => t(conditionKey(c), { setting: settingLabel(settingWords, schema, c.key) })).join(' · ')}
        </p>
      )}
    </div>
  );
});
