import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

// The page is built into the CMake build folder (VL_UI_OUT), never into the source tree; the shell
// packs whatever lies there, so the folder is emptied first to keep stale chunks out.
const outDir = process.env.VL_UI_OUT ?? resolve(import.meta.dirname, '../build/ui/dist');

export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  build: {
    outDir,
    emptyOutDir: true,
    // Every font and picture stays a file of its own: the stored-asset table lists them by path.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    setupFiles: ['src/test-setup.ts'],
  },
});
