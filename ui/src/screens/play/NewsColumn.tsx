import type { NewsPost } from '../../api/types';
import { postDate } from '../../components/dates';
import { RealmChip } from '../../components/RealmChip';
import { useI18n } from '../../i18n/I18nProvider';
import { allowedPicture } from '../../shell/bridge';
import { useLauncher } from '../../state/LauncherProvider';
import { useFrame } from '../../state/FrameProvider';

const longDate = (date: string, language: string) => postDate(date, language, { dateStyle: 'long' });

/** The last announcement and the last changes for the shown realm. */
export function NewsColumn({ realm }: { realm: string }) {
  const { t, language } = useI18n();
  const { news } = useLauncher();
  const { go } = useFrame();
  if (!news) return null;
  const ours = (p: NewsPost) => !p.realm || p.realm === realm;
  const announcement = news.announcements.find((p) => ours(p) && p.title);
  const change = news.changelog.find(ours);
  if (!announcement && !change) return null;
  const picture = allowedPicture(announcement?.images?.[0]?.url);

  const card = 'glass flex w-full flex-col gap-1 overflow-hidden rounded-xl text-left outline-none hover:border-gold/40 focus-visible:ring-2 focus-visible:ring-gold/70';
  return (
    <aside className="flex w-[330px] shrink-0 flex-col gap-3">
      {announcement && (
        <button type="button" className={card} onClick={() => go('news', { tab: 'announcements', id: announcement.id })}>
          {/* A picture that fails leaves no empty band at the card's top. */}
          {picture && <img onError={(e) => (e.currentTarget.hidden = true)} src={picture} alt="" className="h-32 w-full object-cover" />}
          <span className="flex flex-col gap-1 p-4">
            <span className="flex items-center gap-2 text-[11px] tracking-wider text-gold uppercase">
              {t('home.latestAnnouncement')}
              <RealmChip realm={announcement.realm} />
            </span>
            <span className="line-clamp-2 text-sm text-slate-100">{announcement.title}</span>
            <span className="text-xs text-slate-400">{longDate(announcement.date, language)}</span>
          </span>
        </button>
      )}
      {change && (
        <button type="button" className={card} onClick={() => go('news', { tab: 'changelog', id: change.id })}>
          <span className="flex flex-col gap-1 p-4">
            <span className="text-[11px] tracking-wider text-gold uppercase">{t('home.latestChangelog')}</span>
            <span className="line-clamp-2 text-sm text-slate-100">{change.title || longDate(change.date, language)}</span>
            <span className="text-xs text-slate-400">{longDate(change.date, language)}</span>
          </span>
        </button>
      )}
    </aside>
  );
}
