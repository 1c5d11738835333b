import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { askProjectListEarly } from './earlyList';
import { listProjectMetas } from './fileStore';

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

const entry = (id: string) => ({ fileId: id, meta: { id, name: id, createdAt: 1, updatedAt: 2, version: 6 } });

describe('the project list asked for as the page starts', () => {
  it('serves the first listing once; later listings see the folder as it is then', async () => {
    let folder = [entry('early')];
    core = installFakeCore({ label: 'main' }).handle('project_list_metadata', () => folder);
    askProjectListEarly();
    askProjectListEarly();
    folder = [entry('early'), entry('later')];
    expect((await listProjectMetas()).map((p) => p.id)).toEqual(['early']);
    expect((await listProjectMetas()).map((p) => p.id)).toEqual(['early', 'later']);
    expect(core.callsTo('project_list_metadata')).toHaveLength(2);
  });

  it('leaves a failed early answer to the first listing to report', async () => {
    core = installFakeCore({ label: 'main' }).handle('project_list_metadata', () => {
      throw new Error('the projects folder cannot be read');
    });
    askProjectListEarly();
    await expect(listProjectMetas()).rejects.toThrow('the projects folder cannot be read');
  });
});
