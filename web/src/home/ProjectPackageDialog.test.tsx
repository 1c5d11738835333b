// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ensureNamespaces, i18n } from '../i18n/localization';
import { render, type Rendered } from '../testing/render';
import { formatPackageSize, ProjectPackageDialog, type ProjectPackageDialogProps } from './ProjectPackageDialog';

let rendered: Rendered | null = null;
beforeAll(() => ensureNamespaces(['projects']));
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
});

const base: ProjectPackageDialogProps = {
  mode: 'export',
  kind: 'complete',
  estimate: { total: 1_572_864, missing: [] },
  estimating: false,
  busy: false,
  progress: null,
  error: null,
  onKind: () => {},
  onClose: () => {},
  onExport: () => {},
};

async function show(props: Partial<ProjectPackageDialogProps>) {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <ProjectPackageDialog {...base} {...props} />
    </I18nextProvider>,
  );
}

const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const exportButton = () => document.querySelector<HTMLButtonElement>('.lq-dialog-footer .lq-primary');

describe('formatPackageSize', () => {
  it.each([
    [0, 'en', '1 KB'],
    [1536, 'en', '2 KB'],
    [1_048_576, 'en', '1 MB'],
    [1_572_864, 'de', '1,5 MB'],
    [2.25 * 1_073_741_824, 'en', '2.3 GB'],
  ])('%d bytes in %s', (bytes, language, expected) => {
    expect(formatPackageSize(bytes, language)).toBe(expected);
  });
});

describe('ProjectPackageDialog', () => {
  it('offers the export once the estimate is in', async () => {
    const onKind = vi.fn();
    await show({ onKind });
    expect(text('.lq-package-size')).toBe('Estimated size: 1.5 MB');
    expect(exportButton()!.disabled).toBe(false);
    document.querySelector<HTMLInputElement>('input[value="project-only"]')!.click();
    expect(onKind).toHaveBeenCalledWith('project-only');
  });

  it.each([
    ['while estimating', { estimating: true, estimate: null }, 'Calculating size…'],
    ['without an estimate', { estimate: null }, 'Size unavailable.'],
  ])('holds the export %s', async (_, props, line) => {
    await show(props);
    expect(text('.lq-package-size')).toBe(line);
    expect(exportButton()!.disabled).toBe(true);
  });

  it('lists missing files by name and holds a complete export', async () => {
    await show({ estimate: { total: 10, missing: ['C:\\Media\\a.mp4', '/v/b.mov', `Custom font ${'a'.repeat(64)}`] } });
    expect([...document.querySelectorAll('.lq-package-missing li')].map((li) => li.textContent)).toEqual([
      'a.mp4',
      'b.mov',
      `Custom font ${'a'.repeat(64)}`,
    ]);
    expect(exportButton()!.disabled).toBe(true);
  });

  it('allows a project-only export without an estimate', async () => {
    await show({ kind: 'project-only', estimate: null });
    expect(text('.lq-package-size')).toBeNull();
    expect(exportButton()!.disabled).toBe(false);
  });

  it.each([
    ['a fraction', { done: 1, total: 3 }, 'Saving project… 33%', '0.3333333333333333'],
    ['a total of 0', { done: 5, total: 0 }, 'Saving project…', null],
  ])('shows progress with %s', async (_, progress, status, value) => {
    await show({ busy: true, progress });
    expect(text('[role="status"]')).toBe(status);
    expect(document.querySelector('progress')!.getAttribute('value')).toBe(value);
    expect(text('.lq-dialog-footer button')).toBe('Cancel transfer');
    expect(document.querySelector<HTMLFieldSetElement>('fieldset')!.disabled).toBe(true);
  });

  it.each([
    [{ kind: 'projectNotFound' } as const, 'That project could not be opened.'],
    [{ kind: 'estimate', detail: 'disk gone' } as const, 'Could not estimate the project package: disk gone'],
    [{ kind: 'operation', detail: 'Error: x' } as const, 'Could not complete the project package operation: Error: x'],
  ])('shows the error %o', async (error, sentence) => {
    await show({ error });
    expect(text('.lq-danger-text')).toBe(sentence);
  });

  it('shows import without the kind choice or export button', async () => {
    await show({ mode: 'import', busy: true, progress: null });
    expect(text('h2')).toBe('Import project');
    expect(document.querySelector('fieldset')).toBeNull();
    expect(exportButton()).toBeNull();
    expect(text('[role="status"]')).toBe('Importing project…');
  });
});
