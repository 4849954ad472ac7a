import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '../testing';
import { launcherApi, launcherUpdate } from './launcher';

describe('launcherApi', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['status', () => launcherApi.status(), 'status', { refresh: false }],
    ['status(true)', () => launcherApi.status(true), 'status', { refresh: true }],
    ['findGames', () => launcherApi.findGames(), 'find_games', {}],
    ['checkGame', () => launcherApi.checkGame('/g'), 'check_game', { path: '/g' }],
    ['setPrefs', () => launcherApi.setPrefs({ afterPlay: 'stay' }), 'set_prefs', { prefs: { afterPlay: 'stay' } }],
    ['play', () => launcherApi.play(), 'play', { launch: true }],
    ['play(false)', () => launcherApi.play(false), 'play', { launch: false }],
    ['readSettings', () => launcherApi.readSettings(), 'read_settings', {}],
    ['writeSettings', () => launcherApi.writeSettings({ a: '1' }), 'write_settings', { values: { a: '1' } }],
    ['repair', () => launcherApi.repair(), 'repair', {}],
    ['pause', () => launcherApi.pause(), 'pause', {}],
    ['rollbackEmberlith', () => launcherApi.rollbackEmberlith(), 'rollback_emberlith', {}],
    ['uninstallEmberlith', () => launcherApi.uninstallEmberlith(), 'uninstall_emberlith', {}],
    ['installEmberlith', () => launcherApi.installEmberlith(), 'install_emberlith', {}],
    ['news', () => launcherApi.news(), 'news', {}],
    ['accountLogin', () => launcherApi.accountLogin('u', 'p', '123456'), 'account_login', { username: 'u', password: 'p', code: '123456' }],
    ['accountLogin without code', () => launcherApi.accountLogin('u', 'p', ''), 'account_login', { username: 'u', password: 'p', code: null }],
    ['accountLogin no code', () => launcherApi.accountLogin('u', 'p'), 'account_login', { username: 'u', password: 'p', code: null }],
    ['accountLogout', () => launcherApi.accountLogout(), 'account_logout', {}],
    ['accountDetails', () => launcherApi.accountDetails('fr'), 'account_details', { locale: 'fr' }],
    ['spots', () => launcherApi.spots(), 'spots', {}],
    ['spotScreenshot', () => launcherApi.spotScreenshot('2024-01-01 10:00:00'), 'spot_screenshot', { saved: '2024-01-01 10:00:00' }],
    ['sendReport', () => launcherApi.sendReport(3, 's', 'm', true), 'send_report', { number: 3, saved: 's', message: 'm', screenshot: true }],
    ['newsPage', () => launcherApi.newsPage('changelog', 2), 'news_page', { kind: 'changelog', page: 2 }],
    ['open url', () => launcherApi.open('url', 'https://x.example/'), 'open', { what: 'url', url: 'https://x.example/' }],
    ['open logs', () => launcherApi.open('logs'), 'open', { what: 'logs' }],
    ['launcherUpdate', () => launcherUpdate(true), 'launcher_update', { install: true }],
  ])('%s calls %s', async (_, call, cmd, args) => {
    // Every answer is a document, so that the reading of each passes.
    const fake = installFakeBridge({ [cmd]: { ok: {} } });
    await call();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it('rejects with the error text, whatever the bridge rejects with', async () => {
    const fake = installFakeBridge({ pause: { err: 'busy|' } });
    await expect(launcherApi.pause()).rejects.toBe('busy|');
    fake.invoke = () => Promise.reject(new Error('other|boom'));
    await expect(launcherApi.pause()).rejects.toBe('other|boom');
  });
});
