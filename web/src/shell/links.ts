// The product's web addresses, settings of the build.

const env = import.meta.env;

export const PRODUCT_LINKS = {
  website: env.VITE_LQ_WEBSITE_URL ?? 'https://lumenquill.app',
  community: env.VITE_LQ_COMMUNITY_URL ?? 'https://www.reddit.com/r/lumenquill',
  videoChannel: env.VITE_LQ_VIDEO_CHANNEL_URL ?? 'https://www.youtube.com/@lumenquill',
  social: env.VITE_LQ_SOCIAL_URL ?? 'https://x.com/lumenquill',
  changelog: env.VITE_LQ_CHANGELOG_URL ?? 'https://lumenquill.app/changelog',
} as const;

/** The host of an address, for "Visit <site>" texts. */
export function siteName(url: string): string {
  try {
    return new URL(url).host.replace(/^www\./, '');
  } catch {
    return url;
  }
}
