// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import editor from '../../locales/en/editor.json';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { NormalizeGroup, type NormalizeGroupProps } from './NormalizeGroup';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const source = { id: 's1', sourcePath: '/m/talk.mp4', proxyPath: '/m/talk.mp4', info: { duration: 10, hasVideo: true, hasAudio: true } } as ProjectSource;
const clip = (extra: Partial<ProjectClip> = {}) => ({ id: 'c1', sourceId: 's1', in: 1, out: 5, transcript: null, mask: null, trimmedGaps: [], ...extra }) as ProjectClip;
const report = (integrated: string, truePeak: string) => `{\n "input_i" : "${integrated}",\n "input_tp" : "${truePeak}",\n "input_lra" : "0.00"\n}\n`;

/** A runner whose one measurement ends when the test says, and that honours cancellation. */
function pendingRunner() {
  const calls: (readonly string[])[] = [];
  let settle: { resolve(text: string): void; reject(error: Error): void } | null = null;
  const runner = async () =>
    ({
      run: (args: readonly string[], options?: { signal?: AbortSignal }) =>
        new Promise<string>((resolve, reject) => {
          calls.push(args);
          settle = { resolve, reject };
          options?.signal?.addEventListener('abort', () => reject(Object.assign(new Error('ffmpeg was cancelled'), { name: 'AbortError' })));
        }),
    }) as unknown as FfmpegRunner;
  return { runner, calls, finish: (text: string) => actAsync(() => settle?.resolve(text)), fail: (error: Error) => actAsync(() => settle?.reject(error)) };
}

const mount = async (props: NormalizeGroupProps) => {
  const tree = (p: NormalizeGroupProps) => (
    <I18nextProvider i18n={texts}>
      <NormalizeGroup {...p} />
    </I18nextProvider>
  );
  shown = await render(tree(props));
  return (next: NormalizeGroupProps) => shown!.rerender(tree(next));
};
const runButton = () => document.getElementById('inspector-normalize-c1-run') as HTMLButtonElement;
const message = () => document.querySelector('[data-normalize-message]')?.textContent ?? null;
const hint = () => document.querySelector('.inspectorAudioDetails__hint')?.textContent;

describe('the Normalize group', () => {
  it.each([
    ['loudness under the peak limit', report('-22.00', '-9.00'), 'loudness', 199.5, '+6.0 dB applied.'],
    ['loudness held 1 dB under full scale', report('-30.00', '-2.00'), 'loudness', 112.2, '+1.0 dB applied · gain or peak safety limited the target.'],
    ['true peak', report('-20.00', '-6.00'), 'peak', 177.8, '+5.0 dB applied.'],
  ])('%s sets the volume once and says the gain', async (_, output, mode, volume, text) => {
    const fake = pendingRunner();
    const onSetVolume = vi.fn();
    await mount({ clip: clip(), source, isDesktop: true, onSetVolume, runner: fake.runner });
    if (mode === 'peak') await actAsync(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'True peak')!.click());
    await actAsync(() => runButton().click());
    expect(runButton().textContent).toBe('Analyzing audio…');
    expect(hint()).toBe('Analyzing…');
    // The clip's source span, on the file that holds its sound.
    expect(fake.calls[0]).toEqual(expect.arrayContaining(['-ss', '1', '-t', '4', '/m/talk.mp4']));
    await fake.finish(output);
    expect(onSetVolume.mock.calls).toEqual([[volume]]);
    expect(message()).toBe(text);
    expect(hint()).toBe('Match level');
  });

  it('changes nothing when the clip record was replaced during the analysis', async () => {
    const fake = pendingRunner();
    const onSetVolume = vi.fn();
    const props = { clip: clip(), source, isDesktop: true, onSetVolume, runner: fake.runner };
    const rerender = await mount(props);
    await actAsync(() => runButton().click());
    await rerender({ ...props, clip: clip({ audioSettings: { bass: 3 } }) });
    await fake.finish(report('-22.00', '-9.00'));
    expect(onSetVolume).not.toHaveBeenCalled();
    expect(message()).toBe('The clip changed during analysis. Run normalization again.');
  });

  it('cancels a running measurement when the clip\'s span changes, and shows nothing for it', async () => {
    const fake = pendingRunner();
    const onSetVolume = vi.fn();
    const props = { clip: clip(), source, isDesktop: true, onSetVolume, runner: fake.runner };
    const rerender = await mount(props);
    await actAsync(() => runButton().click());
    await rerender({ ...props, clip: clip({ out: 4 }) });
    expect(onSetVolume).not.toHaveBeenCalled();
    expect(message()).toBeNull();
    expect(runButton().disabled).toBe(false);
  });

  it.each([
    ['silence', async (f: ReturnType<typeof pendingRunner>) => f.finish(report('-inf', '-inf'))],
    ['too quiet for loudness', async (f: ReturnType<typeof pendingRunner>) => f.finish(report('-inf', '-40.00'))],
    ['ffmpeg failing', async (f: ReturnType<typeof pendingRunner>) => f.fail(new Error('ffmpeg exited with code 1'))],
  ])('%s shows that the analysis failed', async (_, end) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fake = pendingRunner();
    const onSetVolume = vi.fn();
    await mount({ clip: clip(), source, isDesktop: true, onSetVolume, runner: fake.runner });
    await actAsync(() => runButton().click());
    await end(fake);
    expect(onSetVolume).not.toHaveBeenCalled();
    expect(message()).toBe('Audio analysis failed.');
  });

  it('Cancel stops the job and shows nothing', async () => {
    const fake = pendingRunner();
    await mount({ clip: clip(), source, isDesktop: true, onSetVolume: vi.fn(), runner: fake.runner });
    await actAsync(() => runButton().click());
    await actAsync(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Cancel')!.click());
    expect(message()).toBeNull();
    expect(runButton().textContent).toBe('Analyze and normalize');
  });

  it.each([
    ['volume keyframes', { clip: clip({ keyframes: { volume: [{ t: 1, v: 50 }] } }) }, 'Remove volume keyframes before normalizing.'],
    ['outside the desktop application', { isDesktop: false }, 'Normalization is available in the desktop app.'],
  ])('is refused with %s', async (_, change, note) => {
    await mount({ clip: clip(), source, isDesktop: true, onSetVolume: vi.fn(), runner: pendingRunner().runner, ...change });
    expect(runButton().disabled).toBe(true);
    expect([...document.querySelectorAll('.inspectorNote')].map((n) => n.textContent)).toContain(note);
  });
});
