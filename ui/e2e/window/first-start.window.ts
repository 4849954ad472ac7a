import { execFile } from 'node:child_process';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { afterAll, afterEach, beforeAll, describe, expect, it, onTestFailed } from 'vitest';
import { shotDir, startLauncher, waitUntil, type Launcher } from './launcher';
import { open, openingFramesOf } from './tour';

let l: Launcher;
let starting: Promise<Launcher> | undefined;

beforeAll(async () => {
  starting = startLauncher();
  l = await starting;
});
// A start that gave up on its time limit goes on: once it ends, what it started ends too.
afterAll(async () => {
  await (await starting?.catch(() => undefined))?.close();
});
// Every step leaves the page without a console error or a picture that failed to load.
afterEach(async () => {
  expect(await l.problems()).toEqual([]);
});

/** A failed step leaves its screenshots and what the processes printed. */
function onFailure(name: string) {
  onTestFailed(async () => {
    await l.shot(`window-failed-${name}`).catch(() => undefined);
    console.error(l.output().slice(-200).join('\n'));
  });
}

const playButton = () => l.driver.wait(until.elementLocated(By.css('main button.play-button')), 15_000);

// One player's first start, in order: each step builds on the one before.
describe('a first start on the demo service', () => {
  it('goes through the assistant, then installs the patches and the graphics package with progress', async () => {
    onFailure('assistant');
    await l.sees('Welcome to Veskaroth');
    await l.shot('window-welcome-en');
    await l.click("Let's start");
    await (await l.listedGame()).click();
    await l.shot('window-game-en');
    await l.click('Next');
    await l.sees('Glaswynde');
    await l.shot('window-realm-en');
    await l.click('Next');
    await (await l.driver.wait(until.elementLocated(By.xpath("//button[starts-with(normalize-space(.), 'Balanced')]")), 15_000)).click();
    await l.shot('window-graphics-en');
    // The page notes every value its progress bars show: a poll from here misses what goes by
    // between two round trips on a busy machine, and the page replaces the bar as the steps change.
    await l.driver.executeScript(`
      const seen = (window.__progressValues = new Set());
      const note = () => document.querySelectorAll('main [role=progressbar][aria-valuenow]').forEach((b) => seen.add(b.getAttribute('aria-valuenow')));
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-valuenow'] });
    `);
    await l.click('Finish');

    // The first update starts by itself: its progress moves, then it ends with the game ready.
    await l.driver.wait(until.elementLocated(By.css('main [role=progressbar]')), 15_000, 'no progress shown');
    await l.shot('window-updating-en');
    await l.lacks('main [role=progressbar]', 90_000, 'the update never ends');
    const values: string[] = await l.driver.executeScript('return [...window.__progressValues]');
    expect(new Set(values).size).toBeGreaterThan(1);
    await l.sees('Ready to play');
    await l.sees('Enhanced graphics · Balanced');
    await l.shot('window-play-en');

    expect((await stat(join(l.game, 'Data/patch-Z.MPQ'))).size).toBe(48 << 20);
    // The package is in the game folder with the chosen preset written into its settings.
    await stat(join(l.game, 'Quennmist.dll'));
    expect(await readFile(join(l.game, 'Quennmist.ini'), 'utf8')).toMatch(/^LampCount\s*=\s*24\s*$/m);
  });

  it('signs in with the authenticator step', async () => {
    onFailure('sign-in');
    await l.click('Sign in');
    await l.type('Account name', 'guardian');
    await l.type('Password', 'demo' + Key.ENTER);
    await l.type('Authenticator code', '123456');
    await l.shot('window-sign-in-code-en');
    await l.driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ENTER));
    await l.lacks('[role=dialog]', 15_000, 'the dialog stays open');
    await l.control('button', 'guardian');
    await l.sees('Thalindra');
    await l.shot('window-signed-in-en');
  });

  it('starts the game through the runner and shows it running', async () => {
    onFailure('play');
    await (await playButton()).click();
    await l.sees('The game is running', 30_000);
    expect(await (await playButton()).getText()).toMatch(/in game/i);
    expect(await l.runnerLog()).toContain(join(l.game, 'Wow.exe'));
    await l.shot('window-in-game-en');
  });

  it('reads a news article', async () => {
    onFailure('news');
    await l.click('News');
    await l.click('Maintenance on Tuesday');
    await l.sees('about one hour');
    await l.shot('window-news-en');
  });

  it('reads every visit from the top, from its first frame on', async () => {
    onFailure('visits');
    // An area scrolls once its screen shows (after the one left has faded out) with what reads on
    // below it (a screen's part may still be on its way).
    const scrollDown = async (css: string): Promise<number> => {
      await l.driver.wait(
        () =>
          l.driver.executeScript(
            `const area = document.querySelector(arguments[0]);
            return !!area && !area.closest('[hidden]') && area.scrollHeight > area.clientHeight`,
            css,
          ),
        15_000,
        `${css} never shows with more than it holds`,
      );
      return l.driver.executeScript(`const area = document.querySelector(arguments[0]); area.scrollTop = area.scrollHeight; return area.scrollTop`, css);
    };
    // The first post reads on below the window; the settings too.
    await open(l, 'play');
    await open(l, 'news');
    await l.sees('Greatfather Winter');
    expect(await scrollDown('[data-screen=news] article')).toBeGreaterThan(0);
    await open(l, 'settings');
    expect(await scrollDown('[data-screen=settings]')).toBeGreaterThan(0);
    await open(l, 'play');
    await l.still();
    for (const [label, screen] of [
      ['News', 'news'],
      ['Settings', 'settings'],
    ]) {
      const frames = await openingFramesOf(l, label);
      expect(Array.isArray(frames), String(frames)).toBe(true);
      expect(frames.flat().filter((f) => f.screen === screen).length).toBeGreaterThan(0);
      expect(frames.flat().filter((f) => f.scrolled.length > 0)).toEqual([]);
    }
    await open(l, 'news');
    await l.shot('window-news-visit-en');
  });

  it('shows the tools with their pictures', async () => {
    onFailure('tools');
    await l.click('Tools');
    await l.sees('Armory');
    await l.driver.wait(
      async () => l.driver.executeScript('return [...document.querySelectorAll("main ul img")].every((i) => i.complete && i.naturalWidth > 0)'),
      15_000,
      'the tools\' pictures never show',
    );
    await l.shot('window-tools-en');
  });

  it('reports a marked place with its screenshot', async () => {
    onFailure('report');
    await l.click('Graphics');
    await l.click('Reports');
    const row = await l.driver.wait(
      until.elementLocated(By.xpath("//li[.//*[contains(text(), 'Instance 631') and contains(text(), 'indoors')]]")),
      15_000,
      'no indoor place',
    );
    await row.findElement(By.xpath(".//button[normalize-space(.)='Report']")).click();
    await (await l.driver.wait(until.elementLocated(By.css('[role=dialog] textarea')), 15_000)).sendKeys('The fog hides the far wall of this hall.');
    await l.driver.wait(
      async () => l.driver.executeScript('const i = document.querySelector("[role=dialog] img"); return !!i && i.complete && i.naturalWidth > 0'),
      15_000,
      'the screenshot never shows',
    );
    await l.shot('window-report-en');
    await l.click('Send');
    await l.sees(/Thank you! Report #\d+ was sent/);
    await l.driver.wait(async () => /Sent · report #\d+/.test(await row.getText()), 15_000, 'the place is not marked as reported');
    await l.shot('window-reported-en');
  });

  it('speaks French once chosen, on every screen', async () => {
    onFailure('french');
    await l.click('Settings');
    // The page's own list, not the engine's pop-up: photographed open, at the size it opened at.
    await l.click('Language');
    const french = await l.driver.wait(until.elementLocated(By.xpath("//*[@role='option'][normalize-space(.)='Français']")), 15_000);
    await l.still();
    await writeFile(join(shotDir, 'window-language-list-en-1180x720.png'), await l.driver.takeScreenshot(), 'base64');
    await french.click();
    await l.sees('Paramètres');
    await l.shot('window-settings-fr');
    await l.click('Actualités');
    await l.sees('Annonces');
    await l.shot('window-news-fr');
    await l.click('Graphismes');
    await l.sees('Préréglages');
    await l.shot('window-graphics-fr');
    await l.click('Jouer');
    await l.sees('Le jeu est lancé');
    await l.sees('Graphismes améliorés · Équilibré');
    await l.shot('window-in-game-fr');
  });

  it('sees the game end and is ready again', async () => {
    onFailure('game-ended');
    await l.quitGame();
    // A game that just started counts as running for a while even when no process shows yet.
    await l.sees('Prêt à jouer', 60_000);
    await l.shot('window-play-fr');
  });

  it.runIf(process.env.VL_LAUNCHER_NEXT)('takes the launcher update on the test channel and restarts as the new version', async () => {
    onFailure('update');
    const next = process.env.VL_NEXT_VERSION ?? '';
    const nextProgram = await readFile(process.env.VL_LAUNCHER_NEXT ?? '');
    await l.click('Paramètres');
    // The game does not run: the offered version installs at once.
    await l.click('Test');
    // The copy is replaced by the next version, and the launcher starts again from it: its process
    // then runs the file at the copy's path, no longer the old one that was replaced.
    await waitUntil('the copy replaced', async () => nextProgram.equals(await readFile(l.program)), 60_000);
    await waitUntil('the launcher restarted', async () => (await l.processes()).some((p) => p.current), 30_000);

    // Started again, the launcher shows its new version, with the language stored before handed to
    // the page at start, and finds nothing newer.
    await l.reopen();
    await l.sees(`v${next}`);
    expect(await l.driver.executeScript('return window.veskaroth.language')).toBe('fr');
    await l.click('Paramètres');
    await l.sees(`Lanceur ${next}`);
    await l.click('Rechercher une mise à jour du lanceur');
    await l.sees('Le lanceur est à jour');
    await l.shot('window-updated-fr');
  });

  it('opens the folder chooser titled in the words of its button', async () => {
    onFailure('chooser');
    await l.click('Paramètres');
    await l.click('Changer');
    await l.click('Choisir un dossier');
    // The chooser is a window of its own, out of the driver's reach: the X server lists it.
    const titled = async () =>
      (await promisify(execFile)('xwininfo', ['-root', '-tree'])).stdout.includes('"Veskaroth — Choisir un dossier"');
    await l.driver.wait(titled, 15_000, 'no chooser titled "Veskaroth — Choisir un dossier"');
    // Photographed from the X server (x11-apps, netpbm): it opens on the game folder.
    await promisify(execFile)('sh', ['-c', `xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '${shotDir}/window-chooser-fr.png'`]);
  });
});
