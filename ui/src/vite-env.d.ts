/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The service's chat invitation link, set when the page is built. */
  readonly VITE_CHAT_INVITE?: string;
  /** The graphics package's public project page, set when the page is built. */
  readonly VITE_EMBERLITH_PROJECT?: string;
}
