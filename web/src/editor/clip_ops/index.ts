// The pure clip operations of the editor's timeline: each takes the storyline and its arguments and
// returns a new list (or the same list when nothing changes), with refusals as a "reason" sentence.

export * from './ids';

// Word masks, the storyline word document, detached sound and sync.
export * from './wordMasks';
export * from './detachedAudio';
export * from './gaps';
