import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { keyingOffers } from './useTimelineEditMenu';
import type { ClipLaneRef } from '../clip_ops/timelineModel';

const file = (id: string, info: Partial<ProjectSource['info']>, extra: Partial<ProjectSource> = {}): ProjectSource => ({
  id,
  sourcePath: `/f/${id}`,
  proxyPath: '',
  info: { duration: 4, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25, ...info },
  ...extra,
});
const sources = [
  file('film', {}),
  file('song', { hasVideo: false }),
  file('photo', { isImage: true, hasAudio: false }),
  file('paint', { isImage: true, hasAudio: false }, { solidColor: '#00ff00' }),
];
const clips: ProjectClip[] = [
  clip('film1', 0, 2, {}, 'film'),
  clip('film2', 2, 4, {}, 'film'),
  clip('dark', 0, 2, { videoEnabled: false }, 'film'),
  clip('song1', 0, 2, {}, 'song'),
  clip('photo1', 0, 2, {}, 'photo'),
  clip('paint1', 0, 2, {}, 'paint'),
  clip('title', 0, 2, { text: { content: 'Hi' } } as Partial<ProjectClip>, 'film'),
];
const pick = (...entries: [string, ClipLaneRef['lane']][]) => entries.map(([clipId, lane]) => ({ clipId, lane }));

describe('the Clip menu offers background removal and green screen where the inspector does', () => {
  it.each([
    ['a video clip, whole', pick(['film1', null]), true, { backgroundRemoval: true, greenScreen: true }],
    ['a video clip on its picture lane', pick(['film1', 'video']), true, { backgroundRemoval: true, greenScreen: true }],
    ['both lanes of one clip', pick(['film1', 'video'], ['film1', 'audio']), true, { backgroundRemoval: true, greenScreen: true }],
    ['a video clip on its sound lane', pick(['film1', 'audio']), true, { backgroundRemoval: false, greenScreen: false }],
    ['a machine that cannot remove backgrounds', pick(['film1', null]), false, { backgroundRemoval: false, greenScreen: true }],
    ['a clip with its picture off', pick(['dark', null]), true, { backgroundRemoval: false, greenScreen: true }],
    ['two clips', pick(['film1', null], ['film2', null]), true, { backgroundRemoval: false, greenScreen: false }],
    ['nothing', pick(), true, { backgroundRemoval: false, greenScreen: false }],
    ['a sound file', pick(['song1', null]), true, { backgroundRemoval: false, greenScreen: false }],
    ['a still picture', pick(['photo1', null]), true, { backgroundRemoval: false, greenScreen: false }],
    ['a colour fill', pick(['paint1', null]), true, { backgroundRemoval: false, greenScreen: false }],
    ['a text', pick(['title', null]), true, { backgroundRemoval: false, greenScreen: false }],
    ['a clip no longer in the project', pick(['gone', null]), true, { backgroundRemoval: false, greenScreen: false }],
  ])('%s', (_, selection, available, offers) => expect(keyingOffers(selection, clips, sources, available)).toEqual(offers));
});
