import { describe, expect, it } from 'vitest';
import { fileDragOf } from './fileDrag';

describe('files dragged over the editor', () => {
  it.each([
    [['/a/talk.mp4', '/a/take.WAV'], { count: 2, rejectedOnly: false }],
    [['/a/talk.mp4', '/a/notes.txt'], { count: 1, rejectedOnly: false }],
    // A folder may hold any number of files.
    [['/a/talk.mp4', '/a/voice takes'], { count: 0, rejectedOnly: false }],
    [['/a/notes.txt', '/a/list.json'], { count: 0, rejectedOnly: true }],
    [['/a/notes.txt', '/a/folder'], { count: 0, rejectedOnly: false }],
  ])('%o counts as %o', (paths, drag) => {
    expect(fileDragOf(paths)).toEqual(drag);
  });
});
