import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus } from '../src/api/types';
import presets from '../src/settings/presets.json';
import schema from '../src/settings/schema.json';
import type { FakeScript } from '../src/shell/fake';
import { openPage, type OpenPage } from './harness';
import { servePage, type PageServer } from './server';

const pageDir = process.env.VL_PAGE_DIR ?? resolve(import.meta.dirname, '../../build/ui/dist');
const shotDir = process.env.VL_SCREENSHOT_DIR ?? resolve(import.meta.dirname, '../../build/ui/screenshots');

const installedStatus = (over: Parameters<typeof makeStatus>[0] = {}): LauncherStatus =>
  makeStatus({
    emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
    ...over,
  });

const settingsFile = (values: Record<string, string> = {}) => ({
  schema,
  presets,
  values,
  path: '/games/wow/Emberlith/Quennmist.ini',
});

const replies = (extra: FakeScript['replies'] = {}): FakeScript => ({
  replies: {
    status: { ok: installedStatus() },
    set_prefs: { ok: installedStatus() },
    read_settings: { ok: settingsFile() },
    write_settings: { ok: settingsFile() },
    news: { ok: { updated: '', announcements: [], changelog: [] } },
    launcher_update: { ok: null },
    ...extra,
  },
});

let server: PageServer;
let open: OpenPage | undefined;

beforeAll(async () => {
  server = await servePage(pageDir);
  await mkdir(shotDir, { recursive: true });
});
afterAll(() => server.close());

afterEach(async () => {
  if (open) {
    const problems = await open.problems();
    await open.close();
    open = undefined;
    expect(problems).toEqual([]);
  }
});

async function graphics(script: FakeScript = replies(), options: Parameters<typeof openPage>[2] = {}) {
  open = await openPage(server.origin, script, options);
  await open.page.getByRole('navigation').getByRole('button', { name: /^(Graphics|Graphismes)$/ }).click();
  await open.page.getByRole('heading', { level: 1 }).waitFor();
  return open;
}

const writes = async (p: OpenPage) => (await p.calls()).filter((c) => c.cmd === 'write_settings').map((c) => c.args.values);
const shot = async (p: OpenPage, name: string) => {
  await p.page.evaluate(() => document.fonts.ready);
  await p.page.screenshot({ path: `${shotDir}/${name}.png`, animations: 'disabled' });
};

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

  it('photographs each state in English and French at both sizes', async () => {
    for (const language of ['en', 'fr']) {
      const status = installedStatus({ prefs: { language } });
      const p = await graphics(replies({ status: { ok: status }, set_prefs: { ok: status } }));
      for (const [w, h] of [
        [1180, 720],
        [1000, 640],
      ]) {
        await p.page.setViewportSize({ width: w, height: h });
        await p.page.getByRole('tab').first().click();
        await shot(p, `graphics-presets-${language}-${w}x${h}`);
        await p.page.getByRole('tab').nth(1).click();
        await shot(p, `graphics-all-${language}-${w}x${h}`);
        await p.page.getByRole('tab').nth(2).click();
        await shot(p, `graphics-compare-${language}-${w}x${h}`);
      }
      const problems = await p.problems();
      await p.close();
      open = undefined;
      expect(problems).toEqual([]);
    }
  });
});
