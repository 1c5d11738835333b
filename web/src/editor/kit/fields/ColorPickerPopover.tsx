// A swatch that opens a colour picker: a saturation and hue area, a hex field and the preset
// colours. Every change is reported at once; closing reports the end of the visit, so callers that
// preview on change and commit on close make a whole visit one undo step.

import * as Popover from '@radix-ui/react-popover';
import { HexColorPicker } from 'react-colorful';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { HexField } from './HexField';

export const PRESET_COLORS = [
  ['white', '#ffffff'],
  ['red', '#ff4245'],
  ['orange', '#ff9230'],
  ['yellow', '#ffd600'],
  ['green', '#30d158'],
  ['mint', '#00dac3'],
  ['teal', '#00d2e0'],
  ['black', '#000000'],
  ['cyan', '#3cd3fe'],
  ['blue', '#0091ff'],
  ['indigo', '#6d7cff'],
  ['purple', '#db34f2'],
  ['pink', '#ff375f'],
  ['brown', '#b78a66'],
] as const;

export interface ColorPickerPopoverProps {
  id: string;
  label: string;
  dialogLabel?: string;
  color: string;
  disabled?: boolean;
  onChange(color: string): void;
  onClose(): void;
}

export function ColorPickerPopover(props: ColorPickerPopoverProps) {
  const { t } = useTranslation('editor');
  const [open, setOpen] = useState(false);
  const setOpenState = (next: boolean) => {
    setOpen(next);
    if (!next) props.onClose();
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpenState}>
      <Popover.Trigger asChild>
        <button
          type="button"
          id={props.id}
          className="btn btn-ghost btn-icon textColorPicker__trigger"
          aria-label={props.label}
          title={props.label}
          disabled={props.disabled}
          onMouseDown={(event) => event.preventDefault()}
        >
          <span className="textColorPicker__swatch" style={{ background: props.color }} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="textColorPicker__popover" role="dialog" aria-label={props.dialogLabel ?? t('inspector.color.dialog')} side="left" sideOffset={8} collisionPadding={8}>
          <div className="textColorPicker__heading">
            <span>{props.label}</span>
            <Popover.Close className="textColorPicker__close" aria-label={t('inspector.color.close')}>
              ×
            </Popover.Close>
          </div>
          <HexColorPicker color={props.color} onChange={props.onChange} />
          <HexField label={t('inspector.color.hex')} value={props.color} onChange={props.onChange} />
          <div className="textColorPicker__presets" role="group" aria-label={t('inspector.color.presets')}>
            {PRESET_COLORS.map(([name, hex]) => (
              <button
                key={name}
                type="button"
                className="textColorPicker__preset"
                style={{ background: hex, color: name === 'black' ? '#ffffff' : '#111827' }}
                aria-label={t(`inspector.color.names.${name}`)}
                title={`${t(`inspector.color.names.${name}`)} ${hex}`}
                aria-pressed={props.color.toLowerCase() === hex}
                onClick={() => props.onChange(hex)}
              >
                {props.color.toLowerCase() === hex ? '✓' : ''}
              </button>
            ))}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
