// The core's "project_list_metadata" over the in-memory projects folder, and a way to seed it, for
// tests of the project store and the projects home. The core's own reader is tested in C++.

import type { MemoryFs } from './memoryFs';
import { emptyDocument } from '../../model/document';
import { newProjectFile, serializeProject } from '../../model/projectFile';

export const PROJECTS = '/data/app/projects';

export function serveMetadata(fs: MemoryFs): void {
  fs.core.handle('project_list_metadata', () =>
    [...fs.files.entries()]
      .filter(([path]) => path.startsWith(`${PROJECTS}/`) && path.endsWith('.json'))
      .map(([path, text]) => {
        const top = JSON.parse(text) as Record<string, unknown>;
        const meta = Object.fromEntries(
          ['createdAt', 'id', 'name', 'updatedAt', 'version'].filter((k) => k in top).map((k) => [k, top[k]]),
        );
        return { fileId: path.slice(PROJECTS.length + 1, -'.json'.length), meta };
      }),
  );
}

/** Writes a project file "<fileId>.json" holding `id`. */
export function seedProject(fs: MemoryFs, id: string, name: string, updatedAt: number, fileId = id): void {
  fs.folders.add(PROJECTS);
  const project = { ...newProjectFile(id, name, emptyDocument(), updatedAt - 1000), updatedAt };
  fs.files.set(`${PROJECTS}/${fileId}.json`, serializeProject(project));
}
