// One collapsible section of the inspector: a disclosure whose header holds the title, a help tip,
// the section's own actions and an optional switch, over a fieldset of the section's settings.

import { createContext, useContext, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { recordEditorUsage } from '../../workspace/usage';

export interface SectionToggle {
  checked: boolean;
  disabled?: boolean;
  onChange?: (checked: boolean) => void;
  label?: string;
}

export interface InspectorSectionProps {
  label: string;
  sectionLabel?: string;
  usageId: string;
  className?: string;
  help?: string;
  actions?: ReactNode;
  toggle?: SectionToggle;
  defaultOpen?: boolean;
  /** A short summary in the header of a group that starts closed; `hintActive` marks work in progress. */
  hint?: string;
  hintActive?: boolean;
  settingsDisabled?: boolean;
  /** Titles of the disclosure that say what a click does ("Collapse …" / "Expand …"). */
  disclosureTitles?: { collapse: string; expand: string };
  children?: ReactNode;
}

// A disabled fieldset stops only native controls; the sliders, drawn without one, ask here.
const SettingsDisabled = createContext(false);

/** Whether the section around a control has its settings switched off. */
export const useSectionSettingsDisabled = () => useContext(SettingsDisabled);

export function HelpTip({ label, children }: { label: string; children: ReactNode }) {
  const { t } = useTranslation('editor');
  const [shown, setShown] = useState(false);
  return (
    <span className="inspectorHelp" onPointerEnter={() => setShown(true)} onPointerLeave={() => setShown(false)}>
      <button type="button" className="inspectorHelp__button" aria-label={t('inspector.help', { label })} onFocus={() => setShown(true)} onBlur={() => setShown(false)}>
        ?
      </button>
      <span role="tooltip" className="inspectorHelp__tip" hidden={!shown}>
        {children}
      </span>
    </span>
  );
}

export function InspectorSection(props: InspectorSectionProps) {
  const { t } = useTranslation('editor');
  const [open, setOpen] = useState(props.defaultOpen ?? true);
  const outerDisabled = useContext(SettingsDisabled);
  const { toggle } = props;
  return (
    <section
      className={['inspectorSection', 'inspectorSection--compact', props.className].filter(Boolean).join(' ')}
      data-inspector-section={props.usageId}
      aria-label={props.sectionLabel ?? props.label}
    >
      <details
        className="inspectorDisclosure"
        open={open}
        onToggle={(event) => {
          const now = (event.currentTarget as HTMLDetailsElement).open;
          if (now && !open) recordEditorUsage('inspector_section', { item: props.usageId });
          setOpen(now);
        }}
      >
        <summary className="inspectorSection__summary" title={props.disclosureTitles ? (open ? props.disclosureTitles.collapse : props.disclosureTitles.expand) : undefined}>
          <span className="inspectorSection__chevron" aria-hidden="true" />
          <span className="inspectorSection__title">{props.label}</span>
          {props.hint !== undefined && (
            <span className="inspectorAudioDetails__hint" data-active={props.hintActive || undefined}>
              {props.hint}
            </span>
          )}
          <span
            className="inspectorSection__actions"
            onClick={(event) => {
              // A click on a header control never folds the section. The switch's own click is not
              // cancelled: that would put the box back as it was once the handlers had run, showing
              // the switch in its old state, and its next click would then ask for the state it has.
              if (!(event.target instanceof HTMLInputElement)) event.preventDefault();
              event.stopPropagation();
            }}
          >
            {props.help && <HelpTip label={props.label}>{props.help}</HelpTip>}
            {props.actions}
            {toggle && (
              <input
                type="checkbox"
                role="switch"
                aria-label={toggle.label ?? props.label}
                checked={toggle.checked}
                disabled={toggle.disabled || !toggle.onChange}
                onChange={(event) => {
                  const on = event.currentTarget.checked;
                  if (on) setOpen(true);
                  toggle.onChange?.(on);
                }}
              />
            )}
          </span>
        </summary>
        <fieldset className="inspectorSection__body" aria-label={t('inspector.settingsOf', { label: props.label })} disabled={props.settingsDisabled}>
          <SettingsDisabled.Provider value={outerDisabled || props.settingsDisabled === true}>{props.children}</SettingsDisabled.Provider>
        </fieldset>
      </details>
    </section>
  );
}
