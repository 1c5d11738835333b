// A typed hex colour: on leaving, "#0F0" becomes "#00ff00" and is taken when it differs; anything
// that is not a colour reverts. Enter accepts, Escape reverts.

import { useEffect, useState } from 'react';
import { normalizeHex } from '../fieldMath';

export function HexField({ label, value, onChange }: { label: string; value: string; onChange(color: string): void }) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  const accept = () => {
    const hex = normalizeHex(text);
    if (hex !== null && hex !== value.toLowerCase()) onChange(hex);
    setText(hex ?? value);
  };
  return (
    <input
      className="inspectorHex"
      aria-label={label}
      maxLength={7}
      spellCheck={false}
      value={text}
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={accept}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') event.currentTarget.blur();
        else if (event.key === 'Escape') setText(value);
      }}
    />
  );
}
