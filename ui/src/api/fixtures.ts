// Records for tests: a plausible status with everything in order, changed by what a test needs.
import type { LauncherStatus, Prefs } from './types';

export function makePrefs(overrides: Partial<Prefs> = {}): Prefs {
  return {
    gameDir: '/games/wow',
    realm: 'veskaroth',
    channel: 'stable',
    language: null,
    afterPlay: 'minimize',
    emberlith: true,
    pendingPreset: null,
    downloadLimit: 0,
    autoUpdate: true,
    accountName: null,
    installId: '0123456789abcdef0123456789abcdef',
    signedInAs: null,
    autoLogin: true,
    security: null,
    startWith: null,
    sendCrashes: true,
    cacheClearedFor: null,
    ...overrides,
  };
}

export function makeStatus(
  overrides: Omit<Partial<LauncherStatus>, 'prefs'> & { prefs?: Partial<Prefs> } = {},
): LauncherStatus {
  const { prefs, ...rest } = overrides;
  return {
    prefs: makePrefs(prefs),
    game: { path: '/games/wow', ok: true, locale: 'enUS', problem: null },
    online: true,
    feed: {
      realmlist: 'logon.veskaroth.example',
      realms: [
        {
          id: 'veskaroth',
          name: 'Veskaroth',
          tagline: { en: 'The first realm', fr: 'Le premier royaume' },
          patches: ['patch-V.MPQ'],
          image: '/realms/veskaroth.webp',
          accent: 'gold',
          hidden: false,
          minSecurity: 0,
          managePatches: true,
          badge: null,
          backgrounds: [],
          cacheStamp: '',
        },
      ],
      patchesUrl: 'https://veskaroth.example/patches',
      emberlith: { stable: 'https://veskaroth.example/emberlith/stable.json' },
      news: [],
      files: [],
      notice: null,
    },
    emberlith: { installed: null, available: null, enabled: true, held: false },
    pending: [],
    patches: [],
    running: false,
    launcherVersion: '0.1.40',
    platform: 'linux',
    ...rest,
  };
}
