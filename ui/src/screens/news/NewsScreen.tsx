import { RadioGroup, Tabs } from 'radix-ui';
import { ExternalLink, Megaphone, ScrollText } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { launcherApi } from '../../api/launcher';
import type { NewsPost } from '../../api/types';
import { postDate } from '../../components/dates';
import { openUrl } from '../../components/links';
import { RealmChip } from '../../components/RealmChip';
import { ScreenHeader } from '../../components/ScreenHeader';
import { Spinner } from '../../components/Spinner';
import { useI18n } from '../../i18n/I18nProvider';
import { allowedPicture } from '../../shell/bridge';
import { useFrame, type NewsTarget } from '../../state/FrameProvider';
import { useLauncher } from '../../state/LauncherProvider';
import { useScreenVisit, useVisitStart } from '../../state/visit';
import { realmName } from '../account/links';
import { Markdown } from './Markdown';
import { appendNew, chosenPost, pageCount, postKey, shownPosts, type NewsTab } from './model';
import { hideBroken } from '../../components/pictures';

type PerTab<T> = Record<NewsTab, T>;

function Article({ post }: { post: NewsPost }) {
  const { t, language } = useI18n();
  const [lead, ...more] = post.images.filter((i) => allowedPicture(i.url));
  return (
    <article className="min-w-0 flex-1 overflow-y-auto pr-2">
      <div className="flex flex-wrap items-center gap-3 text-xs text-slate-400">
        <span>{postDate(post.date, language, { dateStyle: 'long', timeStyle: 'short' })}</span>
        <RealmChip realm={post.realm} />
        <button
          type="button"
          onClick={() => openUrl(post.url)}
          className="ml-auto flex items-center gap-1 rounded-md border border-white/15 px-2.5 py-1 text-slate-200 hover:border-gold/50 focus-visible:ring-2 focus-visible:ring-gold/60 focus-visible:outline-none"
        >
          <ExternalLink size={13} aria-hidden />
          {t('news.onDiscord')}
        </button>
      </div>
      <h2 className="mt-2 font-heading text-2xl text-gold-light">{post.title || t('news.untitled')}</h2>
      {lead && (
        <div
          className="mt-4 max-h-[360px] w-full overflow-hidden rounded-lg"
          style={lead.width > 0 && lead.height > 0 ? { aspectRatio: `${lead.width} / ${lead.height}` } : undefined}
        >
          <img onError={hideBroken} src={lead.url} alt="" className="h-full w-full object-cover" />
        </div>
      )}
      <Markdown text={post.markdown} />
      {more.length > 0 && (
        <div className="mt-4 grid grid-cols-2 gap-3">
          {more.map((image) => (
            <img onError={hideBroken} key={image.url} src={image.url} alt="" className="w-full rounded-lg object-cover" />
          ))}
        </div>
      )}
      <p className="mt-6 border-t border-white/10 pt-3 text-xs text-slate-400">{t('news.fromDiscord')}</p>
    </article>
  );
}

/** Where a visit starts: the target's tab and post, or the announcements when the player came
 * from the rail; this realm only, and the first page of each tab. */
function startOf(target: NewsTarget | null) {
  return {
    tab: target?.tab ?? ('announcements' as NewsTab),
    ownRealm: true,
    chosen: target?.id ?? null,
    fetched: { announcements: [], changelog: [] } as PerTab<NewsPost[]>,
    loaded: { announcements: 1, changelog: 1 } as PerTab<number>,
  };
}

export function NewsScreen() {
  const { t, language } = useI18n();
  const { news, loadNews, status } = useLauncher();
  const { newsTarget } = useFrame();
  const { shown, visit } = useScreenVisit();
  const [view, setView] = useState(() => startOf(newsTarget));
  const [loading, setLoading] = useState(false);
  // The visit whose page fetch is under way, if any: a fetch that ends after the player left and
  // came back belongs to the last visit and is dropped.
  const fetching = useRef<number | null>(null);
  const visitNow = useRef(visit);
  const listRef = useRef<HTMLDivElement>(null);
  const markerRef = useRef<HTMLDivElement>(null);
  const { tab, ownRealm, chosen, fetched, loaded } = view;

  useVisitStart(() => {
    setView(startOf(newsTarget));
    setLoading(false);
  });
  useLayoutEffect(() => {
    visitNow.current = visit;
  }, [visit]);

  useEffect(() => {
    if (!news) {
      void loadNews();
    }
    // Each time the screen opens.
  }, [visit]);

  const realm = status?.prefs.realm ?? '';
  const pages = news ? pageCount(news, tab) : 1;
  const more = loaded[tab] < pages;

  const nextPage = useCallback(async () => {
    if (fetching.current === visit || !more) {
      return;
    }
    fetching.current = visit;
    setLoading(true);
    const kind = tab;
    let posts: NewsPost[] | null = null;
    try {
      posts = (await launcherApi.newsPage(kind, loaded[kind] + 1)).posts;
    } catch {
      // Paging stops for this tab until the screen opens again.
    }
    if (fetching.current === visit) {
      fetching.current = null;
    }
    if (visitNow.current !== visit) {
      return;
    }
    setView((v) => ({
      ...v,
      fetched: posts ? { ...v.fetched, [kind]: appendNew(v.fetched[kind], posts) } : v.fetched,
      loaded: { ...v.loaded, [kind]: posts ? v.loaded[kind] + 1 : pages },
    }));
    setLoading(false);
  }, [tab, loaded, more, pages, visit]);

  // The marker coming within 200 px of the list's visible part fetches the next page. A new
  // observer after each page notices a marker that is still in reach. A hidden screen watches
  // nothing.
  useEffect(() => {
    const marker = markerRef.current;
    const root = listRef.current;
    if (!shown || !marker || !root || !more || loading) {
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          void nextPage();
        }
      },
      { root, rootMargin: '200px' },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [shown, more, loading, nextPage]);

  const list = news ? shownPosts(news[tab], fetched[tab], ownRealm ? realm : null) : [];
  const post = chosenPost(list, chosen);

  const tabButton = (id: NewsTab, Icon: typeof Megaphone) => (
    <Tabs.Trigger
      key={id}
      value={id}
      className={`flex items-center gap-2 border-b-2 px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-gold/60 ${
        tab === id ? 'border-gold text-gold-light' : 'border-transparent text-slate-400 hover:text-slate-200'
      }`}
    >
      <Icon size={15} aria-hidden />
      {t(`news.${id}`)}
    </Tabs.Trigger>
  );
  const realmButton = (own: boolean, label: string) => (
    <RadioGroup.Item
      value={own ? 'own' : 'all'}
      className={`rounded-full px-3 py-1 text-xs outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
        ownRealm === own ? 'bg-gold text-night' : 'text-slate-300 hover:text-slate-100'
      }`}
    >
      {label}
    </RadioGroup.Item>
  );

  return (
    <Tabs.Root
      value={tab}
      onValueChange={(id) => setView((v) => ({ ...v, tab: id as NewsTab, chosen: null }))}
      className="flex h-full flex-col gap-4 p-8 pb-4"
    >
      <ScreenHeader title={t('news.title')} subtitle={t('news.subtitle')} />
      <div className="flex flex-wrap items-center justify-between gap-3 border-b border-white/10">
        <Tabs.List className="flex">
          {tabButton('announcements', Megaphone)}
          {tabButton('changelog', ScrollText)}
        </Tabs.List>
        <RadioGroup.Root
          value={ownRealm ? 'own' : 'all'}
          onValueChange={(own) => setView((v) => ({ ...v, ownRealm: own === 'own', chosen: null }))}
          aria-label={t('home.realm')}
          className="mb-1 flex rounded-full border border-white/15 bg-night/60 p-0.5"
        >
          {realmButton(true, realmName(status, realm))}
          {realmButton(false, t('news.allRealms'))}
        </RadioGroup.Root>
      </div>
      <Tabs.Content value={tab} className="flex min-h-0 flex-1 flex-col outline-none">
        {!news ? (
          <div className="flex flex-1 items-center justify-center" role="status" aria-busy>
            <Spinner size={32} />
          </div>
        ) : list.length === 0 ? (
          <p className="flex flex-1 items-center justify-center text-slate-400">{t('news.empty')}</p>
        ) : (
          <div className="flex min-h-0 flex-1 gap-6">
            <div ref={listRef} data-testid="news-list" className="w-[288px] shrink-0 overflow-y-auto pr-1">
              <ul className="flex flex-col gap-1">
                {list.map((p) => {
                  const current = post !== undefined && postKey(p) === postKey(post);
                  return (
                    <li key={postKey(p)}>
                      <button
                        type="button"
                        aria-current={current}
                        onClick={() => setView((v) => ({ ...v, chosen: p.id }))}
                        className={`flex w-full flex-col gap-1 rounded-lg border px-3 py-2 text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/60 ${
                          current ? 'border-gold/50 bg-gold/10' : 'border-transparent hover:bg-white/5'
                        }`}
                      >
                        <span className="flex items-center gap-2 text-[11px] text-slate-400">
                          {postDate(p.date, language, { dateStyle: 'long' })}
                          <RealmChip realm={p.realm} />
                        </span>
                        <span className="line-clamp-2 text-sm text-slate-100">{p.title || t('news.untitled')}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
              <div ref={markerRef} className="flex justify-center py-3">
                {loading ? (
                  <Spinner size={20} />
                ) : (
                  more && (
                    <button
                      type="button"
                      onClick={() => void nextPage()}
                      className="rounded-md border border-white/15 px-3 py-1 text-xs text-slate-300 hover:border-gold/50 focus-visible:ring-2 focus-visible:ring-gold/60 focus-visible:outline-none"
                    >
                      {t('news.more')}
                    </button>
                  )
                )}
              </div>
            </div>
            {post && <Article key={postKey(post)} post={post} />}
          </div>
        )}
      </Tabs.Content>
    </Tabs.Root>
  );
}
