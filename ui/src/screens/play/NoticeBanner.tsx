import { Info, TriangleAlert, X } from 'lucide-react';
import { useState } from 'react';
import type { Notice } from '../../api/types';
import { openUrl } from '../../components/links';
import { useI18n } from '../../i18n/I18nProvider';

const STORAGE_KEY = 'notice-hidden';

// The storage may be unavailable: the banner then stays closed until the page reloads.
function readHidden(): string | null {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

export function NoticeBanner({ notice }: { notice: Notice | null }) {
  const { t, language } = useI18n();
  const [hidden, setHidden] = useState(readHidden);
  const text = notice ? (notice.text[language] ?? notice.text.en) : undefined;
  if (!notice || notice.id === hidden || !text) {
    return null;
  }
  const warning = notice.level === 'warning';
  const close = () => {
    setHidden(notice.id);
    try {
      localStorage.setItem(STORAGE_KEY, notice.id);
    } catch {
      // Closed for this page's life only.
    }
  };
  const Icon = warning ? TriangleAlert : Info;
  return (
    <div
      role="status"
      className={`flex items-center gap-3 rounded-lg border px-4 py-2 text-sm backdrop-blur ${
        warning ? 'border-amber-400/40 bg-amber-500/15 text-amber-100' : 'border-blue/40 bg-blue/10 text-sky-100'
      }`}
    >
      <Icon size={16} className={`shrink-0 ${warning ? 'text-amber-300' : 'text-blue'}`} aria-hidden />
      {/* One line: a longer text is cut, and whole in the line's title. */}
      <span className="min-w-0 flex-1 truncate" title={text}>
        {text}
      </span>
      {notice.url && (
        <button
          type="button"
          onClick={() => openUrl(notice.url!)}
          className="shrink-0 rounded px-2 py-0.5 text-xs font-medium underline-offset-2 hover:underline"
        >
          {t('home.noticeMore')}
        </button>
      )}
      <button type="button" aria-label={t('home.noticeClose')} onClick={close} className="shrink-0 rounded p-1 opacity-70 hover:opacity-100">
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
