// The set-up that the screen tests share: one page server for the file, one page at a time, and
// the check that every test ends without a page error, a console error or a policy violation.
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus } from '../src/api/types';
import presets from '../src/settings/presets.json';
import schema from '../src/settings/schema.json';
import type { FakeCall, FakeReply, FakeScript } from '../src/shell/fake';
import { showsAlone } from './frames';
import { openPage, type OpenPage } from './harness';
import { servePage, type PageServer } from './server';

export const pageDir = process.env.VL_PAGE_DIR ?? resolve(import.meta.dirname, '../../build/ui/dist');
export const shotDir = process.env.VL_SCREENSHOT_DIR ?? resolve(import.meta.dirname, '../../build/ui/screenshots');

export const settingsFile = (values: Record<string, string> = {}) => ({
  schema,
  presets,
  values,
  path: '/games/wow/Emberlith/Quennmist.ini',
});

/** The usual answers for a page start, with `status` answering set_prefs too, and its language
 * preference handed over at start as the launcher does. */
export const replies = (status: LauncherStatus = makeStatus(), extra: FakeScript['replies'] = {}): FakeScript => ({
  language: status.prefs.language,
  replies: {
    status: { ok: status },
    set_prefs: { ok: status },
    read_settings: { ok: settingsFile() },
    write_settings: { ok: settingsFile() },
    news: { ok: { updated: '', announcements: [], changelog: [] } },
    launcher_update: { ok: null },
    play: { ok: null },
    ...extra,
  },
});

export function pageSession() {
  let server: PageServer;
  let open: OpenPage | undefined;
  let opening: Promise<OpenPage> | undefined;

  beforeAll(async () => {
    server = await servePage(pageDir);
    await mkdir(shotDir, { recursive: true });
  });
  afterAll(() => server.close());
  afterEach(async () => {
    // A test that gave up while its page was opening: the opening goes on, and the page ends here
    // once it is up.
    const started = await opening?.catch(() => undefined);
    opening = undefined;
    if (open) {
      await finish();
    } else {
      await started?.close();
    }
  });

  async function finish() {
    const page = open!;
    open = undefined;
    let problems: string[];
    try {
      problems = await page.problems();
    } finally {
      await page.close();
    }
    expect(problems).toEqual([]);
  }

  return {
    async start(script: FakeScript, options: Parameters<typeof openPage>[2] = {}) {
      opening = openPage(server.origin, script, options);
      open = await opening;
      opening = undefined;
      return open;
    },
    /** Ends the open page early, with the same checks. */
    finish,
  };
}

/** Settles every call of `cmd` left hanging by a `hang` reply. */
export const release = (p: OpenPage, cmd: string, reply: FakeReply) =>
  p.page.evaluate(
    ([c, r]) => (window as unknown as { __fake: { release(c: string, r: FakeReply): void } }).__fake.release(c, r),
    [cmd, reply] as const,
  );

export const callsTo = async (p: OpenPage, cmd: string): Promise<FakeCall[]> =>
  (await p.calls()).filter((c) => c.cmd === cmd);

/** Waits until every animation that ends has ended: an endless one (a spinner) never does. */
export const animationsEnded = (p: OpenPage) =>
  p.page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
  );

/** Waits until `screen`'s place shows alone, its fade in ended. No animation running is not
 * enough: none runs between the end of the fade out of the screen left and the start of the
 * next one's fade in, which starts as the place shows. */
export async function screenShown(p: OpenPage, screen: string) {
  await p.page.waitForFunction(showsAlone, screen);
  await animationsEnded(p);
}

export async function shot(p: OpenPage, name: string) {
  await p.page.evaluate(() => document.fonts.ready);
  // A screen or step still sliding in is not what the player ends up seeing. A screen change runs
  // the old screen's exit, a pause of a few frames, then the new one's entry: the page has settled
  // once no animation that ends has run, nor any inline style changed, for a quarter of a second.
  await p.page.waitForFunction(async () => {
    const ending = () =>
      document.getAnimations().filter((a) => a.playState !== 'finished' && a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(ending().map((a) => a.finished.catch(() => undefined)));
    const styles = () => Array.from(document.querySelectorAll('[style]'), (e) => e.getAttribute('style')).join('|');
    const before = styles();
    await new Promise((r) => setTimeout(r, 250));
    return styles() === before && ending().length === 0;
  });
  await p.page.screenshot({ path: `${shotDir}/${name}.png`, animations: 'disabled' });
}

/** Photographs the page at both window sizes. */
export async function shotBoth(p: OpenPage, name: string, before?: () => Promise<void>) {
  for (const [width, height] of [
    [1180, 720],
    [1000, 640],
  ]) {
    await p.page.setViewportSize({ width, height });
    await before?.();
    await shot(p, `${name}-${width}x${height}`);
  }
}
