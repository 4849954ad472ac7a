import { Slider } from 'radix-ui';
import { useEffect, useRef, useState } from 'react';
import { KeyCaps } from '../../components/KeyCaps';
import { Select } from '../../components/Select';
import { Switch } from '../../components/Switch';
import { useI18n } from '../../i18n/I18nProvider';
import { optionText } from '../../i18n/settingWords';
import { useScreenVisit } from '../../state/visit';
import {
  formatSettingNumber,
  hotkeyText,
  isLogSlider,
  logPosition,
  logValue,
  numberFieldEdit,
  roundForSetting,
  sliderRange,
  sliderStep,
  type Schema,
  type Setting,
  type SettingValue,
} from '../../settings/rules';

export interface ControlProps {
  schema: Schema;
  k: string;
  setting: Setting;
  value: SettingValue;
  label: string;
  write: (value: SettingValue) => void;
}

/** A slider and a number field; the slider shows the value within its own range, the field
 * takes anything the renderer accepts. */
export function NumberControl({ setting, value, label, write }: ControlProps) {
  const { language } = useI18n();
  const n = Number(value);
  const { lo, hi } = sliderRange(setting);
  const shown = Math.min(hi, Math.max(lo, n));
  const log = isLogSlider(setting);
  const text = formatSettingNumber(setting, n, language);
  return (
    <div className="flex items-center gap-3">
      <Slider.Root
        className="relative flex h-5 w-full min-w-24 touch-none items-center select-none"
        min={log ? 0 : lo}
        max={log ? 1000 : hi}
        step={log ? 1 : sliderStep(setting)}
        value={[log ? logPosition(setting, shown) : shown]}
        onValueChange={([v]) => write(roundForSetting(setting, log ? logValue(setting, v) : v))}
      >
        <Slider.Track className="relative h-1 grow rounded-full bg-white/15">
          <Slider.Range className="absolute h-full rounded-full bg-gold" />
        </Slider.Track>
        {/* A logarithmic slider's position means nothing to a listener: it announces the value. */}
        <Slider.Thumb aria-label={label} aria-valuetext={text} className="block h-3.5 w-3.5 rounded-full border-2 border-gold bg-night outline-none focus-visible:ring-2 focus-visible:ring-gold/70" />
      </Slider.Root>
      <NumberField setting={setting} value={n} label={label} write={write} text={text} />
    </div>
  );
}

function NumberField({
  setting,
  value,
  label,
  text,
  write,
}: {
  setting: Setting;
  value: number;
  label: string;
  text: string;
  write: (value: number) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const escaped = useRef(false);
  const shownOnFocus = useRef('');
  const selectOnMouseUp = useRef(false);
  return (
    <input
      aria-label={label}
      inputMode="decimal"
      className="w-[74px] shrink-0 rounded-md border border-white/10 bg-night/60 px-2 py-1 text-right text-xs text-slate-100 tabular-nums outline-none focus:border-gold/60"
      value={draft ?? text}
      onChange={(e) => setDraft(e.target.value)}
      onFocus={(e) => {
        escaped.current = false;
        selectOnMouseUp.current = true;
        const field = e.currentTarget;
        const plain = String(value);
        shownOnFocus.current = plain;
        field.value = plain;
        field.select();
        setDraft(plain);
        // WebKit drops a selection made now when the mouse button comes up: select again then,
        // and in the next frame, unless typing has begun.
        requestAnimationFrame(() => field.value === plain && field.select());
      }}
      onMouseUp={(e) => {
        if (selectOnMouseUp.current) {
          selectOnMouseUp.current = false;
          e.preventDefault();
          e.currentTarget.select();
        }
      }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          escaped.current = true;
          e.currentTarget.blur();
        } else if (e.key === 'Enter') {
          e.currentTarget.blur();
        }
      }}
      onBlur={() => {
        const typed = draft;
        setDraft(null);
        if (!escaped.current && typed !== null) {
          const n = numberFieldEdit(setting, shownOnFocus.current, typed);
          if (n !== null) {
            write(n);
          }
        }
      }}
    />
  );
}

export function ViewDistanceControl(props: ControlProps) {
  const { t } = useI18n();
  const { setting, value, label, write } = props;
  const on = Number(value) > 0;
  return (
    <div className="flex items-center gap-3">
      <Switch checked={on} label={label} onCheckedChange={(c) => write(c ? (setting.max ?? 1) : 0)} />
      <div className="min-w-0 flex-1">
        {on ? (
          <NumberControl {...props} setting={{ ...setting, type: 'float' }} />
        ) : (
          <span className="text-xs text-slate-400">{t('graphics.viewOff')}</span>
        )}
      </div>
    </div>
  );
}

export function ChoiceControl({ schema, k, setting, value, label, write }: ControlProps) {
  const { settingWords } = useI18n();
  const options = (setting.options ?? []).map((o) => ({ value: String(o.value), label: optionText(settingWords, schema, k, o.value) }));
  // A value the schema does not list still shows, as its number.
  return (
    <Select small className="w-full" value={String(value)} placeholder={String(value)} options={options} label={label} onChange={(v) => write(Number(v))} />
  );
}

/** A key combination, captured from the next key press that has a name. */
export function HotkeyControl({ value, label, write }: ControlProps) {
  const { t } = useI18n();
  const [capturing, setCapturing] = useState(false);
  // Leaving the screen ends the capture, like leaving the button: the other screens get their keys.
  const { shown } = useScreenVisit();
  if (capturing && !shown) {
    setCapturing(false);
  }
  useEffect(() => {
    if (!capturing) {
      return;
    }
    // On the window in the capture phase, so the page's own key handling never sees the press.
    // The global guards may already have called preventDefault (Ctrl+F5): such presses still count.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        setCapturing(false);
        return;
      }
      const text = hotkeyText(e);
      if (text !== null) {
        setCapturing(false);
        write(text);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing, write]);
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={capturing}
      onClick={() => setCapturing(true)}
      onBlur={() => setCapturing(false)}
      className={`flex h-8 min-w-32 items-center rounded-md border px-2 text-xs outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
        capturing ? 'border-gold bg-gold/10 text-gold-light' : 'border-white/10 bg-night/60 hover:border-gold/40'
      }`}
    >
      {capturing ? t('graphics.pressKey') : <KeyCaps combination={String(value)} />}
    </button>
  );
}

/** Free text, zone lists and zone factors: written without white space when the field is left. */
export function TextControl({ value, label, write }: ControlProps) {
  const { t } = useI18n();
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <div className="flex flex-col gap-1">
      <input
        aria-label={label}
        spellCheck={false}
        className="w-full rounded-md border border-white/10 bg-night/60 px-2 py-1 font-mono text-xs text-slate-100 outline-none focus:border-gold/60"
        value={draft ?? String(value)}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
        onBlur={() => {
          if (draft !== null) {
            const text = draft.replace(/\s+/g, '');
            setDraft(null);
            if (text !== String(value)) {
              write(text);
            }
          }
        }}
      />
      <span className="text-[11px] text-slate-400">{t('graphics.zoneHint')}</span>
    </div>
  );
}
