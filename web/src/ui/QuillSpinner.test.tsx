// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { render, type Rendered } from '../testing/render';
import { QuillSpinner } from './QuillSpinner';

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

describe('QuillSpinner', () => {
  it.each([
    [{ percent: 130 }, 'determinate', '100 100'],
    [{ percent: -5 }, 'determinate', '0 100'],
    [{ percent: 40 }, 'determinate', '40 100'],
    [{ done: true, percent: 10 }, 'done', '100 100'],
    [{}, 'indeterminate', '22 100'],
  ])('%j draws a %s arc of %s', async (props, mode, dash) => {
    rendered = await render(<QuillSpinner {...props} />);
    const spinner = rendered.container.querySelector('.lq-spinner')!;
    expect(spinner.getAttribute('data-mode')).toBe(mode);
    expect(spinner.querySelector('.lq-spinner-arc')!.getAttribute('stroke-dasharray')).toBe(dash);
  });

  it.each([
    [20, false],
    [24, true],
  ])('at %s px shows the brand image: %s', async (size, brand) => {
    rendered = await render(<QuillSpinner size={size} />);
    expect(rendered.container.querySelector('img') !== null).toBe(brand);
  });

  it('is a status with a label, and hidden from assistive technology without one', async () => {
    rendered = await render(
      <>
        <QuillSpinner label="Loading projects" />
        <QuillSpinner />
      </>,
    );
    const [labelled, silent] = rendered.container.querySelectorAll('.lq-spinner');
    expect(labelled!.getAttribute('role')).toBe('status');
    expect(labelled!.getAttribute('aria-label')).toBe('Loading projects');
    expect(silent!.getAttribute('aria-hidden')).toBe('true');
  });
});
