// The two switches of the silence tool and the word-gap bar: whether the removals are marked on the
// timeline, and whether playback skips them (only while they are marked), each with its hint.

export interface MarkSwitchesProps {
  marked: boolean;
  skipped: boolean;
  setMarked(on: boolean): void;
  setSkipped(on: boolean): void;
  /** The labels, and the hint each switch shows for its state. */
  texts: { mark: string; markHint: string; skip: string; skipHint: string };
}

export function MarkSwitches({ marked, skipped, setMarked, setSkipped, texts }: MarkSwitchesProps) {
  return (
    <>
      <div className="lq-setting">
        <label className="lq-switch">
          <input type="checkbox" role="switch" checked={marked} onChange={(event) => setMarked(event.target.checked)} />
          <span>{texts.mark}</span>
        </label>
        <p className="lq-hint">{texts.markHint}</p>
      </div>
      <div className="lq-setting">
        <label className="lq-switch">
          <input type="checkbox" role="switch" checked={skipped} disabled={!marked} onChange={(event) => setSkipped(event.target.checked)} />
          <span>{texts.skip}</span>
        </label>
        <p className="lq-hint">{texts.skipHint}</p>
      </div>
    </>
  );
}
