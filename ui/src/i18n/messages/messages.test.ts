import { describe, expect, it } from 'vitest';
import { formatMessage } from '../format';
import en from './en';
import fr from './fr';

type Table = Record<string, string>;
const tables: [string, Table][] = [
  ['en', en],
  ['fr', fr],
];

const placeholderNames = (text: string): string[] =>
  [...text.matchAll(/\{\s*([A-Za-z0-9_]+)/g)].map((m) => m[1]).filter((v, i, all) => all.indexOf(v) === i).sort();

describe('message tables', () => {
  it('hold the same 357 keys in the same order', () => {
    expect(Object.keys(en)).toHaveLength(357);
    expect(Object.keys(fr)).toEqual(Object.keys(en));
  });

  it('have as many keys in each family as the page uses', () => {
    const families: Record<string, number> = {};
    for (const key of Object.keys(en)) {
      const family = key.split('.')[0];
      families[family] = (families[family] ?? 0) + 1;
    }
    expect(families).toEqual({
      nav: 7, home: 32, titleBar: 2, step: 11, news: 10, graphics: 46, preset: 8, guide: 22, settings: 62,
      crash: 1, toasts: 1, onboarding: 19, game: 5, error: 25, reports: 14, weather: 4, map: 5, signin: 15, account: 6,
      character: 7, shop: 9, tools: 24, race: 10, class: 10, common: 2,
    });
  });

  it('use the same placeholder names in both languages', () => {
    for (const key of Object.keys(en)) {
      expect(placeholderNames(fr[key as keyof typeof fr]), key).toEqual(placeholderNames(en[key as keyof typeof en]));
    }
  });

  it('have no empty text', () => {
    for (const [lang, table] of tables) {
      for (const [key, text] of Object.entries(table)) expect(text.trim(), `${lang} ${key}`).not.toBe('');
    }
  });
});

// Every text whose wording is fixed, exactly as it must read. error.noRunner carries this build's
// wording (Wine on Linux).
const goldenEnglish: Table = {
  'error.busy': 'An update is already running.',
  'error.noGame': 'Choose the game folder first, in Settings.',
  'error.notGame': 'This folder is not a World of Warcraft 3.3.5a client: {detail}',
  'error.gameRunning': 'Close the game first: its files cannot be changed while it runs.',
  'error.notPublished': '{detail} is not available right now. Please try again later.',
  'error.cannotWrite': '{detail} could not be written. The game or an antivirus may be using it.',
  'error.locked': 'A game file is in use by another program (the game or an antivirus). Close it and try again.',
  'error.cannotStart': 'Wow.exe could not be started.',
  'error.noRunner':
    "No Wine installation was found to start the game. Install Wine with your system's package manager, then try again.",
  'error.setupFailed': "Preparing the world's lights and water failed (details in Emberlith\\setup.log).",
  'error.notInstalled': 'Emberlith is not installed.',
  'error.noBackup': 'There is no earlier version to go back to.',
  'error.damaged': 'The download of {detail} arrived damaged. Please try again.',
  'error.badPackage': 'The downloaded Emberlith package is not valid. Please try again later.',
  'error.other': 'Unexpected error',
  'error.tooMany': 'You have sent many reports in a short time. Please try again a little later.',
  'error.messageTooShort': 'Say in a few words what looks wrong.',
  'error.reportFailed': 'The report could not be sent. Please try again later.',
  'error.invalidCredentials': 'Wrong account name or password.',
  'error.totpRequired': 'Enter your authenticator code.',
  'error.totpInvalid': 'This authenticator code is not right. Use the current one.',
  'error.tooManyAttempts': 'Too many attempts. Please wait 15 minutes.',
  'error.tooManyAttemptsIp': 'Too many attempts from this connection. Please wait 15 minutes.',
  'error.signedOut':
    'You were signed out of the launcher (password changed, or signed out elsewhere). Please sign in again.',

  'step.patch': 'Downloading {name}',
  'step.patchAside': 'Setting {name} aside for this realm',
  'step.patchBack': 'Putting {name} back',
  'step.emberlith': 'Installing Emberlith {to}',
  'step.setup': "Preparing the world's lights and water (once, about 30 seconds)",
  'step.file': 'Downloading {name}',
  'step.fileAside': 'Setting {name} aside for this realm',
  'step.fileBack': 'Putting {name} back',
  'step.realmlist': 'Setting the realm list',
  'step.launch': 'Starting the game\u2026',
  'step.done': 'Up to date',

  'home.ready': 'Ready to play',
  'home.checking': 'Checking for updates\u2026',
  'home.offline': 'Offline: the game starts without updating',
  'home.pending': '{count, plural, one {# update} other {# updates}} to install \u00b7 {size}',
  'home.pendingNoSize': '{count, plural, one {# change} other {# changes}} to apply',
  'home.running': 'The game is running',
  'home.runningPending': 'Updates will be installed the next time the game starts',
  'home.paused': 'Download paused',
  'home.pausedHint': 'It goes on from where it stopped, even after the launcher was closed.',
  'home.resumeDownload': 'Resume',
  'home.pause': 'Pause the download',
  'home.retry': 'Try again',
  'home.left': '{time} left',
  'home.step': 'step {index} of {count}',
  'home.details': 'See what',
  'home.toInstall': 'To install',
  'home.toInstallHint': 'Installed when you press Play, or right away when the launcher opens (Settings).',
  'home.play': 'Play',
  'home.inGame': 'In game',
  'home.updating': 'Updating',
  'home.resume': 'Resume',
  'home.graphicsOn': 'Enhanced graphics \u00b7 {preset}',
  'home.graphicsOff': 'Enhanced graphics off',
  'home.noGame': 'Choose your World of Warcraft folder to play',
  'home.chooseFolder': 'Choose the folder',
  'home.launcherUpdateTitle': 'Updating the launcher',
  'home.launcherUpdate': 'Installing version {version}; the launcher then starts again.',
  'titleBar.update': 'Update',
  'titleBar.updateHint': 'Version {version} of the launcher is out: install it now. The launcher starts again by itself.',
  'crash.sent': 'The game crashed: report #{id} was sent to the team so that we can fix it.',

  'game.ok': 'World of Warcraft 3.3.5a \u00b7 {locale}',
  'game.missing': 'This folder no longer exists',
  'game.noWow': 'No Wow.exe in this folder',
  'game.notWotlk': 'This is not World of Warcraft 3.3.5a (build 12340)',
  'game.noLocale': "The client's language folder is missing in Data",

  'settings.checked': 'Checked: {result}',
  'settings.upToDate': 'everything is up to date',
  'settings.rolledBack': 'Back to Emberlith {version}',
  'settings.launcherCurrent': 'The launcher is up to date',
  'settings.launcherVersion': 'Launcher {version}',
  'graphics.version': 'Emberlith {version}',
  'graphics.updateReady': 'Version {version} is installed the next time you press Play',
  'graphics.viewOff': "Client's cap (791 yd)",
  'graphics.restart': 'Takes effect at the next start of the game',
  'graphics.needs': 'Needs \u201c{setting}\u201d',
  'graphics.needsNot': 'Only when \u201c{setting}\u201d is off',
  'graphics.needsChoice': 'Needs \u201c{setting}\u201d on',
  'graphics.reset': 'Back to default ({value})',
  'graphics.noResults': 'No setting matches \u201c{query}\u201d',
  'graphics.results': '{count, plural, one {# setting} other {# settings}}',
  'graphics.custom': 'Custom',
  'character.count': '{count, plural, one {# character} other {# characters}}',
  'character.level': 'Level {level}',
  'character.none': 'No character on {realm} yet: your first one is waiting!',
  'reports.spot': 'Place {number}',
  'reports.sent': 'Sent \u00b7 report #{id} \u00b7 {date}',
  'reports.thanks': 'Thank you! Report #{id} was sent to the team.',
  'reports.account': 'Your account name ({name}) too, so we can answer you.',
  'account.shopOf': '{realm} shop',
  'account.signedInAs': 'Signed in as {name}',
  'signin.signedInAs': 'Signed in as {name}',
  'map.other': 'Instance {id}',

  'map.0': 'Eastern Kingdoms',
  'map.1': 'Kalimdor',
  'map.530': 'Outland',
  'map.571': 'Northrend',
  'weather.clear': 'Clear',
  'weather.rain': 'Rain',
  'weather.snow': 'Snow',
  'weather.sand': 'Sandstorm',
  'race.1': 'Human',
  'race.2': 'Orc',
  'race.3': 'Dwarf',
  'race.4': 'Night Elf',
  'race.5': 'Undead',
  'race.6': 'Tauren',
  'race.7': 'Gnome',
  'race.8': 'Troll',
  'race.10': 'Blood Elf',
  'race.11': 'Draenei',
  'class.1': 'Warrior',
  'class.2': 'Paladin',
  'class.3': 'Hunter',
  'class.4': 'Rogue',
  'class.5': 'Priest',
  'class.6': 'Death Knight',
  'class.7': 'Shaman',
  'class.8': 'Mage',
  'class.9': 'Warlock',
  'class.11': 'Druid',
  'nav.play': 'Play',
  'nav.news': 'News',
  'nav.graphics': 'Graphics',
  'nav.shop': 'Shop',
  'nav.tools': 'Tools',
  'nav.guide': 'Guide',
  'nav.settings': 'Settings',
  'settings.afterPlay.minimize': 'Minimise the launcher',
  'settings.afterPlay.close': 'Close the launcher',
  'settings.afterPlay.stay': 'Keep the launcher open',
  'settings.patch.active': 'In use',
  'settings.patch.aside': 'Kept aside',
  'settings.patch.outdated': 'Update available',
  'settings.patch.missing': 'Downloaded when needed',
  'preset.performance': 'Performance',
  'preset.balanced': 'Balanced',
  'preset.ultra': 'Ultra',
  'preset.quality': 'Look',
  'preset.speed': 'Smoothness',
  'tools.armory': 'Armory',
  'tools.guilds': 'Guilds',
  'tools.pvp': 'PvP Ladder',
  'tools.hall-of-fame': 'Hall of Fame',
  'tools.realm-firsts': 'Realm Firsts',
  'tools.progression': 'Guild Progression',
  'tools.calendar': 'Live Calendar',
  'tools.population': 'Population',
  'tools.codex': 'Codex',
  'tools.talents': 'Talent Calculator',
  'tools.black-market': 'Black Market',
};

const goldenFrench: Table = {
  'home.pending': '{count, plural, one {# mise \u00e0 jour} other {# mises \u00e0 jour}} \u00e0 installer \u00b7 {size}',
  'home.left': 'encore {time}',
  'home.step': '\u00e9tape {index} sur {count}',
  'graphics.viewOff': 'Limite du jeu (791 m)',
  'step.done': '\u00c0 jour',
  'home.ready': 'Pr\u00eat \u00e0 jouer',
  'error.other': 'Erreur inattendue',
  'error.noRunner':
    "Aucune installation de Wine n'a \u00e9t\u00e9 trouv\u00e9e pour lancer le jeu. Installez Wine avec le gestionnaire de paquets de votre syst\u00e8me, puis r\u00e9essayez.",
};

describe('golden texts', () => {
  it.each(Object.entries(goldenEnglish))('English %s', (key, text) => {
    expect((en as Table)[key]).toBe(text);
  });

  it.each(Object.entries(goldenFrench))('French %s', (key, text) => {
    expect((fr as Table)[key]).toBe(text);
  });

  it("name the service's host in error.offline from the origin read at run time", () => {
    const host = { host: 'launcher.test.example' };
    expect(formatMessage(en['error.offline'], host, 'en')).toBe(
      'launcher.test.example cannot be reached. Check your connection.',
    );
    expect(formatMessage(fr['error.offline'], host, 'fr')).toMatch(/^launcher\.test\.example /);
    for (const [, table] of tables) expect(table['error.offline']).not.toMatch(/veskaroth\.example/);
  });
});

describe('plural texts', () => {
  it.each([
    [0, '0 mise \u00e0 jour \u00e0 installer \u00b7 3 Mo'],
    [1, '1 mise \u00e0 jour \u00e0 installer \u00b7 3 Mo'],
    [2, '2 mises \u00e0 jour \u00e0 installer \u00b7 3 Mo'],
  ])('French puts %i in the right form', (count, text) => {
    expect(formatMessage(fr['home.pending'], { count, size: '3 Mo' }, 'fr')).toBe(text);
  });

  it.each([
    [0, '0 updates to install \u00b7 3 MB'],
    [1, '1 update to install \u00b7 3 MB'],
    [2, '2 updates to install \u00b7 3 MB'],
  ])('English puts %i in the right form', (count, text) => {
    expect(formatMessage(en['home.pending'], { count, size: '3 MB' }, 'en')).toBe(text);
  });
});

// What the native side and the schema can hand the page, each of which becomes a message key.
const builtKeys = [
  ...['patch', 'patchAside', 'patchBack', 'emberlith', 'setup', 'file', 'fileAside', 'fileBack', 'realmlist', 'launch', 'done'].map(
    (kind) => `step.${kind}`,
  ),
  ...[
    'busy', 'noGame', 'notGame', 'gameRunning', 'notPublished', 'cannotWrite', 'locked', 'cannotStart', 'noRunner',
    'setupFailed', 'notInstalled', 'noBackup', 'damaged', 'badPackage', 'offline', 'tooMany', 'messageTooShort',
    'reportFailed', 'invalidCredentials', 'totpRequired', 'totpInvalid', 'tooManyAttempts', 'tooManyAttemptsIp',
    'signedOut', 'other',
  ].map((code) => `error.${code}`),
  ...['missing', 'noWow', 'notWotlk', 'noLocale'].map((problem) => `game.${problem}`),
  ...['clear', 'rain', 'snow', 'sand'].map((kind) => `weather.${kind}`),
  ...['active', 'aside', 'outdated', 'missing'].map((state) => `settings.patch.${state}`),
  ...['minimize', 'close', 'stay'].map((value) => `settings.afterPlay.${value}`),
  ...['play', 'news', 'graphics', 'shop', 'tools', 'guide', 'settings'].map((screen) => `nav.${screen}`),
  ...['toggle', 'overlay', 'lantern', 'relief', 'spot', 'region'].flatMap((id) => [`guide.${id}.title`, `guide.${id}.text`]),
  ...[
    'armory', 'guilds', 'pvp', 'hall-of-fame', 'realm-firsts', 'progression', 'calendar', 'population', 'codex',
    'talents', 'black-market',
  ].flatMap((key) => [`tools.${key}`, `tools.${key}.hint`]),
];

describe('keys built from data', () => {
  it.each(builtKeys)('%s has a text in both languages', (key) => {
    for (const [, table] of tables) expect(key in table, key).toBe(true);
  });

  it('every preset of the built-in presets has a name and a help text', async () => {
    const presets = (await import('../../settings/presets.json')).default;
    for (const { id } of presets.presets) {
      for (const [, table] of tables) {
        expect(table[`preset.${id}`]).toBeTruthy();
        expect(table[`preset.${id}.help`]).toBeTruthy();
      }
    }
  });

  it("takes an item's version in step.emberlith", () => {
    expect(formatMessage(en['step.emberlith'], { name: 'Emberlith', to: '0.7.1' }, 'en')).toBe('Installing Emberlith 0.7.1');
  });
});

describe('every text goes through the formatter', () => {
  const args = {
    count: 2, size: '3 MB', name: 'n', to: 't', index: 1, time: '1m', version: '1.0', preset: 'p', detail: 'd',
    locale: 'enUS', setting: 's', value: 'v', query: 'q', realm: 'r', level: 80, id: 7, date: 'x', number: 3,
    result: 'ok', host: 'h',
  };

  it.each(tables)('%s: no brace is left after formatting', (lang, table) => {
    for (const [key, text] of Object.entries(table)) {
      expect(formatMessage(text, args, lang), `${lang} ${key}`).not.toMatch(/[{}]/);
    }
  });

  it('keeps the apostrophes of French texts', () => {
    expect(formatMessage(fr['step.emberlith'], { to: '0.7.1' }, 'fr')).toBe("Installation d'Emberlith 0.7.1");
    expect(formatMessage(fr['error.noGame'], { detail: '' }, 'fr')).toBe(fr['error.noGame']);
  });
});
