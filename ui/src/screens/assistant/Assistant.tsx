import { FolderSearch } from 'lucide-react';
import { useI18n } from '../../i18n/I18nProvider';

/** The first-start assistant; `onDone` hides it. */
export function Assistant({ onDone }: { onDone: () => void }) {
  const { t } = useI18n();
  return (
    <div className="flex h-full items-center justify-center p-8">
      <div className="glass flex w-[440px] flex-col items-center gap-5 rounded-2xl px-10 py-9">
        <img src="/logo.webp" alt="" className="h-20 w-20" />
        <FolderSearch size={48} strokeWidth={1} className="text-gold/40" aria-hidden />
        <button type="button" onClick={onDone} className="play-button rounded-lg px-8 py-2 text-sm">
          {t('nav.play')}
        </button>
      </div>
    </div>
  );
}
