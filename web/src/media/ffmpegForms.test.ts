import { describe, expect, it } from 'vitest';
import { runTool } from '../testing/programs';
import { adaptArguments, ffmpegForms, formsOfVersion } from './ffmpegForms';

describe('ffmpeg option forms', () => {
  it.each([
    ['ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024', 'legacy'],
    ['ffmpeg version n6.1.1 Copyright', 'legacy'],
    ['ffmpeg version 7.1 Copyright', 'current'],
    ['ffmpeg version N-113920-g6ef3c1c Copyright', 'current'],
  ])('%s uses the %s forms', (banner, forms) => {
    expect(formsOfVersion(banner)).toBe(forms);
  });

  it('maps the newer forms for an older ffmpeg and leaves them for a newer one', () => {
    const args = ['-/filter_complex', '/tmp/graph.txt', '-movflags', '+hybrid_fragmented', 'out.mp4'];
    expect(adaptArguments(args, 'legacy')).toEqual(['-filter_complex_script', '/tmp/graph.txt', '-movflags', '+frag_keyframe+empty_moov+default_base_moof', 'out.mp4']);
    expect(adaptArguments(args, 'current')).toEqual(args);
  });

  it('asks the installed ffmpeg once, and again after a failed probe', async () => {
    let calls = 0;
    const failing = () => {
      calls += 1;
      return Promise.reject(new Error('no ffmpeg'));
    };
    await expect(ffmpegForms(failing)).rejects.toThrow('no ffmpeg');
    const version = () => {
      calls += 1;
      return runTool('ffmpeg', ['-hide_banner', '-version']);
    };
    const first = await ffmpegForms(version);
    expect(await ffmpegForms(version)).toBe(first);
    expect(calls).toBe(2);
  });
});
