import { defineConfig } from 'vitest/config';

// The end-to-end run: the launcher's real window, driven through WebKitWebDriver, against the
// demo service. One session walks through a player's first start, so its steps run in order.
export default defineConfig({
  cacheDir: '../../node_modules/.vite/window',
  test: {
    root: import.meta.dirname,
    include: ['**/*.window.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
