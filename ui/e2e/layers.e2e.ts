import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { AccountDetails } from '../src/api/types';
import type { OpenPage } from './harness';
import { pageSession, replies, settingsFile, shot } from './session';

const session = pageSession();

const details: AccountDetails = { vornites: 12500, realms: {} };
const news = {
  ok: {
    updated: '1',
    announcements: [
      { id: 7, title: 'The winter festival begins', date: '2026-12-12T10:00:00Z', realm: 'veskaroth', url: '', markdown: '', images: [] },
    ],
    changelog: [{ id: 9, title: 'Patch notes', date: '2026-12-10T10:00:00Z', realm: null, url: '', markdown: '', images: [] }],
  },
};

/** The colour behind a layer's text: its own background, or the first one drawn under it. */
const background = (p: OpenPage, selector: string) =>
  p.page.locator(selector).last().evaluate((layer) => {
    let e: Element | null = layer;
    while (e && getComputedStyle(e).backgroundColor === 'rgba(0, 0, 0, 0)') e = e.parentElement;
    return e ? getComputedStyle(e).backgroundColor : 'none';
  });
// An opaque colour is written rgb(...); a see-through one rgba(..., alpha).
const opaque = /^rgb\(/;

describe('layers over text', () => {
  it('draws menus, popovers, tooltips, lists and toasts on an opaque background', async () => {
    const status = makeStatus({
      prefs: { signedInAs: 'ayla', autoUpdate: false },
      emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
      pending: [{ kind: 'patch', name: 'patch-V.MPQ', size: 250_000_000, from: null, to: null }],
    });
    const p = await session.start(
      replies(status, { news, account_details: { ok: details }, read_settings: { ok: settingsFile() } }),
    );
    await p.page.getByRole('navigation').waitFor();
    const bar = p.page.getByRole('banner');

    // The account menu opens over the news cards.
    await bar.getByRole('button', { name: /ayla/ }).click();
    await p.page.getByRole('dialog').waitFor();
    expect(await background(p, '[role=dialog]')).toMatch(opaque);
    await shot(p, 'layers-account-menu');
    await p.page.keyboard.press('Escape');

    await p.page.getByRole('button', { name: 'See what' }).click();
    await p.page.getByRole('dialog').waitFor();
    expect(await background(p, '[role=dialog]')).toMatch(opaque);
    await p.page.keyboard.press('Escape');

    await p.page.evaluate(() => window.dispatchEvent(new CustomEvent('launcher-error', { detail: 'gameRunning|' })));
    await p.page.locator('[data-tone]').waitFor();
    expect(await background(p, '[data-tone]')).toMatch(opaque);

    await p.page.getByRole('navigation').getByRole('button', { name: 'Graphics' }).click();
    await p.page.getByRole('button', { name: 'More' }).click();
    await p.page.getByRole('menu').waitFor();
    expect(await background(p, '[role=menu]')).toMatch(opaque);
    await p.page.keyboard.press('Escape');
    await p.page.getByText('On', { exact: true }).hover();
    await p.page.getByRole('tooltip').waitFor();
    expect(await background(p, '[data-radix-popper-content-wrapper] > *')).toMatch(opaque);

    await p.page.getByRole('navigation').getByRole('button', { name: 'Settings' }).click();
    await p.page.getByRole('combobox', { name: 'Language' }).click();
    await p.page.getByRole('listbox').waitFor();
    expect(await background(p, '[role=listbox]')).toMatch(opaque);
  });
});
