// The shapes of checked request arguments that the request check makes and the commands read: a
// timeline edit (its action and that action's arguments) and a word's place in the transcript.

export interface TimelineEdit {
  action: string;
  [argument: string]: unknown;
}

export interface WordPosition {
  line: number;
  word: number;
}
