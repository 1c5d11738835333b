// The support e-mail: a mail link with the product version and, for crash reports, the error
// details. The address is a setting of the build.

export const SUPPORT_EMAIL: string = import.meta.env.VITE_LQ_SUPPORT_EMAIL ?? 'support@lumenquill.app';
export const APP_VERSION: string = import.meta.env.VITE_LQ_APP_VERSION ?? '0.0.0';
/** This build is the website download; store builds say "Microsoft Store" or "Mac App Store". */
export const APP_EDITION = 'website download';

const MAX_DETAILS = 1200;

export interface SupportMailOptions {
  subject?: string;
  details?: string;
  address?: string;
  version?: string;
}

export function buildSupportMail({
  subject = 'Lumenquill feedback',
  details,
  address = SUPPORT_EMAIL,
  version = APP_VERSION,
}: SupportMailOptions = {}): string {
  const lines = ['', '', '', '---', `Lumenquill ${version} (${APP_EDITION})`];
  if (details) {
    const cut = details.length > MAX_DETAILS ? `${details.slice(0, MAX_DETAILS)}…` : details;
    lines.push('', 'Error details:', cut);
  }
  return `mailto:${address}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(lines.join('\r\n'))}`;
}
