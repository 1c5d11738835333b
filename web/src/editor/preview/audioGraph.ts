// The preview's sound runs through the page's audio context rather than the element's own volume,
// which stops at 100 %: each element feeds the clip's channel choice and pan, its equaliser bands,
// a clip gain (its base level, so that later processing hears the clip as set) and a post gain that
// brings it to the level its fades ask for. The bands are the cookbook designs the export writes as
// biquads. Without an audio context the element's volume carries the level, capped at full.

import { routingGains, TONE_BANDS, type PieceSound, type Tone } from './pieceLook';

interface Graph {
  context: AudioContext;
  source: MediaElementAudioSourceNode;
  routing: GainNode[];
  merger: ChannelMergerNode;
  bands: Partial<Record<(typeof TONE_BANDS)[number], BiquadFilterNode>>;
  /** Which bands are in the chain, to rebuild it only when that changes. */
  chainKey: string;
  clipGain: GainNode;
  postGain: GainNode;
}

let shared: AudioContext | null | undefined;
const graphs = new WeakMap<HTMLMediaElement, Graph>();

function audioContext(): AudioContext | null {
  if (shared !== undefined) return shared;
  try {
    shared = typeof AudioContext === 'function' ? new AudioContext({ sampleRate: 48000 }) : null;
  } catch (error) {
    console.warn('[audio] Preview processing unavailable:', error instanceof Error ? error.message : String(error));
    shared = null;
  }
  return shared;
}

/** The clip gain and the post gain for a level of `percent` over a base level of `base`. */
export function soundGains(sound: PieceSound): { clip: number; post: number } {
  const clip = sound.muted ? 0 : sound.base / 100;
  return { clip, post: clip === 0 ? 0 : sound.percent / 100 / clip };
}

const BAND_TYPE: Record<(typeof TONE_BANDS)[number], BiquadFilterType> = { lowCut: 'highpass', bass: 'lowshelf', mid: 'peaking', treble: 'highshelf' };
const CENTRE = { bass: 200, mid: 1000, treble: 4000 } as const;
/** The band filters of a tone; a band at 0 is left out. */
const activeBands = (tone: Tone | undefined) => TONE_BANDS.filter((band) => (tone?.[band] ?? 0) !== 0);

/** The element's graph, made on first use; null when the page has no audio context. */
export function connectElement(element: HTMLMediaElement): Graph | null {
  const known = graphs.get(element);
  if (known) return known;
  const context = audioContext();
  if (!context) return null;
  try {
    const source = context.createMediaElementSource(element);
    // Two explicit channels, so that a mono source reaches both sides before the routing.
    const input = context.createGain();
    input.channelCount = 2;
    input.channelCountMode = 'explicit';
    input.channelInterpretation = 'speakers';
    const splitter = context.createChannelSplitter(2);
    const merger = context.createChannelMerger(2);
    source.connect(input).connect(splitter);
    // Gains L→L, R→L, L→R, R→R.
    const routing = [0, 1, 0, 1].map((from, i) => {
      const gain = context.createGain();
      splitter.connect(gain, from);
      gain.connect(merger, 0, i < 2 ? 0 : 1);
      return gain;
    });
    const clipGain = context.createGain();
    const postGain = context.createGain();
    merger.connect(clipGain);
    clipGain.connect(postGain).connect(context.destination);
    const graph: Graph = { context, source, routing, merger, bands: {}, chainKey: '', clipGain, postGain };
    graphs.set(element, graph);
    element.addEventListener('play', () => {
      if (context.state === 'suspended') void context.resume().catch(() => {});
    });
    return graph;
  } catch (error) {
    console.warn('[audio] Preview processing unavailable:', error instanceof Error ? error.message : String(error));
    return null;
  }
}

/** Lets go of the graph of an element that is going away. */
export function disconnectElement(element: HTMLMediaElement) {
  const graph = graphs.get(element);
  if (!graph) return;
  graphs.delete(element);
  graph.source.disconnect();
  graph.postGain.disconnect();
}

const setValue = (param: AudioParam, value: number) => {
  if (param.value !== value) param.value = value;
};

/** The band chain between the merger and the clip gain, rebuilt only when its bands change. */
function applyBands(graph: Graph, tone: Tone | undefined) {
  const active = activeBands(tone);
  const key = active.join(',');
  if (key !== graph.chainKey) {
    graph.merger.disconnect();
    for (const filter of Object.values(graph.bands)) filter.disconnect();
    let last: AudioNode = graph.merger;
    for (const band of active) {
      const filter = graph.bands[band] ?? graph.context.createBiquadFilter();
      graph.bands[band] = filter;
      filter.type = BAND_TYPE[band];
      // The cookbook's Q of 1/√2 for the high-pass and the shelves (a slope of 1), 1 for the peak;
      // the high-pass takes its Q in decibels.
      if (band === 'lowCut') filter.Q.value = 20 * Math.log10(Math.SQRT1_2);
      if (band === 'mid') filter.Q.value = 1;
      last.connect(filter);
      last = filter;
    }
    last.connect(graph.clipGain);
    graph.chainKey = key;
  }
  for (const band of active) {
    const filter = graph.bands[band]!;
    const value = tone![band];
    if (band === 'lowCut') setValue(filter.frequency, Math.min(value, 0.49 * graph.context.sampleRate));
    else {
      setValue(filter.frequency, CENTRE[band]);
      setValue(filter.gain, value);
    }
  }
}

/** The clip's level and tone on one element: through its graph, else through the element's volume. */
export function applyClipAudio(element: HTMLMediaElement, sound: PieceSound) {
  const graph = connectElement(element);
  if (!graph) {
    const volume = sound.muted ? 0 : Math.min(1, Math.max(0, sound.percent / 100));
    if (element.volume !== volume) element.volume = volume;
    return;
  }
  const routing = routingGains(sound.tone ?? { channels: 'both', pan: 0, lowCut: 0, bass: 0, mid: 0, treble: 0 });
  graph.routing.forEach((gain, i) => setValue(gain.gain, routing[i]!));
  applyBands(graph, sound.tone);
  const gains = soundGains(sound);
  setValue(graph.clipGain.gain, gains.clip);
  setValue(graph.postGain.gain, gains.post);
  if (element.volume !== 1) element.volume = 1;
  if (!element.paused && graph.context.state === 'suspended') void graph.context.resume().catch(() => {});
}
