// The preview's sound runs through the page's audio context rather than the element's own volume,
// which stops at 100 %: each element feeds the clip's channel choice and pan, its equaliser bands,
// a clip gain (its base level, so that later processing hears the clip as set) and a post gain that
// brings it to the level its fades ask for. The bands are the cookbook designs the export writes as
// biquads. Between the two gains the clip's dynamics (compressor, noise gate, limiter) run on the
// same per-sample processor the export's expression mirrors, and after them a tap feeds the
// inspector's level meter. Without an audio context the element's volume carries the level, capped
// at full.

import { DynamicsProcessor, type Dynamics } from '../../project/model/dynamics';
import { routingGains, TONE_BANDS, type PieceSound, type Tone } from './pieceLook';
import { analyserPeak } from '../../media/analyserPeak';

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
  meter: AnalyserNode;
  /** The dynamics stage between the clip gain and the post gain, while the clip has dynamics on. */
  dynamics: { node: ScriptProcessorNode; processor: DynamicsProcessor } | null;
  dynamicsStatus: DynamicsStatus;
  /** The dynamics the clip last asked for, to rebuild the stage on a restart. */
  wantedDynamics: Dynamics | undefined;
}

export type MeterStatus = 'active' | 'starting' | 'unavailable' | 'idle';
export type DynamicsStatus = 'active' | 'unavailable' | null;

let shared: AudioContext | null | undefined;
const graphs = new WeakMap<HTMLMediaElement, Graph>();
/** The media elements that last played each clip's sound. */
const clipElements = new Map<string, Set<HTMLMediaElement>>();
const elementClip = new WeakMap<HTMLMediaElement, string>();
/** The tap holds the last 0.34 s at 48 kHz, a little more than the meter's 250 ms between reads. */
const METER_WINDOW = 16384;
const DYNAMICS_BLOCK = 1024;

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

/**
 * Seconds from the preview's sound leaving its media elements to its reaching the speakers (the
 * processing graph and the output device); 0 while no sound has gone through the graph.
 */
export function previewOutputDelay(): number {
  if (!shared) return 0;
  const delay = (shared.baseLatency ?? 0) + (shared.outputLatency ?? 0);
  return Number.isFinite(delay) && delay > 0 ? delay : 0;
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
    const meter = context.createAnalyser();
    meter.fftSize = METER_WINDOW;
    merger.connect(clipGain);
    clipGain.connect(postGain).connect(meter).connect(context.destination);
    const graph: Graph = { context, source, routing, merger, bands: {}, chainKey: '', clipGain, postGain, meter, dynamics: null, dynamicsStatus: null, wantedDynamics: undefined };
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
  forgetClip(element);
  removeDynamics(graph);
  graph.source.disconnect();
  graph.meter.disconnect();
}

function forgetClip(element: HTMLMediaElement) {
  const clipId = elementClip.get(element);
  if (clipId === undefined) return;
  elementClip.delete(element);
  const set = clipElements.get(clipId);
  set?.delete(element);
  if (set?.size === 0) clipElements.delete(clipId);
}

function playsClip(element: HTMLMediaElement, clipId: string | undefined) {
  if (elementClip.get(element) === clipId) return;
  forgetClip(element);
  if (clipId === undefined) return;
  elementClip.set(element, clipId);
  const set = clipElements.get(clipId) ?? new Set();
  set.add(element);
  clipElements.set(clipId, set);
}

function removeDynamics(graph: Graph) {
  if (!graph.dynamics) return;
  graph.clipGain.disconnect();
  graph.dynamics.node.disconnect();
  graph.dynamics.node.onaudioprocess = null;
  graph.dynamics = null;
  graph.clipGain.connect(graph.postGain);
}

/** Puts the dynamics stage in or takes it out; while it runs, its settings follow the clip's. */
function applyDynamics(graph: Graph, dynamics: Dynamics | undefined) {
  graph.wantedDynamics = dynamics;
  if (!dynamics) {
    removeDynamics(graph);
    graph.dynamicsStatus = null;
    return;
  }
  if (graph.dynamics) {
    graph.dynamics.processor.settings = dynamics;
    return;
  }
  if (graph.dynamicsStatus === 'unavailable') return;
  try {
    // A script processor runs on the page's thread: the stage needs no module loaded from the page's
    // origin, and its short block keeps the sound close to the picture.
    const node = graph.context.createScriptProcessor(DYNAMICS_BLOCK, 2, 2);
    const processor = new DynamicsProcessor(dynamics, graph.context.sampleRate);
    node.onaudioprocess = (event) => {
      const input = event.inputBuffer;
      const output = event.outputBuffer;
      const channels = [0, 1].map((i) => {
        const samples = output.getChannelData(i);
        samples.set(input.getChannelData(Math.min(i, input.numberOfChannels - 1)));
        return samples;
      });
      processor.process(channels);
    };
    graph.clipGain.disconnect();
    graph.clipGain.connect(node).connect(graph.postGain);
    graph.dynamics = { node, processor };
    graph.dynamicsStatus = 'active';
  } catch (error) {
    console.warn('[audio] Preview dynamics unavailable:', error instanceof Error ? error.message : String(error));
    graph.dynamicsStatus = 'unavailable';
  }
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
  playsClip(element, sound.clipId);
  const graph = connectElement(element);
  if (!graph) {
    const volume = sound.muted ? 0 : Math.min(1, Math.max(0, sound.percent / 100));
    if (element.volume !== volume) element.volume = volume;
    return;
  }
  const routing = routingGains(sound.tone ?? { channels: 'both', pan: 0, lowCut: 0, bass: 0, mid: 0, treble: 0 });
  graph.routing.forEach((gain, i) => setValue(gain.gain, routing[i]!));
  applyBands(graph, sound.tone);
  applyDynamics(graph, sound.dynamics);
  const gains = soundGains(sound);
  setValue(graph.clipGain.gain, gains.clip);
  setValue(graph.postGain.gain, gains.post);
  if (element.volume !== 1) element.volume = 1;
  if (!element.paused && graph.context.state === 'suspended') void graph.context.resume().catch(() => {});
}

const elementsOf = (clipId: string) => [...(clipElements.get(clipId) ?? [])];
const sounding = (element: HTMLMediaElement, graph: Graph | undefined): graph is Graph =>
  graph !== undefined && !element.paused && !element.muted && graph.context.state === 'running';
let samples: Float32Array<ArrayBuffer> | null = null;

/** The highest sample level (1 = full scale) the clips' playing elements produced lately; null while none plays. */
export function clipPeakLevel(clipIds: readonly string[]): number | null {
  let peak: number | null = null;
  for (const element of clipIds.flatMap(elementsOf)) {
    const graph = graphs.get(element);
    if (!sounding(element, graph)) continue;
    samples ??= new Float32Array(METER_WINDOW);
    peak = Math.max(peak ?? 0, analyserPeak(graph.meter, samples));
  }
  return peak;
}

/** Whether the meter can read the clip: null without an element, "unavailable" without the page's audio graph. */
export function clipMeterStatus(clipId: string): MeterStatus | null {
  const elements = elementsOf(clipId);
  if (elements.length === 0) return null;
  if (elements.some((element) => !graphs.has(element))) return 'unavailable';
  return elements.some((element) => sounding(element, graphs.get(element))) ? 'active' : 'idle';
}

/** The state of the clip's dynamics stage; null without an element or while its dynamics are off. */
export function clipDynamicsStatus(clipId: string): DynamicsStatus {
  const states = elementsOf(clipId).map((element) => graphs.get(element)?.dynamicsStatus ?? null);
  if (states.includes('unavailable')) return 'unavailable';
  return states.includes('active') ? 'active' : null;
}

/** Builds the clip's dynamics stage afresh, also after it failed; false without an element. */
export function restartClipAudioProcessing(clipId: string): boolean {
  const elements = elementsOf(clipId);
  for (const element of elements) {
    const graph = graphs.get(element);
    if (!graph) continue;
    removeDynamics(graph);
    graph.dynamicsStatus = null;
    applyDynamics(graph, graph.wantedDynamics);
  }
  return elements.length > 0;
}
