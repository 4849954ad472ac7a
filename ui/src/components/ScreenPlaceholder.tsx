import type { LucideIcon } from 'lucide-react';
import { useI18n } from '../i18n/I18nProvider';

/** Stands in for a screen that is not built yet: its title and its icon. */
export function ScreenPlaceholder({ titleKey, icon: Icon }: { titleKey: string; icon: LucideIcon }) {
  const { t } = useI18n();
  return (
    <div className="flex h-full flex-col gap-6 p-8">
      <h1 className="font-heading text-3xl tracking-wide text-gold-light">{t(titleKey)}</h1>
      <div className="glass flex flex-1 items-center justify-center rounded-xl">
        <Icon size={96} strokeWidth={1} className="text-gold/25" aria-hidden />
      </div>
    </div>
  );
}
