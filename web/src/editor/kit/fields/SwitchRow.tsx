// A labelled on/off switch with an optional help tip.

import { useId } from 'react';
import { HelpTip } from './InspectorSection';

export interface SwitchRowProps {
  label: string;
  help?: string;
  checked: boolean;
  disabled?: boolean;
  onChange?: (checked: boolean) => void;
}

export function SwitchRow({ label, help, checked, disabled, onChange }: SwitchRowProps) {
  const id = useId();
  const off = disabled || !onChange;
  return (
    <div className="inspectorField inspectorSwitchRow" data-disabled={off || undefined}>
      <label htmlFor={id}>{label}</label>
      {help && <HelpTip label={label}>{help}</HelpTip>}
      <input id={id} type="checkbox" role="switch" checked={checked} disabled={off} onChange={(event) => onChange?.(event.currentTarget.checked)} />
    </div>
  );
}
