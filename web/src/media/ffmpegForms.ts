// The one place where the pages' command lines meet the ffmpeg actually installed: builders write the
// current option forms, and an older ffmpeg (5.1 here) gets the forms it understands instead. Which
// forms apply is decided once from the version the ffmpeg in use prints.

export type FfmpegForms = 'current' | 'legacy';

/** The first major version that reads "-/option file" and the hybrid fragmented MP4 flag. */
const CURRENT_FROM_MAJOR = 7;

/** The forms for the banner of "ffmpeg -version"; a build without a numbered version is current. */
export function formsOfVersion(banner: string): FfmpegForms {
  const match = /ffmpeg version n?(\d+)\.\d+/.exec(banner);
  if (!match) return 'current';
  return Number(match[1]) >= CURRENT_FROM_MAJOR ? 'current' : 'legacy';
}

const LEGACY_OPTIONS: Record<string, string> = { '-/filter_complex': '-filter_complex_script' };
const LEGACY_VALUES: Record<string, string> = {
  '+hybrid_fragmented': '+frag_keyframe+empty_moov+default_base_moof',
  '+hybrid_fragmented+frag_keyframe': '+frag_keyframe+empty_moov+default_base_moof',
};

/** The arguments in the given forms; current forms pass unchanged. */
export function adaptArguments(args: readonly string[], forms: FfmpegForms): string[] {
  if (forms === 'current') return [...args];
  return args.map((arg) => LEGACY_OPTIONS[arg] ?? LEGACY_VALUES[arg] ?? arg);
}

let probed: Promise<FfmpegForms> | undefined;

/**
 * The forms of the ffmpeg behind `version` (a call of "ffmpeg -version" through the runner), asked
 * once per page; a failed probe is not kept, so that the next caller asks again.
 */
export function ffmpegForms(version: () => Promise<string>): Promise<FfmpegForms> {
  if (!probed) {
    probed = version().then(formsOfVersion);
    probed.catch(() => (probed = undefined));
  }
  return probed;
}
