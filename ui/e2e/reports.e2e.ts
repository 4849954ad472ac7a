import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { FakeReply } from '../src/shell/fake';
import { callsTo, pageSession, replies, settingsFile, shotBoth } from './session';

const session = pageSession();

// A one-pixel PNG, as the screenshot command answers.
const pixel =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const spots = [
  { number: 3, saved: '2026-04-30 18:05:09', map: 571, gameTime: '21:40', weather: 'snow 0.5', indoors: false, screenshot: 'WoWScrnShot_043026_180510.jpg', sent: null },
  { number: 2, saved: '2026-04-29 10:00:00', map: 649, gameTime: '08:15', weather: 'clear 0.00', indoors: true, screenshot: null, sent: null },
  { number: 1, saved: 'not a date', map: 0, gameTime: '12:00', weather: 'rain 0.65', indoors: false, screenshot: null, sent: { id: 77, sentAt: 1_777_000_000 } },
];

async function openReports(extra: Record<string, FakeReply | FakeReply[]>, language: string | null = null) {
  const status = makeStatus({ prefs: { autoUpdate: false, language, accountName: 'ayla' } });
  const p = await session.start(
    replies(
      { ...status, emberlith: { ...status.emberlith, installed: '0.7.0' } },
      { read_settings: { ok: settingsFile({ SpotKey: 'Alt+F9' }) }, spots: { ok: spots }, spot_screenshot: { ok: pixel }, ...extra },
    ),
  );
  await p.page.getByRole('navigation').getByRole('button').nth(2).click();
  await p.page.getByRole('tab').nth(3).click();
  return p;
}

describe('the reports tab', () => {
  it('lists the spots with their words and reloads on focus', async () => {
    const p = await openReports({});
    const rows = p.page.getByRole('listitem');
    await expect.poll(() => rows.count()).toBe(3);
    expect(await rows.nth(0).textContent()).toContain('Northrend · 21:40 · Snow 50 %');
    expect(await rows.nth(0).textContent()).toContain('Apr 30, 2026, 6:05 PM');
    expect(await rows.nth(1).textContent()).toContain('Instance 649 · 08:15 · Clear · indoors');
    expect(await rows.nth(2).textContent()).toContain('not a date');
    expect(await rows.nth(2).textContent()).toContain('Sent · report #77 · Apr 24, 2026');
    expect(await p.page.locator('kbd').allTextContents()).toEqual(['Alt', 'F9']);
    const before = (await callsTo(p, 'spots')).length;
    await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(async () => (await callsTo(p, 'spots')).length).toBe(before + 1);
  });

  it('sends a spot without screenshot with screenshot false, and keeps the dialog on tooMany', async () => {
    const p = await openReports({ send_report: [{ err: 'tooMany|' }, { ok: 4242 }] });
    await p.page.getByRole('listitem').nth(1).getByRole('button', { name: 'Report' }).click();
    const dialog = p.page.getByRole('dialog', { name: 'Report place 2' });
    const text = dialog.getByLabel('What looks wrong?');
    await expect.poll(() => text.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await dialog.getByRole('checkbox').count()).toBe(0);
    expect(await dialog.locator('img').count()).toBe(0);
    expect(await dialog.textContent()).toContain('Your account name (ayla) too');
    const send = dialog.getByRole('button', { name: 'Send' });
    await text.fill('    ok');
    await dialog.getByText('2 / 2000').waitFor();
    expect(await send.isDisabled()).toBe(true);
    await text.fill('  The lamp flickers  ');
    await send.click();
    await p.page.locator('[data-tone="danger"]').waitFor();
    expect(await dialog.isVisible()).toBe(true);
    expect(await text.inputValue()).toBe('  The lamp flickers  ');
    await send.click();
    await p.page.locator('[data-tone="success"]', { hasText: 'Report #4242' }).waitFor();
    await expect.poll(() => dialog.count()).toBe(0);
    expect((await callsTo(p, 'send_report')).map((c) => c.args)).toEqual([
      { number: 2, saved: '2026-04-29 10:00:00', message: '  The lamp flickers  ', screenshot: false },
      { number: 2, saved: '2026-04-29 10:00:00', message: '  The lamp flickers  ', screenshot: false },
    ]);
  });

  it('sends the screenshot only while the box is ticked', async () => {
    const p = await openReports({ send_report: { ok: 1 } });
    await p.page.getByRole('listitem').nth(0).getByRole('button', { name: 'Report' }).click();
    const dialog = p.page.getByRole('dialog');
    await dialog.locator('img').waitFor();
    await dialog.getByLabel('What looks wrong?').fill('Fog too thick');
    await dialog.getByRole('checkbox', { name: 'Send the screenshot too' }).uncheck();
    await dialog.getByRole('button', { name: 'Send' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect((await callsTo(p, 'send_report'))[0].args.screenshot).toBe(false);
    expect((await callsTo(p, 'spot_screenshot'))[0].args).toEqual({ saved: '2026-04-30 18:05:09' });
  });

  it('shows the empty text when the list fails', async () => {
    const p = await openReports({ spots: { err: 'cannotWrite|' } });
    await p.page.getByText('No marked places yet.').waitFor();
  });

  it.each(['en', 'fr'])('is photographed in %s', async (language) => {
    const p = await openReports({}, language);
    await expect.poll(() => p.page.getByRole('listitem').count()).toBe(3);
    await shotBoth(p, `reports-${language}`);
    await p.page.getByRole('listitem').nth(0).getByRole('button').click();
    await p.page.getByRole('dialog').locator('img').waitFor();
    await shotBoth(p, `report-dialog-${language}`);
  });
});
