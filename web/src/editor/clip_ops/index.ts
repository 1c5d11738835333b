// The pure clip-list operations of the editor (`clipOps`).

// Word masks and the storyline word document.
export * from './wordMasks';
// Detached sound, audio tracks and syncing clips by their sound.
export * from './detachedAudio';
