import { describe, expect, it, vi } from 'vitest';
import { documentsEqual, projectDuration } from './document';
import {
  duplicatedProjectFile,
  parseProject,
  readProject,
  renamedProjectFile,
  serializeProject,
  updatedProjectFile,
  type ProjectFile,
} from './projectFile';

// Hand-written project files, read as the text a file would hold.
const FIXTURES = import.meta.glob<string>('./__fixtures__/*.json', {
  query: '?raw',
  import: 'default',
  eager: true,
});
const fixture = (name: string) => {
  const text = FIXTURES[`./__fixtures__/${name}`];
  if (text === undefined) throw new Error(`no fixture ${name}`);
  return text;
};
const NOW = 1_800_000_000_000;
const parse = (text: string) => parseProject(text, undefined, NOW);
const parsed = (name: string) => {
  const project = parse(fixture(name));
  if (!project) throw new Error(`fixture ${name} did not parse`);
  return project;
};

describe('project file text', () => {
  it('parses and serialises a current file to the same compact text, in the same key order', () => {
    const text = fixture('current.json');
    expect(serializeProject(parsed('current.json'))).toBe(JSON.stringify(JSON.parse(text)));
  });

  it.each([
    'name-order.json',
    'unknown-enums.json',
    'duplicate-ids.json',
    'legacy-clips.json',
    'legacy-media.json',
  ])('%s serialises the same after a second read', (name) => {
    const once = serializeProject(parsed(name));
    expect(serializeProject(parse(once)!)).toBe(once);
  });

  it('writes a file in key-name order back with the summary keys first, and version 5 after an edit', () => {
    const project = parsed('name-order.json');
    expect(Object.keys(JSON.parse(serializeProject(project)))).toEqual([
      'id',
      'name',
      'createdAt',
      'updatedAt',
      'version',
      'transcript',
    ]);
    expect(Object.keys(project.transcript)).toEqual([
      'media',
      'kind',
      'sources',
      'clips',
      'mediaLabel',
      'transcript',
      'mask',
      'trimmedGaps',
      'output',
      'projectTranscript',
      'cutIds',
      'trimmedGapIds',
    ]);
    expect(project.version).toBe(7);
    expect(project.transcript.sources[0].proxyPath).toBe('/f/interview.mov');
    expect(project.transcript.output.fps).toBe(25);
    const edited = updatedProjectFile(project, project.transcript, NOW + 1);
    expect(JSON.parse(serializeProject(edited))).toMatchObject({ version: 5, updatedAt: NOW + 1 });
  });

  it('reads unknown enum values as their defaults', () => {
    const project = parsed('unknown-enums.json');
    const doc = project.transcript;
    expect(project).toMatchObject({
      name: 'Untitled project',
      updatedAt: 1700000000000,
      version: 5,
    });
    expect(doc.kind).toBe('audio');
    expect(doc.sources[0].info).toEqual({ duration: 30, hasAudio: true, hasVideo: false });
    expect(doc.sources[0]).not.toHaveProperty('captureOrderKey');
    expect(doc.sources[0].gradient?.type).toBe('linear');
    expect(doc.clips[0]).toEqual({
      id: 'c1',
      sourceId: 's1',
      in: 0,
      out: 30,
      transcript: null,
      mask: null,
      trimmedGaps: [],
      fadeInSec: 1,
      chromaKey: {
        enabled: true,
        target: 'green',
        color: '#00ff00',
        range: 12,
        softness: 8,
        spill: 0,
      },
    });
    expect(doc.liftedClips?.[0]).toEqual({
      id: 'x1',
      sourceId: 's1',
      in: 0,
      out: 2,
      transcript: null,
      mask: null,
      trimmedGaps: [],
      audioTrack: 1,
      connectStartSec: 0,
      videoTrack: 1,
    });
    expect(doc.output).toMatchObject({
      quality: 'balanced',
      format: { kind: 'video', videoContainer: 'mp4' },
    });
    expect(doc.output).not.toHaveProperty('exportPreset');
    expect(doc.output).not.toHaveProperty('loudness');
  });

  it('makes repeated and missing ids unique', () => {
    const doc = parsed('duplicate-ids.json').transcript;
    expect(doc.sources.map((s) => s.id)).toEqual(['s1', 's1#2', 's3']);
    expect(doc.clips.map((c) => c.id)).toEqual(['c1', 'c1#2']);
  });

  // A source path the application will not open keeps the project open, that source as stored; a
  // derived file that cannot be used is made again from the source rather than refusing the file.
  it.each([
    [
      'a line break in a source path',
      (t: Record<string, any>) => (t.transcript.sources[0].sourcePath = '/v/take\n1.mp4'),
      [
        ['s1', '/v/take\n1.mp4', '/v/take\n1.mp4'],
        ['s2', '/v/logo.png', '/v/logo.png'],
      ],
    ],
    [
      'a ".." part in a proxy path',
      (t: Record<string, any>) => (t.transcript.sources[1].proxyPath = '/v/../../etc/shadow'),
      [
        ['s1', '/v/a.mp4', '/v/a.proxy.mp4'],
        ['s2', '/v/logo.png', '/v/logo.png'],
      ],
    ],
    [
      'a network path for the sound of a legacy media record',
      (t: Record<string, any>) => {
        delete t.transcript.sources;
        t.transcript.media.audioPath = '\\\\host\\x.wav';
      },
      [['s1', '/v/a.mp4', '/v/a.proxy.mp4']],
    ],
  ])('opens a document with %s', (_name, spoil, expected) => {
    const top = JSON.parse(fixture('current.json'));
    spoil(top);
    const doc = parse(JSON.stringify(top))!.transcript;
    expect(doc.sources.map((s) => [s.id, s.sourcePath, s.proxyPath])).toEqual(expected);
    expect(doc.sources.some((s) => 'audioPath' in s)).toBe(false);
  });

  const nested = (levels: number) => `{"id":"d","x":${'['.repeat(levels - 1)}${']'.repeat(levels - 1)}}`;
  it.each([
    ['not JSON', '{"id":', /^Unexpected end of JSON input$|JSON/],
    ['an array', '[1]', 'project JSON is not an object'],
    ['no id', '{"name":"x"}', 'project has no usable id'],
    ['an empty id', '{"id":""}', 'project has no usable id'],
    // What JSON.parse would take, and the core and the tool server do not.
    ['a byte-order mark', '\ufeff{"id":"a"}', 'syntax error while parsing value - unexpected byte-order mark at line 1 column 1'],
    ['a number past a double', '{"id":"a","transcript":{"headGapSec":1e400}}', "number overflow parsing '1e400'"],
    ['a negative one', '{"id":"a","x":[-2.5E+999]}', "number overflow parsing '-2.5E+999'"],
    ['129 levels', nested(129), 'JSON nests deeper than 128 levels'],
  ])('refuses %s, saying why', (_name, text, problem) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const read = readProject(text);
    expect(read.project).toBeUndefined();
    if (typeof problem === 'string') expect(read.problem).toBe(problem);
    else expect(read.problem).toMatch(problem);
    expect(parse(text)).toBeUndefined();
    expect(warn).toHaveBeenCalledWith(`[project] parseProject: ${read.problem}; ignoring`);
  });

  it.each([
    ['128 levels', nested(128)],
    ['the largest double', '{"id":"a","x":1.7976931348623157e308}'],
    ['a long integer', `{"id":"a","x":${'9'.repeat(308)}}`],
    ['brackets, marks and numbers inside strings', `{"id":"a","x":"${'['.repeat(200)}\\"1e400\ufeff"}`],
  ])('reads %s', (_name, text) => {
    expect(readProject(text).project?.id).toBeDefined();
  });

  it('refuses a text over the cap and accepts one at it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const text = '{"id":"a"}';
    expect(parseProject(text, text.length)).toBeDefined();
    expect(parseProject(text, text.length - 1)).toBeUndefined();
    expect(warn).toHaveBeenCalledWith('[project] parseProject: file exceeds size cap; ignoring');
  });

  it.each([
    ['a sequence kind', { id: 'q', kind: 'sequence' }],
    [
      'another kind with sequence clips and no words',
      { id: 'q', kind: 'edit', sequence: { sequence: { clips: [{}] } }, transcript: {} },
    ],
  ])('ignores a legacy sequence project: %s', (_name, top) => {
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    expect(parse(JSON.stringify(top))).toBeUndefined();
  });

  it.each([
    ['{"id":"a","transcript":5}', true],
    ['{"id":"a"}', true],
    ['{"id":"a","transcript":{}}', false],
    ['{"transcript":5}', false],
    ['{', false],
  ])('%s lost its document body: %s', (text, lost) => {
    expect(readProject(text).lostBody === true).toBe(lost);
  });

  it('reads a file without a document object with the empty document', () => {
    const project = parse('{"id": "a", "transcript": 5}');
    expect(project).toMatchObject({
      id: 'a',
      name: 'Untitled project',
      createdAt: NOW,
      updatedAt: NOW,
      version: 5,
    });
    expect(project?.transcript).toMatchObject({
      media: null,
      clips: [],
      mediaLabel: 'No media selected',
      output: { fps: 30 },
    });
  });
});

describe('bringing older documents up to date', () => {
  it('turns per-clip transcripts into project words with "@@" references', () => {
    const doc = parsed('legacy-clips.json').transcript;
    expect(doc.projectTranscript?.words.map((w) => [w.id, w.text, w.sourceStart])).toEqual([
      ['c1:0', 'Hello', 1],
      ['c1:1', 'there.', 1.6],
      ['c1:2', 'Um', 2.5],
      ['c3:0', 'Bye.', 6],
    ]);
    expect(doc.projectTranscript?.coverage).toEqual([
      { sourceId: 's1', sourceStart: 0, sourceEnd: 4 },
      { sourceId: 's1', sourceStart: 5, sourceEnd: 8 },
    ]);
    expect(doc.cutIds).toEqual(['c1:0@@c2', 'c1:2']);
    expect(doc.trimmedGapIds).toEqual(['__v6_leading__', 'c1:2', 'c3:0']);
  });

  it('derives the document-level transcript on the timeline from the clips', () => {
    const doc = parsed('legacy-clips.json').transcript;
    const words = doc.transcript?.words ?? [];
    expect(words.map((w) => [w.i, w.text])).toEqual([
      [0, 'Hello'],
      [1, 'there.'],
      [2, 'Um'],
      [3, 'Hello'],
      [4, 'Bye.'],
    ]);
    expect(words[3].start).toBeCloseTo(4.015, 9);
    expect(words[3].end).toBeCloseTo(4.26, 9);
    expect([words[4].start, words[4].end]).toEqual([5.5, 6]);
    expect(doc.transcript?.duration).toBe(7.5);
    expect(doc.transcript?.segments.map((s) => [s.wordStart, s.wordEnd])).toEqual([
      [0, 2],
      [2, 5],
    ]);
    expect(doc.mask).toBe('2,2,1');
    expect(doc.trimmedGaps).toEqual([-1, 3, 4]);
    expect(projectDuration(doc)).toBe(7.5);
  });

  it('turns a single media record and one transcript into a source and a clip', () => {
    const project = parsed('legacy-media.json');
    const doc = project.transcript;
    expect(project.version).toBe(3);
    expect(doc.sources.map((s) => [s.id, s.sourcePath, s.proxyPath])).toEqual([
      ['s1', '/v/talk.mp4', '/v/talk.mp4'],
    ]);
    expect(doc.media?.sourcePath).toBe('/v/talk.mp4');
    expect(doc.clips.map((c) => [c.id, c.sourceId, c.in, c.out, c.mask, c.trimmedGaps])).toEqual([
      ['c1', 's1', 0, 8, '1,1,1', [0]],
    ]);
    expect(doc.cutIds).toEqual(['c1:1']);
    expect(doc.trimmedGapIds).toEqual(['c1:0']);
    expect(doc.output.fps).toBe(24);
    expect(doc.kind).toBe('video');
  });
});

describe('one transcript over several sources', () => {
  it('lays the sources end to end and gives each its words, mask and trimmed gaps', () => {
    const info = (duration: number) => ({ duration, hasAudio: true, hasVideo: true });
    const project = parse(
      JSON.stringify({
        id: 'multi',
        transcript: {
          sources: [
            { id: 'a', sourcePath: '/v/a.mp4', info: info(2) },
            { id: 'b', sourcePath: '/v/b.mp4', info: info(3) },
          ],
          transcript: {
            words: [
              { text: 'one', start: 0.5, end: 1 },
              { text: 'two', start: 2.5, end: 3 },
              { text: 'late', start: 1.2, end: 1.4 },
              { text: 'three', start: 4, end: 6 },
            ],
          },
          mask: '1,1,2',
          trimmedGaps: [-1, 0, 3],
        },
      }),
    )!;
    const clips = project.transcript.clips;
    expect(clips.map((c) => [c.id, c.sourceId, c.in, c.out, c.mask, c.trimmedGaps])).toEqual([
      ['c1', 'a', 0, 2, null, [-1, 0]],
      ['c2', 'b', 0, 3, '0,1,1', [1]],
    ]);
    // A word never goes back to an earlier source; times are clamped into the source, and "late",
    // which lies before its source once clamped, is left out with its keep flag.
    expect(clips[1].transcript?.words.map((w) => [w.i, w.text, w.start, w.end])).toEqual([
      [0, 'two', 0.5, 1],
      [1, 'three', 2, 3],
    ]);
    expect(project.transcript.cutIds).toEqual(['c2:0']);
    expect(project.transcript.trimmedGapIds).toEqual(['__v6_leading__', 'c1:0', 'c2:1']);
    const once = serializeProject(project);
    expect(serializeProject(parse(once)!)).toBe(once);
  });
});

describe('records and builders', () => {
  it('serialises edited records to the standard text, reusing unchanged ones', () => {
    const project = parsed('current.json');
    const first = serializeProject(project);
    const doc = project.transcript;
    const clips = [{ ...doc.clips[0], volume: 50 }, doc.clips[1]];
    const edited: ProjectFile = updatedProjectFile(project, { ...doc, clips }, NOW);
    const text = serializeProject(edited);
    expect(text).toBe(JSON.stringify(edited));
    expect(text).not.toBe(first);
    expect(documentsEqual(doc, edited.transcript)).toBe(false);
  });

  it('freezes what it has written, so a record changed in place cannot miss the next save', () => {
    const project = parsed('current.json');
    serializeProject(project);
    expect(() => {
      project.transcript.clips[0].volume = 10;
    }).toThrow(TypeError);
    expect(() => project.transcript.sources.push(project.transcript.sources[0])).toThrow(TypeError);
  });

  it('compares documents regardless of key order', () => {
    const a = parsed('current.json').transcript;
    const b = parse(serializeProject(parsed('current.json')))!.transcript;
    const reordered = Object.fromEntries(Object.entries(b).reverse()) as typeof b;
    expect(documentsEqual(a, reordered)).toBe(true);
  });

  it('refuses to save a list summary', () => {
    expect(() =>
      serializeProject({ ...parsed('current.json'), listSummary: { durationSec: 1 } }),
    ).toThrow('A project list summary cannot be saved.');
  });

  it('renames only to a new, non-blank name and makes duplicate names unique', () => {
    const project = parsed('current.json');
    expect(renamedProjectFile(project, '   ', NOW)).toBe(project);
    expect(renamedProjectFile(project, ' Trip to the coast ', NOW)).toBe(project);
    expect(renamedProjectFile(project, ' Coast ', NOW)).toMatchObject({
      name: 'Coast',
      updatedAt: NOW,
    });
    const copy = duplicatedProjectFile(project, 'p2', ['trip to the coast COPY', 'Other'], NOW);
    expect(copy).toMatchObject({
      id: 'p2',
      name: 'Trip to the coast copy 2',
      createdAt: NOW,
      updatedAt: NOW,
      version: 5,
    });
    expect(copy.transcript).toBe(project.transcript);
  });

  it('measures the edit: storyline with gaps, or the end of the last lifted clip', () => {
    const doc = parsed('current.json').transcript;
    // head 0.5 + c1 6 s at 150 % (4 s) + c2 6.5 s + gap 1 = 12; the lifted clips end at 7.
    expect(projectDuration(doc)).toBeCloseTo(12, 9);
    expect(projectDuration(parse('{"id":"e"}')!.transcript)).toBeUndefined();
  });
});

// A project of the old layout (no clip list) makes a clip per source as long as the source says;
// a hostile length must not become a clip the page sizes its state by.
describe('old-layout sources of hostile lengths', () => {
  const DAY = 86_400;
  const oldLayout = (duration: unknown, transcript?: unknown) =>
    JSON.stringify({
      id: 'old',
      name: 'Old',
      createdAt: 1,
      updatedAt: 2,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath: '/media/a.mp4', info: { duration, hasVideo: true, hasAudio: true } }],
        ...(transcript ? { transcript } : {}),
      },
    });
  it.each([
    ['1e308', 1e308],
    ['1e12', 1e12],
    ['negative', -5],
    ['zero', 0],
    ['text', '60'],
  ])('a source length of %s gives no clip', (_name, duration) => {
    expect(parse(oldLayout(duration))?.transcript.clips).toEqual([]);
  });

  it('keeps a day-long source and caps a document transcript claiming more', () => {
    expect(parse(oldLayout(DAY))?.transcript.clips.map((c) => c.out)).toEqual([DAY]);
    const words = [{ text: 'hi', start: 0.5, end: 1 }];
    const claimed = parse(oldLayout(1e308, { sourceId: 's1', duration: 1e308, words }));
    expect(claimed?.transcript.clips.every((c) => c.out <= DAY)).toBe(true);
    expect(claimed?.transcript.clips.length).toBe(1);
  });
});
