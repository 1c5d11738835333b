/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The support address of this build. */
  readonly VITE_LQ_SUPPORT_EMAIL?: string;
  readonly VITE_LQ_APP_VERSION?: string;
  /** The update manifest a plain browser reads (the desktop app asks its core). */
  readonly VITE_LQ_UPDATE_MANIFEST_URL?: string;
}

declare module 'virtual:lq-start-status' {
  /** The main window's start status, projects "loading.opening", by language code. */
  export const startStatusTexts: Readonly<Record<string, string>>;
}
