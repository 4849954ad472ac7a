// Opens the built page in Debian's Chromium with a fake bridge injected before the page's
// scripts, and collects everything that must not happen: page errors, console errors, policy
// violations and requests that leave the machine.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import ts from 'typescript';
import { afterAll } from 'vitest';
import type { FakeCall, FakeScript } from '../src/shell/fake';
import { imageHosts, serviceOrigin } from './server';

export const linuxUserAgent =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15';
export const macUserAgent =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15';

let fakeSource: string | undefined;

async function fakeScript(script: FakeScript): Promise<string> {
  if (!fakeSource) {
    const ts_ = await readFile(join(import.meta.dirname, '../src/shell/fake.ts'), 'utf8');
    fakeSource = ts.transpileModule(ts_, {
      compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 },
    }).outputText;
  }
  return `(() => {
    const exports = {};
    ${fakeSource}
    const fake = exports.createFakeBridge(${JSON.stringify(script)}, document);
    Object.defineProperty(window, 'veskaroth', { value: fake });
    Object.defineProperty(window, '__fake', { value: fake });
    const violations = [];
    Object.defineProperty(window, '__violations', { value: violations });
    document.addEventListener('securitypolicyviolation', (e) =>
      violations.push(e.violatedDirective + ' ' + e.blockedURI));
  })();`;
}

export interface OpenPage {
  page: Page;
  /** What went wrong so far: page errors, console errors, policy violations, outside requests. */
  problems(): Promise<string[]>;
  calls(): Promise<FakeCall[]>;
  /** The outside pictures the page asked for (answered with a stand-in). */
  pictures(): string[];
  emit(event: string, payload: unknown): Promise<void>;
  close(): Promise<void>;
}

// One Chromium for the test file, started at its first page and ended with the file: each page
// gets a fresh context of its own (storage, cookies, locale, window size), which starts in a
// fraction of the time a browser does. A browser that was lost is started again.
let browser: Promise<Browser> | undefined;

function sharedBrowser(): Promise<Browser> {
  if (!browser) {
    const starting = chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
      ],
    });
    browser = starting;
    starting.then(
      (b) => b.on('disconnected', () => browser === starting && (browser = undefined)),
      () => browser === starting && (browser = undefined),
    );
  }
  return browser;
}

afterAll(async () => {
  const started = browser;
  browser = undefined;
  await (await started?.catch(() => undefined))?.close();
});

export async function openPage(
  pageOrigin: string,
  script: FakeScript,
  options: { userAgent?: string; viewport?: { width: number; height: number }; locale?: string } = {},
): Promise<OpenPage> {
  const context: BrowserContext = await (await sharedBrowser()).newContext({
    userAgent: options.userAgent ?? linuxUserAgent,
    locale: options.locale ?? 'en-US',
    timezoneId: 'UTC',
    viewport: options.viewport ?? { width: 1180, height: 720 },
  });
  const close = () => context.close();
  const problems: string[] = [];
  const pictures: string[] = [];
  let page: Page;
  // A page that cannot be set up still ends its context.
  try {
    const standIn = await readFile(join(import.meta.dirname, '../public/logo.webp'));
    const pictureOrigins = [serviceOrigin, ...imageHosts];
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith(pageOrigin + '/')) {
        return route.continue();
      }
      // Pictures on the hosts the policy allows are answered here, never fetched.
      if (route.request().resourceType() === 'image' && pictureOrigins.includes(new URL(url).origin)) {
        pictures.push(url);
        return route.fulfill({ status: 200, contentType: 'image/webp', body: standIn });
      }
      problems.push(`outside request: ${url}`);
      return route.abort();
    });
    await context.addInitScript({ content: await fakeScript({ origin: serviceOrigin, imageHosts, ...script }) });
    page = await context.newPage();
    page.on('response', (response) => {
      if (response.status() >= 400) {
        problems.push(`answer ${response.status()}: ${response.url()}`);
      }
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') {
        problems.push(`console error: ${message.text()}`);
      }
    });
    await page.goto(`${pageOrigin}/index.html`);
  } catch (e) {
    await close();
    throw e;
  }

  return {
    page,
    problems: async () => [
      ...problems,
      ...(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).map(
        (v) => `policy violation: ${v}`,
      ),
    ],
    pictures: () => [...pictures],
    calls: () => page.evaluate(() => (window as unknown as { __fake: { calls: FakeCall[] } }).__fake.calls),
    emit: (event, payload) =>
      page.evaluate(
        ([e, p]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(e, p),
        [event, payload] as const,
      ),
    close,
  };
}
