// The news screen's rules: which posts a tab shows and which post is read.
import type { NewsFeed, NewsPost } from '../../api/types';

export type NewsTab = 'announcements' | 'changelog';

/** Ids arrive as text or as numbers: they are compared as text. */
export const postKey = (post: Pick<NewsPost, 'id'>): string => String(post.id);

/** The posts of `incoming` not yet among `held`, appended to it. */
export function appendNew(held: NewsPost[], incoming: NewsPost[]): NewsPost[] {
  const seen = new Set(held.map(postKey));
  const added: NewsPost[] = [];
  for (const post of incoming) {
    const key = postKey(post);
    if (!seen.has(key)) {
      seen.add(key);
      added.push(post);
    }
  }
  return added.length === 0 ? held : [...held, ...added];
}

/** The tab's list: the document's first page, then the posts fetched since, filtered to the realm
 * when `realm` is given (posts about every realm always show). */
export function shownPosts(first: NewsPost[], fetched: NewsPost[], realm: string | null): NewsPost[] {
  const all = appendNew(first, fetched);
  return realm === null ? all : all.filter((p) => !p.realm || p.realm === realm);
}

/** The post with the chosen id, else the first one. */
export function chosenPost(list: NewsPost[], id: string | number | null): NewsPost | undefined {
  return (id !== null && list.find((p) => postKey(p) === String(id))) || list[0];
}

export function pageCount(feed: NewsFeed, tab: NewsTab): number {
  const pages = feed.pages?.[tab];
  return typeof pages === 'number' && pages > 0 ? pages : 1;
}

/** Only https links leave the page; anything else is not followed. */
export function openableLink(href: string | undefined): string | null {
  return href?.startsWith('https://') ? href : null;
}
