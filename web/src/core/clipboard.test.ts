import { afterEach, describe, expect, it, vi } from 'vitest';
import { writeClipboardText } from './clipboard';

afterEach(() => vi.unstubAllGlobals());

describe('writeClipboardText', () => {
  it('writes the text, and passes on a refusal or a missing clipboard as a rejection', async () => {
    const written: string[] = [];
    vi.stubGlobal('navigator', { clipboard: { writeText: async (text: string) => void written.push(text) } });
    await writeClipboardText('/v/Talk.mp4');
    expect(written).toEqual(['/v/Talk.mp4']);

    vi.stubGlobal('navigator', { clipboard: { writeText: () => Promise.reject(new Error('Write permission denied.')) } });
    await expect(writeClipboardText('x')).rejects.toThrow('Write permission denied.');

    vi.stubGlobal('navigator', {});
    await expect(writeClipboardText('x')).rejects.toThrow('The clipboard is not available here.');
  });
});
