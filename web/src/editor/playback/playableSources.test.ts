// Which sources play through on-demand sections: those the engine cannot show as they are, and
// never a picture with alpha, which the sections' H.264 would make opaque over what lies under it.

import { describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import { withCutoutSources } from '../render/cutoutPictures';
import { servedOnDemand } from './playableSources';

const hd: ProjectSource = {
  id: 'hd',
  sourcePath: '/m/talk.mp4',
  proxyPath: '/m/talk.mp4',
  info: { duration: 2, hasVideo: true, hasAudio: false, width: 1366, height: 768, frameRate: 29.97, videoCodec: 'h264' },
};
const removal = { version: 1, path: '/p/cutouts/cutout-0c7e11ce-b1a9-441f-9bfb-16fe294b372f.webm', width: 1364, height: 768 };
const cutout = withCutoutSources([hd], [{ sourceId: 'hd', backgroundRemoval: removal }])[1]!;
const avi = (info: Partial<ProjectSource['info']>): ProjectSource => ({ ...hd, sourcePath: '/m/old.avi', proxyPath: '/m/old.avi', info: { ...hd.info, ...info } });

describe('sources served on demand', () => {
  it.each<[string, ProjectSource, boolean, boolean]>([
    ['untagged HD video the engine draws in off colours', hd, true, true],
    ['untagged HD video drawn right', hd, false, false],
    ['the HD cut-out of that video, drawn in off colours', cutout, true, false],
    ['an AVI', avi({}), false, true],
    ['an AVI with alpha', avi({ hasAlpha: true }), false, false],
  ])('%s', (_, source, offColours, served) => {
    expect(servedOnDemand(source, offColours)).toBe(served);
  });
});
