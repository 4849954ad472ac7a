import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus } from '../src/api/types';
import type { FakeScript } from '../src/shell/fake';
import { SETTINGS_BATCH_MS } from '../src/state/LauncherProvider';
import type { OpenPage } from './harness';
import { animationsEnded, callsTo, pageSession, release, replies as baseReplies, settingsFile, shot, shotBoth } from './session';

const installedStatus = (over: Parameters<typeof makeStatus>[0] = {}): LauncherStatus =>
  makeStatus({
    emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
    ...over,
  });

// A package offered but not installed.
const missing = makeStatus({
  emberlith: {
    installed: null,
    available: { version: '0.7.0', date: null, url: 'https://veskaroth.example/e.zip', size: 48_000_000, sha256: '', notes: null, source: null, credits: null },
    enabled: true,
    held: false,
  },
});

const replies = (extra: FakeScript['replies'] = {}) => baseReplies(installedStatus(), extra);
const session = pageSession();

async function graphics(script: FakeScript = replies()) {
  const open = await session.start(script);
  await open.page.getByRole('navigation').getByRole('button', { name: /^(Graphics|Graphismes)$/ }).click();
  await open.page.getByRole('heading', { level: 1 }).waitFor();
  // A press on a control still moving with the screen's fade makes Playwright scroll it to the
  // top first: the photographs would lose the header.
  await animationsEnded(open);
  return open;
}

const writes = async (p: OpenPage) => (await callsTo(p, 'write_settings')).map((c) => c.args.values);

describe('the graphics screen', () => {
  it('writes the performance preset in one write with its keys', async () => {
    const p = await graphics();
    await p.page.getByRole('button', { name: /^Performance/ }).click();
    await expect.poll(() => writes(p)).toHaveLength(1);
    expect(Object.keys((await writes(p))[0] as object).sort()).toEqual(
      ['Quality', 'ShaftRange', 'LampCount', 'LampShadows', 'WindowLight', 'EffectLight', 'WaterMemory', 'Puddles', 'FarClipMax', 'Relief', 'ReliefModels'].sort(),
    );
    expect(await p.page.getByRole('button', { name: /^Performance/ }).getAttribute('aria-pressed')).toBe('true');
  });

  it('sends three edits 100 ms apart as one write', async () => {
    const p = await graphics();
    await p.page.getByRole('slider', { name: 'Fog thickness' }).focus();
    // The page's clock stands still between the presses, so the edits are 100 ms apart for the page
    // however long a busy machine takes to deliver them.
    await p.page.clock.install();
    await p.page.clock.pauseAt(Date.now() + 1000);
    for (let i = 0; i < 3; i++) {
      await p.page.keyboard.press('ArrowRight');
      await p.page.clock.runFor(100);
    }
    expect(await writes(p)).toEqual([]);
    await p.page.clock.runFor(SETTINGS_BATCH_MS);
    await expect.poll(() => writes(p)).toEqual([{ Density: '0.53' }]);
  });

  it('writes a typed number with a comma, clamped to the renderer range', async () => {
    const p = await graphics();
    const field = p.page.getByRole('textbox', { name: 'Fog thickness' });
    await field.fill('2,5');
    await field.press('Enter');
    await expect.poll(() => writes(p)).toEqual([{ Density: '2.5' }]);
    await field.fill('12');
    await field.press('Enter');
    await expect.poll(() => writes(p)).toHaveLength(2);
    expect((await writes(p))[1]).toEqual({ Density: '10' });
    expect(await field.inputValue()).toBe('10.00');
    expect(await p.page.getByRole('slider', { name: 'Fog thickness' }).getAttribute('aria-valuenow')).toBe('4');
  });

  it('ignores a number field left with Escape or holding no number', async () => {
    const p = await graphics();
    const field = p.page.getByRole('textbox', { name: 'Fog thickness' });
    await field.fill('3');
    await field.press('Escape');
    await field.fill('abc');
    await field.press('Enter');
    await field.fill('  ');
    await field.press('Tab');
    await p.page.waitForTimeout(400);
    expect(await writes(p)).toEqual([]);
    expect(await field.inputValue()).toBe('0.50');
  });

  it('changes nothing when the keyboard only moves through the fields', async () => {
    const values = { Density: '0.7004', Shafts: '7', FarClipMax: '1000.25' };
    const p = await graphics(replies({ read_settings: { ok: settingsFile(values) } }));
    await p.page.getByRole('textbox', { name: 'Fog thickness' }).focus();
    for (let i = 0; i < 30; i++) {
      await p.page.keyboard.press('Tab');
    }
    const saturation = p.page.getByRole('textbox', { name: 'Saturation' });
    await saturation.fill('1.5');
    await saturation.press('Enter');
    // The typed change is the last write: every write made while moving through is in by then.
    await expect.poll(async () => (await writes(p)).some((w) => 'Saturation' in (w as object))).toBe(true);
    expect(await writes(p)).toEqual([{ Saturation: '1.5' }]);
  });

  it('captures Ctrl+Shift+F10 and Ctrl+F5 for a key, and Escape leaves it unchanged', async () => {
    const p = await graphics();
    await p.page.getByRole('tab', { name: 'All settings' }).click();
    await p.page.getByRole('switch', { name: 'Expert settings' }).click();
    await p.page.getByRole('button', { name: 'Keys' }).click();
    const key = p.page.getByRole('button', { name: 'Settings window', exact: true });
    await key.click();
    await expect.poll(() => key.textContent()).toBe('Press a key…');
    await p.page.keyboard.press('Escape');
    await expect.poll(() => key.textContent()).toBe('CtrlF7');
    await key.click();
    await p.page.keyboard.press('Control+Shift+F10');
    await expect.poll(() => key.textContent()).toBe('CtrlShiftF10');
    await expect.poll(() => writes(p)).toEqual([{ OverlayKey: 'Ctrl+Shift+F10' }]);
    await key.click();
    await p.page.keyboard.press('Shift');
    await p.page.keyboard.press('Control+F5');
    await expect.poll(() => writes(p)).toEqual([{ OverlayKey: 'Ctrl+Shift+F10' }, { OverlayKey: 'Ctrl+F5' }]);
    await shot(p, 'graphics-keys-en-1180x720');
  });

  it('shows the expert sections only while the expert switch is on', async () => {
    const p = await graphics();
    await p.page.getByRole('tab', { name: 'All settings' }).click();
    const sections = p.page.getByRole('navigation', { name: 'All settings' }).getByRole('button');
    await expect.poll(() => sections.count()).toBe(14);
    await p.page.getByRole('switch', { name: 'Expert settings' }).click();
    await expect.poll(() => sections.count()).toBe(18);
    expect(await sections.last().textContent()).toBe('Zones');
  });

  it('dims the relief rows while Relief is off and names the condition', async () => {
    const p = await graphics(replies({ read_settings: { ok: settingsFile({ LightShafts: '1', ShaftMemory: '1' }) } }));
    await p.page.getByRole('tab', { name: 'All settings' }).click();
    await p.page.getByRole('button', { name: 'Relief' }).click();
    const warnings = p.page.getByText('Needs “Relief”', { exact: true });
    await expect.poll(() => warnings.count()).toBe(16);
    await shot(p, 'graphics-relief-en-1180x720');
    await p.page.getByRole('switch', { name: 'Relief', exact: true }).click();
    await expect.poll(() => warnings.count()).toBe(0);
    await p.page.getByRole('button', { name: 'Light shafts' }).click();
    await expect.poll(() => p.page.getByText('Only when “Reuse shafts” is off').count()).toBe(2);
  });

  it('finds settings by their French words and by their English labels', async () => {
    const status = installedStatus({ prefs: { language: 'fr' } });
    const p = await graphics(baseReplies(status));
    await p.page.getByRole('tab', { name: 'Tous les réglages' }).click();
    const search = p.page.getByRole('searchbox');
    // The rows of the tab shown; the presets' stay, hidden.
    const rows = () =>
      p.page.getByRole('tabpanel').locator('[data-setting]').evaluateAll((found) => found.map((r) => r.getAttribute('data-setting')));
    await search.fill('lumiere de la lanterne');
    await expect.poll(rows).toContain('LanternLight');
    await search.fill('Aerial perspective');
    await expect.poll(rows).toEqual(['AerialPerspective']);
    await search.fill('zzz');
    await expect.poll(() => p.page.getByText('zzz', { exact: false }).count()).toBe(1);
    await shot(p, 'graphics-search-fr-1180x720');
  });

  it('moves the comparer with the arrow keys and the carousel with its buttons', async () => {
    const p = await graphics();
    await p.page.getByRole('tab', { name: 'Compare' }).click();
    const slider = p.page.getByRole('slider', { name: /Drag to compare/ });
    await slider.focus();
    await p.page.keyboard.press('ArrowRight');
    await p.page.keyboard.press('ArrowRight');
    await expect.poll(() => slider.getAttribute('aria-valuenow')).toBe('60');
    await p.page.keyboard.press('ArrowLeft');
    await expect.poll(() => slider.getAttribute('aria-valuenow')).toBe('55');
    await p.page.getByRole('button', { name: 'Previous' }).click();
    expect(await p.page.getByRole('button', { name: '10 / 10' }).getAttribute('aria-current')).toBe('true');
    await p.page.getByRole('button', { name: 'Next' }).press('Enter');
    expect(await p.page.getByRole('button', { name: '1 / 10' }).getAttribute('aria-current')).toBe('true');
    const box = (await slider.boundingBox())!;
    await p.page.mouse.click(box.x + box.width * 0.25, box.y + box.height / 2);
    await expect.poll(() => slider.getAttribute('aria-valuenow')).toBe('25');
  });

  it('toasts a rollback without an earlier version', async () => {
    const p = await graphics(replies({ rollback_emberlith: { err: 'noBackup|' } }));
    await p.page.getByRole('button', { name: 'More' }).click();
    await p.page.getByRole('menuitem', { name: 'Back to the earlier Emberlith' }).click();
    await p.page.locator('[data-tone="danger"]').getByText('There is no earlier version to go back to.').waitFor();
  });

  it.for(['en', 'fr'])('takes one rollback at a time, showing that it works (%s)', async (language) => {
    const p = await graphics(baseReplies(installedStatus({ prefs: { language } }), { rollback_emberlith: { hang: true } }));
    const more = p.page.getByRole('button', { name: /^(More|Plus)/ });
    await more.click();
    await p.page.getByRole('menuitem').first().click();
    await expect.poll(() => more.isDisabled()).toBe(true);
    await shotBoth(p, `graphics-rollback-working-${language}`);
    await release(p, 'rollback_emberlith', { ok: '0.6.0' });
    await p.page.locator('[data-tone="success"]').waitFor();
    await expect.poll(() => more.isEnabled()).toBe(true);
    expect(await callsTo(p, 'rollback_emberlith')).toHaveLength(1);
  });

  it('writes nothing to the renderer when switching off could not be saved', async () => {
    const p = await graphics(replies({ set_prefs: { err: 'cannotWrite|prefs.json' } }));
    await p.page.getByRole('switch', { name: 'Graphics' }).click();
    await p.page.locator('[data-tone="danger"]').waitFor();
    // Whatever a write would have sent was due 250 ms after the switch; the next write comes after it.
    await p.page.getByRole('button', { name: /^Performance/ }).click();
    await expect.poll(() => writes(p)).toHaveLength(1);
    expect(Object.keys((await writes(p))[0] as object)).not.toContain('PlainGame');
  });

  it('asks before uninstalling, then calls the command without changing the preference', async () => {
    const p = await graphics(replies({ uninstall_emberlith: { ok: null } }));
    await p.page.getByRole('button', { name: 'More' }).click();
    await p.page.getByRole('menuitem', { name: 'Remove Emberlith' }).click();
    const dialog = p.page.getByRole('alertdialog');
    await dialog.waitFor();
    await shot(p, 'graphics-uninstall-en-1180x720');
    await dialog.getByRole('button', { name: 'Remove Emberlith' }).click();
    await p.page.locator('[data-tone="success"]').waitFor();
    const cmds = (await p.calls()).map((c) => c.cmd);
    expect(cmds.filter((c) => c === 'uninstall_emberlith')).toHaveLength(1);
    expect(cmds).not.toContain('set_prefs');
  });

  it('switches off with the preference and the plain game', async () => {
    const off = installedStatus({ prefs: { emberlith: false } });
    const p = await graphics(baseReplies(installedStatus(), { set_prefs: { ok: off } }));
    await p.page.getByRole('switch', { name: 'Graphics' }).click();
    await expect.poll(() => writes(p)).toEqual([{ Enable: '1', PlainGame: '1' }]);
    const prefs = (await callsTo(p, 'set_prefs')).map((c) => c.args.prefs);
    expect(prefs).toEqual([{ emberlith: false }]);
    await p.page.getByText('Emberlith is off', { exact: false }).waitFor();
    await shot(p, 'graphics-off-en-1180x720');
  });

  it('says "not installed" when an install run ends without the package', async () => {
    const p = await graphics(baseReplies(missing, { read_settings: { err: 'notInstalled|' }, install_emberlith: { ok: null } }));
    await shot(p, 'graphics-install-en-1180x720');
    await p.page.getByRole('button', { name: 'Install Emberlith' }).click();
    await p.page.locator('[data-tone="danger"]').getByText('Emberlith is not installed.').waitFor();
    expect(await p.page.locator('[data-tone="success"]').count()).toBe(0);
  });

  it('shows install progress with a total of 0 and above 0', async () => {
    const p = await graphics(baseReplies(missing, { read_settings: { err: 'notInstalled|' }, install_emberlith: { hang: true } }));
    await p.page.getByRole('button', { name: 'Install Emberlith' }).click();
    await p.emit('progress', { step: 'emberlith', name: 'Emberlith', done: 0, total: 0, speed: 0, index: 0, count: 1 });
    const bar = p.page.getByRole('progressbar', { name: 'Installing Emberlith…' });
    await expect.poll(() => bar.getAttribute('aria-valuenow')).toBe('0');
    await p.emit('progress', { step: 'emberlith', name: 'Emberlith', done: 12_000_000, total: 48_000_000, speed: 0, index: 0, count: 1 });
    await expect.poll(() => bar.getAttribute('aria-valuenow')).toBe('25');
    await shot(p, 'graphics-installing-en-1180x720');
  });

  it.for(['en', 'fr'])('photographs each tab at both sizes (%s)', async (language) => {
    const status = installedStatus({ prefs: { language } });
    const p = await graphics(baseReplies(status));
    for (const [i, tab] of ['presets', 'all', 'compare'].entries()) {
      await shotBoth(p, `graphics-${tab}-${language}`, () => p.page.getByRole('tab').nth(i).click());
    }
  });
});
