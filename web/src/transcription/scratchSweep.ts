// The scratch files of a transcription run in the runner's work folder: the pieces, the list and
// the stitched sound of the kept timeline, and the chunks cut from it for an online service. A run
// removes its own whatever its outcome, but a quit or a crash during one leaves them (the stitched
// sound alone is about 115 MB an hour of edit). Every run writes them from the main page, so when
// that page starts none of them can still be anyone's.

import type { FfmpegRunner } from '../media/ffmpegRunner';
import { listFolder } from '../project/store/files';

// "<stem>[.<piece>].<nonce>.kept.speech.<ext>", "<stem>.<nonce>.kept.list.txt" and
// "<stem>.<run id>.chunk<i>.<ext>", the nonce and the run id six base-36 characters.
const SCRATCH = /\.[0-9a-z]{6}\.(?:kept\.speech\.(?:wav|opus)|kept\.list\.txt|chunk\d+\.(?:wav|flac|opus))$/;

/** Start-up: removes what runs of an earlier launch left; logs what it removed and never throws. */
export async function sweepTranscriptionScratch(runner: Pick<FfmpegRunner, 'ensureWorkDir' | 'removeFile'>): Promise<void> {
  try {
    const entries = (await listFolder(await runner.ensureWorkDir())) ?? [];
    const left = entries.filter((entry) => !entry.isDirectory && SCRATCH.test(entry.name));
    for (const entry of left) await runner.removeFile(entry.path);
    if (left.length > 0) console.info(`[transcribe] swept ${left.length} scratch files of unfinished transcriptions`);
  } catch (error) {
    console.warn('[transcribe] scratch sweep failed', error);
  }
}
