import { defineConfig } from 'vitest/config';

// The browser tests: Node drives Debian's Chromium against the built page.
export default defineConfig({
  cacheDir: '../node_modules/.vite/e2e',
  test: {
    root: import.meta.dirname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A poll ends as soon as what it waits for is there; its default second was too short for a
    // lazily loaded screen on two busy cores.
    expect: { poll: { timeout: 15_000 } },
    // Two files at a time: a test mostly waits on its page (loads, animations, a screenshot's
    // settling), so a second file's browser fills that time, two cores included.
    maxWorkers: 2,
  },
});
