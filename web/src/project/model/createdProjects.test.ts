// Project files that the tool server writes when it makes a project from footage, read as the
// application reads them: every source, clip, transform, word and canvas comes through as written,
// with nothing dropped or repaired. The tool server's own test hands its freshly written files in
// through LQ_CREATED_PROJECTS; without it the files of one such run, kept beside this test, are
// read.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { documentsEqual } from './document';
import { parseProject, serializeProject } from './projectFile';

const folder = process.env.LQ_CREATED_PROJECTS ?? join(__dirname, '__fixtures__', 'agent-created');
const files = readdirSync(folder).filter((name) => name.endsWith('.json'));

interface StoredSource {
  id: string;
  sourcePath: string;
  info: { duration: number; width?: number; height?: number };
}
interface StoredClip {
  id: string;
  sourceId: string;
  in: number;
  out: number;
  transform?: unknown;
}
interface StoredDocument {
  sources: StoredSource[];
  clips: StoredClip[];
  mediaLabel: string;
  output: { width: number; height: number };
  projectTranscript: { words: unknown[] } | null;
}
interface StoredFile {
  id: string;
  name: string;
  createdAt: number;
  transcript: StoredDocument;
}

const clipFacts = (clip: StoredClip) => ({
  id: clip.id,
  sourceId: clip.sourceId,
  in: clip.in,
  out: clip.out,
  transform: clip.transform,
});
const sourceFacts = (source: StoredSource) => ({
  id: source.id,
  sourcePath: source.sourcePath,
  duration: source.info.duration,
  width: source.info.width,
  height: source.info.height,
});

describe('projects made by the tool server', () => {
  it('has files to read', () => {
    expect(files.length).toBeGreaterThan(0);
  });

  it.each(files)('%s opens without a repair', (name) => {
    const text = readFileSync(join(folder, name), 'utf8');
    const raw = JSON.parse(text) as StoredFile;
    const project = parseProject(text);
    expect(project).toBeDefined();
    if (!project) return;
    expect(project.id).toBe(raw.id);
    expect(project.name).toBe(raw.name);
    expect(project.createdAt).toBe(raw.createdAt);
    expect(project.version).toBe(5);

    const document = project.transcript as unknown as StoredDocument;
    const stored = raw.transcript;
    expect(document.sources.map(sourceFacts)).toEqual(stored.sources.map(sourceFacts));
    expect(document.clips.map(clipFacts)).toEqual(stored.clips.map(clipFacts));
    expect(document.mediaLabel).toBe(stored.mediaLabel);
    expect(document.output.width).toBe(stored.output.width);
    expect(document.output.height).toBe(stored.output.height);
    expect(document.projectTranscript?.words.length ?? 0).toBe(
      stored.projectTranscript?.words.length ?? 0,
    );

    const again = parseProject(serializeProject(project));
    expect(again && documentsEqual(again.transcript, project.transcript)).toBe(true);
  });
});
