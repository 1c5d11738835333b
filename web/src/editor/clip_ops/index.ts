// The pure clip operations of the editor's timeline: each takes the storyline and its arguments and
// returns a new list (or the same list when nothing changes), with refusals as a "reason" sentence.

export * from './ids';
export * from './gaps';
export * from './fadeFields';
export * from './pieces';
export * from './arrange';
export * from './media';
export * from './joins';
export * from './speed';
export * from './blockMove';
export * from './layers';
export * from './fadeMarks';
export * from './transitions';
export * from './fades';

// Word masks, the storyline word document, detached sound and sync, empty space, appearance edits.
export * from './wordMasks';
export * from './detachedAudio';
export * from './emptySpace';
export * from './appearance';
export * from './timelineClipboard';
export * from './timelineForm';
export * from './sourceRanges';
