import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import { callsTo, pageSession, replies, shotBoth } from './session';

const session = pageSession();

describe('odd service data and failures', () => {
  it('stays usable with a news document whose posts lack pictures, lists and fields', async () => {
    const broken = {
      updated: 3,
      announcements: [
        { id: 1, title: 'No pictures at all', date: '2026-12-12T10:00:00Z', realm: 'veskaroth', url: '', markdown: null },
        { title: 'No id' },
        'not a post',
      ],
      pages: 'many',
    };
    const p = await session.start(replies(makeStatus({ prefs: { autoUpdate: false } }), { news: { ok: broken } }));
    await p.page.getByRole('navigation').waitFor();
    await p.page.getByText('No pictures at all').waitFor();
    expect(await p.page.getByRole('banner').getByText('VESKAROTH').count()).toBe(1);
    await p.page.getByText('No pictures at all').click();
    await p.page.getByRole('heading', { name: 'No pictures at all' }).waitFor();
    await p.page.getByRole('tab', { name: 'Changelog' }).click();
    await p.page.getByText('Nothing to read here yet.').waitFor();
    await p.page.getByRole('navigation').getByRole('button', { name: 'Play' }).click();
    await p.page.getByRole('main').locator('button.play-button').waitFor();
  });

  it('shows words and a retry when the first status fails, in English and French', async () => {
    for (const locale of ['en-US', 'fr-FR']) {
      const p = await session.start(
        replies(makeStatus({ prefs: { autoUpdate: false } }), {
          status: [{ err: 'offline|' }, { err: 'other|the service answered 502' }, { ok: makeStatus({ prefs: { autoUpdate: false } }) }],
        }),
        { locale },
      );
      const retry = p.page.getByRole('button', { name: /^(Try again|Réessayer)$/ });
      await retry.waitFor();
      const alert = p.page.getByRole('alert');
      expect(await alert.textContent()).toContain('veskaroth.example');
      await shotBoth(p, `start-failed-${locale.slice(0, 2)}`);
      await retry.click();
      await alert.getByText('the service answered 502').waitFor();
      await shotBoth(p, `start-failed-detail-${locale.slice(0, 2)}`);
      await retry.click();
      await p.page.getByRole('navigation').waitFor();
      expect((await callsTo(p, 'status')).map((c) => c.args.refresh)).toEqual([true, true, true]);
      expect(await callsTo(p, 'read_settings')).toHaveLength(2);
      await session.finish();
    }
  });
});
