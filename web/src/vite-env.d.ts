/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The support address of this build. */
  readonly VITE_LQ_SUPPORT_EMAIL?: string;
  readonly VITE_LQ_APP_VERSION?: string;
}
