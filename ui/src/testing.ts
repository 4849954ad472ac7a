// Shared by the unit tests: a fake bridge on `window.veskaroth` with replies for a page start.
import { makeStatus } from './api/fixtures';
import type { SettingsFile } from './api/types';
import { createFakeBridge, type FakeBridge, type FakeReply } from './shell/fake';

export const settingsFile: SettingsFile = {
  schema: { essentials: [], sections: [], settings: {} },
  presets: { default: '', presets: [] },
  values: { FXAA: '1', Bloom: '0' },
  path: '/games/wow/Quennmist.ini',
};

export function installFakeBridge(replies: Record<string, FakeReply | FakeReply[]> = {}): FakeBridge {
  const fake = createFakeBridge(
    {
      replies: {
        status: { ok: makeStatus() },
        read_settings: { ok: settingsFile },
        news: { ok: { updated: '1', announcements: [], changelog: [] } },
        launcher_update: { ok: null },
        ...replies,
      },
    },
    document,
  );
  Object.defineProperty(window, 'veskaroth', { value: fake, configurable: true });
  return fake;
}

export const callsOf = (fake: FakeBridge, cmd: string) => fake.calls.filter((c) => c.cmd === cmd);
