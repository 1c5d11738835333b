// A sound-only export of more pieces than one graph takes: one segment per piece, joined, really run.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { normalizeDocument } from '../../project/model/document';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { buildExportCommand, MAX_FILTER_CLIPS } from './exportCommand';
import { soundSegmentExtension } from './segments';

let dir: string;
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lq-segments-'));
  await runTool('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=f=300:r=44100:d=10', '-ac', '1', join(dir, 'talk.wav')]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function soundProject(pieces: number, audioContainer: string) {
  const info = { duration: 10, hasVideo: false, hasAudio: true, audioSampleRate: 44100, audioChannels: 1 };
  const clips = Array.from({ length: pieces }, (_, i) => ({
    id: `c${i}`, sourceId: 's1', in: (i % 9) * 1.1, out: (i % 9) * 1.1 + 0.1, transcript: null, mask: null, trimmedGaps: [],
    ...(i === 3 ? { gapAfterSec: 0.25 } : {}), ...(i === 5 ? { volume: 40, speed: 200 } : {}),
  }));
  return normalizeDocument({
    sources: [{ id: 's1', sourcePath: join(dir, 'talk.wav'), proxyPath: join(dir, 'talk.wav'), info }],
    clips,
    output: { format: { kind: 'audio', audioContainer } },
  });
}

describe('sound segments', () => {
  it.each([
    [MAX_FILTER_CLIPS - 1, 'm4a', 'filter'],
    [MAX_FILTER_CLIPS, 'm4a', 'segments'],
    [MAX_FILTER_CLIPS, 'flac', 'segments'],
  ])('%d clips and a gap to %s use the %s strategy and render to the programme length', async (clips, container, strategy) => {
    const output = join(dir, `out-${clips}.${container}`);
    const built = buildExportCommand(soundProject(clips, container), { outputPath: output, tempDir: dir, tempPrefix: `p${clips}${container}`, availableEncoders: [] });
    expect(built.plan.strategy).toBe(strategy);
    const run = async (command: (typeof built.plan.commands)[number]) => {
      for (const file of command.files) writeFileSync(file.path, file.text);
      const result = await runProgram('ffmpeg', command.args);
      expect(result.code, result.stderr.slice(-1500)).toBe(0);
    };
    // The pieces are independent of each other: four at a time, then the join.
    const pieces = built.plan.commands.slice(0, -1);
    for (let i = 0; i < pieces.length; i += 4) await Promise.all(pieces.slice(i, i + 4).map(run));
    await run(built.plan.commands[built.plan.commands.length - 1]);
    const probed = await runTool('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type', '-of', 'csv=p=0', output]);
    expect(probed.trim().split('\n')[0]).toBe('audio');
    expect(Number(probed.trim().split('\n').pop())).toBeCloseTo(built.duration, 1);
  }, 240_000);

  it('names segments for the container', () => {
    expect([soundSegmentExtension('m4a', false), soundSegmentExtension('mp3', false), soundSegmentExtension('flac', false), soundSegmentExtension('m4a', true)]).toEqual(['m4a', 'mkv', 'mkv', 'wav']);
  });
});
