import { describe, expect, it } from 'vitest';
import type { NewsPost } from '../../api/types';
import { appendNew, chosenPost, openableLink, pageCount, shownPosts } from './model';

const post = (id: string | number, realm: string | null = null): NewsPost => ({
  id,
  title: `post ${id}`,
  date: '2026-04-30T18:00:00Z',
  realm,
  url: 'https://chat.example/p',
  markdown: '',
  images: [],
});
const ids = (list: NewsPost[]) => list.map((p) => p.id);

describe('news lists', () => {
  it('merges pages by id compared as text', () => {
    expect(ids(appendNew([post(1), post('2')], [post('1'), post(2), post(3), post(3)]))).toEqual([1, '2', 3]);
  });

  it.each([
    [null, [1, 2, 3, 4]],
    ['veskaroth', [1, 2, 4]],
    ['nowhere', [1, 4]],
  ])('filters to realm %s, keeping posts for every realm', (realm, expected) => {
    const first = [post(1), post(2, 'veskaroth'), post(3, 'glaswynde')];
    expect(ids(shownPosts(first, [post(2, 'veskaroth'), post(4, '')], realm))).toEqual(expected);
  });

  it.each([
    ['7', 7],
    [7, 7],
    ['missing', 1],
    [null, 1],
  ])('chooses the post %j, else the first', (id, expected) => {
    expect(chosenPost([post(1), post(7)], id)?.id).toBe(expected);
  });

  it('has no post to choose in an empty list', () => {
    expect(chosenPost([], 1)).toBeUndefined();
  });

  it.each([
    [{ announcements: 3, changelog: 2 }, 3],
    [undefined, 1],
    [{ announcements: 0, changelog: 0 }, 1],
  ])('counts the pages of %j', (pages, expected) => {
    expect(pageCount({ updated: '', announcements: [], changelog: [], pages }, 'announcements')).toBe(expected);
  });

  it.each([
    ['https://example.org/a', 'https://example.org/a'],
    ['http://example.org/a', null],
    ['javascript:alert(1)', null],
    ['/relative', null],
    [undefined, null],
  ])('follows the link %j only over https', (href, expected) => {
    expect(openableLink(href)).toBe(expected);
  });
});
