// What the editor frame tells every pane it hosts.

export interface PaneProps {
  /** The pane is shown and its panel unfolded; a hidden pane may pause its work. */
  active: boolean;
}
