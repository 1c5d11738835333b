// The scratch files of a speech enhancement in the runner's work folder: the decoded sound, the
// noise removal's output and the cleaned mix. A job removes its own when it ends, but a quit or a
// crash during one leaves them (tens of megabytes for a long clip). Every job that writes them runs
// in the main page, so when that page starts none of them can still be anyone's.

import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { listFolder } from '../../project/store/files';

export const scratchNames = (id: string) => ({
  noisy: `speech-noisy-${id}.f32`,
  denoised: `speech-denoised-${id}.f32`,
  clean: `speech-clean-${id}.wav`,
});

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
const SCRATCH = new RegExp(`^speech-(?:(?:noisy|denoised)-${UUID}\\.f32|clean-${UUID}\\.wav)$`);

/** Start-up: removes what jobs of an earlier run left; logs what it removed and never throws. */
export async function sweepEnhanceScratch(runner: Pick<FfmpegRunner, 'ensureWorkDir' | 'removeFile'>): Promise<void> {
  try {
    const entries = (await listFolder(await runner.ensureWorkDir())) ?? [];
    const left = entries.filter((entry) => !entry.isDirectory && SCRATCH.test(entry.name));
    for (const entry of left) await runner.removeFile(entry.path);
    if (left.length > 0) console.info(`[enhance] swept ${left.length} scratch files of unfinished enhancements`);
  } catch (error) {
    console.warn('[enhance] scratch sweep failed', error);
  }
}
