import { describe, expect, it } from 'vitest';
import { buildExportCommand } from './exportCommand';
import { exportProjects } from './__fixtures__/exportProjects';

const request = { outputPath: '/out/export.mp4', tempDir: '/tmp/run', availableEncoders: ['libx264'] };

describe('debug', () => {
  it('prints', () => {
    for (const [name, { document }] of Object.entries(exportProjects('/media'))) {
      const built = buildExportCommand(document, request);
      console.log(name, JSON.stringify(built.command.args), built.duration);
    }
    expect(1).toBe(1);
  });
});
