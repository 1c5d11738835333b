// The peak that the page's level meters show: the largest absolute sample of an analyser's latest
// window (1 = full scale).

/** Reads the analyser's latest window into `samples` and gives its largest absolute sample. */
export function analyserPeak(analyser: AnalyserNode, samples: Float32Array<ArrayBuffer>): number {
  analyser.getFloatTimeDomainData(samples);
  let peak = 0;
  for (let i = 0; i < samples.length; i += 1) peak = Math.max(peak, Math.abs(samples[i]!));
  return peak;
}
