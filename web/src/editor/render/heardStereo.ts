// Sound made the stereo the listener hears, as the preview's audio graph plays it: a mono sound's
// one channel on both sides at its own level (ffmpeg's own upmix would put it on each side 3 dB
// down), stereo as it is, a wider one mixed down with the weights the page's graph and ffmpeg
// share (centre and surrounds 3 dB down, no LFE). The export's mixes, the tone chains and the
// loudness measures all make sound stereo here, so that each reads what the user hears.

/** The filter that makes the sound of a source of `channels` channels the stereo the listener hears. */
export const stereoAsHeard = (channels: number | undefined) =>
  channels === 1 ? 'pan=stereo|c0=c0|c1=c0' : 'aformat=channel_layouts=stereo';

/**
 * The same for sound whose channels the builder cannot know, as a rendered programme's (mono or
 * stereo): read by its layout's names, a mono sound's one channel being the front centre. A source
 * known to be mono is spread by its channel's index instead, as the preview plays it: some files
 * label their one channel front left, which this rule would hear 3 dB down.
 */
export const LAYOUT_AS_HEARD = 'aformat=sample_fmts=fltp:channel_layouts=mono|stereo,pan=stereo|FL=FL+FC|FR=FR+FC';
