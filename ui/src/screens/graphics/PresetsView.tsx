import { RotateCcw } from 'lucide-react';
import { useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { builtInPresets, PresetCard } from '../../components/PresetCard';
import { useI18n } from '../../i18n/I18nProvider';
import { matchPreset, presetChanges, resetAllChanges } from '../../settings/rules';
import type { SettingsModel } from './model';
import { SettingRow } from './SettingRow';

/** The three looks to choose before the package is set up; the native side applies the chosen
 * one when it installs the package. */
export function WaitingView({ pending, onChoose }: { pending: string | null; onChoose: (id: string) => void }) {
  const { t } = useI18n();
  const active = pending ?? 'ultra';
  return (
    <div className="flex flex-col gap-4">
      <p className="text-sm text-slate-300">{t('graphics.notInstalledYet')}</p>
      <div className="grid grid-cols-3 gap-3">
        {builtInPresets.map((id) => (
          <PresetCard key={id} id={id} active={id === active} isDefault={id === 'ultra'} onChoose={() => onChoose(id)} />
        ))}
      </div>
    </div>
  );
}

export function PresetsView({ model, write }: { model: SettingsModel; write: (changes: Record<string, string>) => void }) {
  const { t } = useI18n();
  const [confirming, setConfirming] = useState(false);
  const { schema, presets, values } = model;
  const match = matchPreset(schema, presets, values);
  return (
    <div className="flex flex-col gap-5">
      {match === null && (
        <span className="w-fit rounded-full border border-gold/40 bg-gold/10 px-3 py-0.5 text-xs text-gold-light">
          {t('graphics.custom')}
        </span>
      )}
      <div className="grid grid-cols-3 gap-3">
        {presets.presets.map((p) => (
          <PresetCard
            key={p.id}
            id={p.id}
            active={p.id === match}
            isDefault={p.id === presets.default}
            onChoose={() => write(presetChanges(schema, presets, p))}
          />
        ))}
      </div>
      <section className="flex flex-col gap-1">
        <h2 className="font-heading text-lg text-gold-light">{t('graphics.essentials')}</h2>
        <p className="mb-2 text-xs text-slate-400">{t('graphics.essentialsHint')}</p>
        <div className="glass flex flex-col rounded-xl p-2">
          {schema.essentials.map((k) => (
            <SettingRow key={k} schema={schema} k={k} values={values} write={write} compact />
          ))}
        </div>
      </section>
      <button
        type="button"
        onClick={() => setConfirming(true)}
        className="flex w-fit items-center gap-2 rounded-md border border-white/10 px-3 py-1.5 text-xs text-slate-300 outline-none hover:border-gold/40 hover:text-gold-light focus-visible:ring-2 focus-visible:ring-gold/70"
      >
        <RotateCcw size={14} aria-hidden />
        {t('graphics.resetAll')}
      </button>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={t('graphics.resetAll')}
        text={t('graphics.resetAllConfirm')}
        cancel={t('common.cancel')}
        confirm={t('common.confirm')}
        onConfirm={() => {
          setConfirming(false);
          write(resetAllChanges(schema));
        }}
      />
    </div>
  );
}
