import { Check, Gauge, Scale, SlidersHorizontal, Sparkles, type LucideIcon } from 'lucide-react';
import { useI18n } from '../i18n/I18nProvider';

/** The looks offered before the package's own presets can be read. */
export const builtInPresets = ['performance', 'balanced', 'ultra'];

const icons: Record<string, LucideIcon> = { performance: Gauge, balanced: Scale, ultra: Sparkles };
// Lit segments of the look and smoothness bars.
const bars: Record<string, [number, number]> = { performance: [2, 4], balanced: [3, 3], ultra: [4, 2] };

function Bar({ label, lit }: { label: string; lit: number }) {
  return (
    <div className="flex items-center gap-2 text-[11px] text-slate-400">
      <span className="w-20 shrink-0 truncate">{label}</span>
      <span className="flex flex-1 gap-1" aria-label={`${lit} / 4`}>
        {[0, 1, 2, 3].map((i) => (
          <span key={i} className={`h-1 flex-1 rounded-full ${i < lit ? 'bg-gold' : 'bg-white/10'}`} />
        ))}
      </span>
    </div>
  );
}

/** One preset look to choose: full on the graphics screen, `compact` in the assistant. */
export function PresetCard({
  id,
  active,
  isDefault,
  compact,
  disabled,
  onChoose,
}: {
  id: string;
  active: boolean;
  isDefault: boolean;
  compact?: boolean;
  disabled?: boolean;
  onChoose: () => void;
}) {
  const { t } = useI18n();
  const Icon = icons[id] ?? SlidersHorizontal;
  const [quality, speed] = bars[id] ?? [3, 3];
  return (
    <button
      type="button"
      aria-pressed={active}
      disabled={disabled}
      onClick={onChoose}
      className={`relative flex flex-col gap-2 rounded-xl border text-left transition-colors outline-none focus-visible:ring-2 focus-visible:ring-gold/70 disabled:cursor-default ${
        compact ? 'px-3 py-2.5' : 'p-4'
      } ${active ? 'border-gold bg-gold/10' : 'border-white/10 bg-white/[0.03] enabled:hover:border-gold/50'}`}
    >
      {active && (
        <span className="absolute top-2 right-2 flex h-5 w-5 items-center justify-center rounded-full bg-gold text-night">
          <Check size={13} strokeWidth={3} aria-hidden />
        </span>
      )}
      <span className={`flex gap-2 pr-6 ${compact ? 'flex-wrap items-center' : 'flex-col'}`}>
        <span className="flex items-center gap-2">
          <Icon size={compact ? 16 : 20} className="shrink-0 text-gold" aria-hidden />
          <span className={`font-heading ${compact ? 'text-sm' : 'text-base'} text-slate-100`}>{t(`preset.${id}`)}</span>
        </span>
        {isDefault && (
          <span className="w-fit rounded-full bg-white/10 px-2 py-px text-[10px] tracking-wide text-slate-300 uppercase">
            {t('graphics.default')}
          </span>
        )}
      </span>
      {!compact && <span className="text-xs leading-snug text-slate-400">{t(`preset.${id}.help`)}</span>}
      <span className="mt-auto flex flex-col gap-1">
        <Bar label={t('preset.quality')} lit={quality} />
        <Bar label={t('preset.speed')} lit={speed} />
      </span>
    </button>
  );
}
