// Speech that a recogniser understands, with every word's true time known by construction: each
// phrase is spoken on its own by festival's HTS voice, and the phrases are joined sample by sample
// with silences of known length. A phrase's onset is the sum of the lengths before it plus the
// first sound measured in its own rendering; inside a phrase of several words the word boundaries
// are the synthesiser's own segment times. Also Debian's pocketsphinx_continuous as the yardstick
// for recognition, a word error count against a script, and footage of such speech under a test
// picture.
//
// As a program, for tests in other languages (JSON on standard output):
//   node speech_fixtures.mjs render <target.wav> '<{"phrases": [...], "silences": [...]}>'
//   node speech_fixtures.mjs render <target.wav> <file holding that JSON>
//   node speech_fixtures.mjs continuous <file.wav>

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const HTS_VOICE = 'voice_cmu_us_slt_arctic_hts';
export const SYSTEM_MODEL = '/usr/share/pocketsphinx/model/en-us';

/** Everyday sentences the voice speaks clearly and the built-in engine hears well. */
export const SENTENCES = [
  'please open the project',
  'the weather was cold and windy',
  'she put the letter on the kitchen table',
  'save a copy of the file',
  'music and video',
  'call me tomorrow morning',
  'the red car is parked outside',
];

// A window of 2.5 ms at this level or above counts as sound (-45 dBFS).
const SOUND_LEVEL = 10 ** (-45 / 20);
const SOUND_WINDOW_SEC = 0.0025;

const schemeText = (text) => `"${String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;

/** The words of `text` as a recogniser's dictionary spells them: lower case, letters and apostrophes. */
export function scriptWords(text) {
  return String(text)
    .toLowerCase()
    .split(/\s+/)
    .map((word) => word.replace(/[^a-z0-9']/g, ''))
    .filter(Boolean);
}

/** Mono 16-bit samples of a canonical PCM WAV file as an Int16Array, with its rate. */
export function readWavSamples(file) {
  const bytes = readFileSync(file);
  if (bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error(`${file} is not a WAV file`);
  }
  let rate = 0;
  let channels = 0;
  let bits = 0;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      channels = bytes.readUInt16LE(body + 2);
      rate = bytes.readUInt32LE(body + 4);
      bits = bytes.readUInt16LE(body + 14);
    } else if (id === 'data') {
      if (channels !== 1 || bits !== 16) throw new Error(`${file} is not mono 16-bit PCM`);
      const end = Math.min(bytes.length, body + size);
      const samples = new Int16Array((end - body) >> 1);
      for (let i = 0; i < samples.length; i += 1) samples[i] = bytes.readInt16LE(body + 2 * i);
      return { rate, samples };
    }
    at = body + size + (size % 2);
  }
  throw new Error(`${file} has no audio data`);
}

/** Writes mono 16-bit `samples` at `rate` as a WAV file. */
export function writeWavSamples(file, samples, rate) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + samples.length * 2, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(samples.length * 2, 40);
  writeFileSync(file, Buffer.concat([header, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength)]));
}

/** The first and last sample index of sound in `samples` (windows above -45 dBFS), or null. */
export function soundBounds(samples, rate) {
  const window = Math.max(1, Math.round(SOUND_WINDOW_SEC * rate));
  const loud = (from) => {
    let sum = 0;
    const to = Math.min(samples.length, from + window);
    for (let i = from; i < to; i += 1) sum += (samples[i] / 32768) ** 2;
    return Math.sqrt(sum / (to - from)) >= SOUND_LEVEL;
  };
  let first = -1;
  for (let at = 0; at < samples.length; at += window) {
    if (loud(at)) {
      first = at;
      break;
    }
  }
  if (first < 0) return null;
  let last = first;
  for (let at = samples.length - window; at >= first; at -= window) {
    if (loud(Math.max(0, at))) {
      last = Math.min(samples.length - 1, at + window - 1);
      break;
    }
  }
  // Within the first loud window, the first sample at the level itself.
  while (first + 1 < samples.length && Math.abs(samples[first] / 32768) < SOUND_LEVEL) first += 1;
  return { first, last };
}

/**
 * Speaks each of `phrases` with the HTS voice into its own WAV in `folder` and returns, per phrase,
 * the file and the synthesiser's word times in seconds from the start of that file.
 */
function synthesise(phrases, folder) {
  const script = [`(${HTS_VOICE})`];
  // The voice says a text the same way every time: a repeated phrase is rendered once.
  const first = new Map();
  phrases.forEach((text, i) => {
    if (!first.has(text)) first.set(text, i);
  });
  phrases.forEach((text, i) => {
    if (first.get(text) !== i) return;
    const wav = path.join(folder, `phrase${i}.wav`);
    script.push(
      `(set! utt (SynthText ${schemeText(text)}))`,
      `(utt.save.wave utt ${schemeText(wav)} 'riff)`,
      `(format t "phrase ${i}\\n")`,
      `(mapcar (lambda (w) (format t "word %s %s %s\\n" (item.name w) ` +
        `(item.feat w "R:SylStructure.daughter1.daughter1.R:Segment.p.end") (item.feat w "word_end"))) ` +
        `(utt.relation.items utt 'Word))`,
    );
  });
  const scriptFile = path.join(folder, 'render.scm');
  writeFileSync(scriptFile, `${script.join('\n')}\n`);
  const printed = execFileSync('festival', ['-b', scriptFile], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const rendered = phrases.map((text, i) => ({ text, wav: path.join(folder, `phrase${i}.wav`), words: [] }));
  let current = null;
  for (const line of printed.split('\n')) {
    const parts = line.trim().split(/\s+/);
    if (parts[0] === 'phrase') current = rendered[Number(parts[1])];
    if (parts[0] === 'word' && current && parts.length === 4) {
      current.words.push({ text: parts[1], start: Number(parts[2]), end: Number(parts[3]) });
    }
  }
  return rendered.map((phrase, i) => (first.get(phrase.text) === i ? phrase : { ...rendered[first.get(phrase.text)], text: phrase.text }));
}

/**
 * Renders `phrases` (texts) with festival's HTS voice and joins them with silences into a mono
 * 16-bit WAV at `target`. `silences` holds the seconds of silence before the first phrase, between
 * each two and after the last (phrases.length + 1 values); a list of phrases.length - 1 values
 * gives the gaps between phrases only, with `options.lead` and `options.tail` (0.5 s) around them.
 * `options.rate` is the file's sample rate (16000).
 *
 * Returns {path, rate, duration, phrases, words}: each phrase {text, start (where its rendering
 * begins), onset (its first sound), end (its last sound), words}, each word {text, start, end, phrase}
 * in seconds from the start of the file. A single-word phrase's word spans exactly the phrase's
 * measured sound; in a longer phrase the first word starts at the measured onset, the last ends at
 * the measured end, and the boundaries between are the synthesiser's.
 */
export function renderPhrases(phrases, silences, target, options = {}) {
  const rate = options.rate ?? 16000;
  let gaps = [...silences];
  if (gaps.length === phrases.length - 1) gaps = [options.lead ?? 0.5, ...gaps, options.tail ?? 0.5];
  if (phrases.length === 0 || gaps.length !== phrases.length + 1 || gaps.some((gap) => !(gap >= 0))) {
    throw new Error('renderPhrases needs one or more phrases and a silence before, between and after them');
  }
  const folder = mkdtempSync(path.join(os.tmpdir(), 'lq-speech-fixture-'));
  try {
    const rendered = synthesise(phrases, folder);
    const pieces = [];
    const out = [];
    let at = 0;
    const pushSilence = (seconds) => {
      const count = Math.round(seconds * rate);
      pieces.push(new Int16Array(count));
      at += count;
    };
    const heard = new Map();
    const hear = (phrase) => {
      if (!heard.has(phrase.wav)) {
        const resampled = `${phrase.wav}.${rate}.wav`;
        execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', phrase.wav, '-ac', '1', '-ar', String(rate), '-c:a', 'pcm_s16le', resampled]);
        const { samples } = readWavSamples(resampled);
        const bounds = soundBounds(samples, rate);
        if (!bounds) throw new Error(`the voice said nothing for "${phrase.text}"`);
        heard.set(phrase.wav, { samples, bounds });
      }
      return heard.get(phrase.wav);
    };
    rendered.forEach((phrase, i) => {
      pushSilence(gaps[i]);
      const { samples, bounds } = hear(phrase);
      const start = at / rate;
      const onset = (at + bounds.first) / rate;
      const end = (at + bounds.last + 1) / rate;
      const words = phrase.words.map((word, w) => ({
        text: word.text,
        start: w === 0 ? onset : start + word.start,
        end: w === phrase.words.length - 1 ? end : start + word.end,
        phrase: i,
      }));
      out.push({ text: phrase.text, start, onset, end, words });
      pieces.push(samples);
      at += samples.length;
    });
    pushSilence(gaps[phrases.length]);
    const joined = new Int16Array(at);
    let offset = 0;
    for (const piece of pieces) {
      joined.set(piece, offset);
      offset += piece.length;
    }
    writeWavSamples(target, joined, rate);
    return { path: target, rate, duration: at / rate, phrases: out, words: out.flatMap((phrase) => phrase.words) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * Puts the sound of `wav`, `seconds` long, under a test picture at 320 x 180 and `fps` into `video`,
 * padded with silence to whole frames, so that the picture is exactly as long as the sound, to the
 * frame, and the source's length is known; answers that length.
 */
export function speechFootage(wav, seconds, video, fps) {
  const duration = Math.ceil(seconds * fps) / fps;
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=${fps}:d=${duration}`, '-i', wav,
    '-af', `apad=whole_dur=${duration}`, '-t', String(duration), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-ar', '48000', video,
  ]);
  return duration;
}

/**
 * Footage in `dir` (talk.wav, talk.mp4) of `sentences` (lists of words) spoken word by word, each
 * word a phrase of its own, under a test picture at `fps` as speechFootage makes it: `lead` seconds
 * of silence before the first word and after the last, `inside` between the words of a sentence and
 * `between[s]` after sentence s. Answers renderPhrases's truth of the speech, the video and its
 * length, and the true words that pocketsphinx_continuous hears within `near` s of where they are
 * spoken (heardWhereSpoken).
 */
export function sentenceFootage(dir, sentences, { lead, inside, between, near }, fps) {
  const silences = [lead];
  sentences.forEach((sentence, s) => {
    silences.push(...sentence.slice(1).map(() => inside));
    if (s < between.length) silences.push(between[s]);
  });
  silences.push(lead);
  const wav = path.join(dir, 'talk.wav');
  const speech = renderPhrases(sentences.flat(), silences, wav);
  const video = path.join(dir, 'talk.mp4');
  const duration = speechFootage(wav, speech.duration, video, fps);
  return { speech, video, duration, heard: heardWhereSpoken(wav, speech.words, near) };
}

/** The stretches [from, to] of footage lasting `duration` s that no storyline clip of the project body `doc` plays. */
export function removedStretches(doc, duration) {
  const kept = doc.clips.map((clip) => [clip.in, clip.out]).sort((a, b) => a[0] - b[0]);
  const removed = [];
  let at = 0;
  for (const [from, to] of kept) {
    if (from > at + 1e-6) removed.push([at, from]);
    at = Math.max(at, to);
  }
  if (duration > at + 1e-6) removed.push([at, duration]);
  return removed;
}

/** The dictionary word of a recogniser's word: "read(2)" is "read". */
const spokenWord = (word) => word.replace(/\(\d+\)$/, '');
const isFiller = (word) => word === '' || word.startsWith('<') || word.startsWith('[');

/**
 * Runs Debian's pocketsphinx_continuous with its default en-us model on `wav` (converted to 16 kHz
 * mono first when it is not) and returns its words [{text, start, end}], fillers and silences left
 * out, with the time the run took in `seconds`.
 */
export function pocketsphinxContinuous(wav, options = {}) {
  let input = wav;
  let folder = null;
  const { rate } = readWavHeader(wav);
  if (rate !== 16000) {
    folder = mkdtempSync(path.join(os.tmpdir(), 'lq-continuous-'));
    input = path.join(folder, 'input.wav');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', wav, '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', input]);
  }
  try {
    const started = process.hrtime.bigint();
    const printed = execFileSync(
      'pocketsphinx_continuous',
      ['-infile', input, '-time', 'yes', '-logfn', '/dev/null', '-hmm', path.join(SYSTEM_MODEL, 'en-us'), '-lm', path.join(SYSTEM_MODEL, 'en-us.lm.bin'), '-dict', path.join(SYSTEM_MODEL, 'cmudict-en-us.dict'), ...(options.args ?? [])],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 << 20 },
    );
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const words = [];
    for (const line of printed.split('\n')) {
      const parts = line.trim().split(/\s+/);
      if (parts.length !== 4 || !parts.slice(1).every((part) => Number.isFinite(Number(part)))) continue;
      const text = spokenWord(parts[0]);
      if (isFiller(text)) continue;
      words.push({ text, start: Number(parts[1]), end: Number(parts[2]) });
    }
    return Object.assign(words, { seconds });
  } finally {
    if (folder) rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * The true `words` ({text, start}) that pocketsphinx_continuous hears in `wav` where they are
 * spoken, its start of each within `near` seconds of the true onset; all it heard as `recognised`.
 */
function heardWhereSpoken(wav, words, near) {
  const recognised = pocketsphinxContinuous(wav);
  return Object.assign(words.filter((word) => recognised.some((h) => h.text === word.text && Math.abs(h.start - word.start) < near)), { recognised });
}

/** The sample rate and channel count a WAV file's header states. */
function readWavHeader(file) {
  const bytes = readFileSync(file).subarray(0, 4096);
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('ascii', at, at + 4) === 'fmt ') {
      return { channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12) };
    }
    at += 8 + size + (size % 2);
  }
  return { channels: 0, rate: 0 };
}

/**
 * Aligns the words `heard` (texts or {text}) against the `reference` words with the fewest edits:
 * {hits, substitutions, deletions, insertions, errorRate (edits / reference words), recall (hits /
 * reference words)}.
 */
export function wordErrors(reference, heard) {
  const ref = reference.flatMap((word) => scriptWords(typeof word === 'string' ? word : word.text));
  const hyp = heard.flatMap((word) => scriptWords(typeof word === 'string' ? word : word.text));
  // cost[i][j]: edits between ref[..i] and hyp[..j], with the hits along the cheapest path.
  const rows = ref.length + 1;
  const cols = hyp.length + 1;
  const cost = new Array(rows * cols);
  for (let i = 0; i < rows; i += 1) cost[i * cols] = { edits: i, hits: 0, sub: 0, del: i, ins: 0 };
  for (let j = 1; j < cols; j += 1) cost[j] = { edits: j, hits: 0, sub: 0, del: 0, ins: j };
  for (let i = 1; i < rows; i += 1) {
    for (let j = 1; j < cols; j += 1) {
      const same = ref[i - 1] === hyp[j - 1];
      const diagonal = cost[(i - 1) * cols + j - 1];
      const up = cost[(i - 1) * cols + j];
      const left = cost[i * cols + j - 1];
      const options = [
        { edits: diagonal.edits + (same ? 0 : 1), hits: diagonal.hits + (same ? 1 : 0), sub: diagonal.sub + (same ? 0 : 1), del: diagonal.del, ins: diagonal.ins },
        { edits: up.edits + 1, hits: up.hits, sub: up.sub, del: up.del + 1, ins: up.ins },
        { edits: left.edits + 1, hits: left.hits, sub: left.sub, del: left.del, ins: left.ins + 1 },
      ];
      cost[i * cols + j] = options.reduce((best, next) => (next.edits < best.edits || (next.edits === best.edits && next.hits > best.hits) ? next : best));
    }
  }
  const last = cost[rows * cols - 1];
  const total = Math.max(1, ref.length);
  return { hits: last.hits, substitutions: last.sub, deletions: last.del, insertions: last.ins, errorRate: last.edits / total, recall: last.hits / total };
}

/**
 * Pairs each word of `heard` with the word of `truth` it stands for, along the longest run of
 * words the two share in order (texts compared as scriptWords spells them): [{heard, truth}].
 */
export function alignWords(heard, truth) {
  const key = (word) => scriptWords(word.text).join(' ');
  const a = heard.map(key);
  const b = truth.map(key);
  const best = Array.from({ length: a.length + 1 }, () => new Array(b.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i -= 1) {
    for (let j = b.length - 1; j >= 0; j -= 1) {
      best[i][j] = a[i] === b[j] ? best[i + 1][j + 1] + 1 : Math.max(best[i + 1][j], best[i][j + 1]);
    }
  }
  const pairs = [];
  for (let i = 0, j = 0; i < a.length && j < b.length; ) {
    if (a[i] === b[j]) pairs.push({ heard: heard[i++], truth: truth[j++] });
    else if (best[i + 1][j] >= best[i][j + 1]) i += 1;
    else j += 1;
  }
  return pairs;
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const [command, file, spec] = process.argv.slice(2);
  if (command === 'render' && file && spec) {
    const { phrases, silences, ...options } = JSON.parse(spec.trimStart().startsWith('{') ? spec : readFileSync(spec, 'utf8'));
    process.stdout.write(`${JSON.stringify(renderPhrases(phrases, silences, file, options))}\n`);
  } else if (command === 'continuous' && file) {
    const words = pocketsphinxContinuous(file);
    process.stdout.write(`${JSON.stringify({ words: [...words], seconds: words.seconds })}\n`);
  } else {
    process.stderr.write('usage: speech_fixtures.mjs render <target.wav> <spec json> | continuous <file.wav>\n');
    process.exit(2);
  }
}

/** Process ids of the speech workers the application of `desktop` runs. */
export function speechWorkers(desktop) {
  return execFileSync('ps', ['-eo', 'pid=,args='])
    .toString()
    .split('\n')
    .filter((line) => line.includes('offline-speech-host') && line.includes(desktop.root))
    .map((line) => Number(line.trim().split(/\s+/)[0]));
}

/**
 * The parts of transcription runs the application of `desktop` has saved to take up again after a
 * crash (files named by the run and the part), each with its modification time.
 */
export function savedTranscriptionParts(desktop) {
  const folder = path.join(desktop.appDataDir, 'transcription-recovery');
  return new Map(
    (existsSync(folder) ? readdirSync(folder) : [])
      .filter((name) => /^[0-9a-f]{64}\.[0-9a-f]{64}\.json$/.test(name))
      .map((name) => [name, statSync(path.join(folder, name)).mtimeMs]),
  );
}
