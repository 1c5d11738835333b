// The project's name as a button that turns into a text field for renaming: Enter or leaving the
// field commits, Escape cancels and gives the focus back to the button.

import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

export const MAX_PROJECT_NAME = 120;

/** The text to rename to, or null when the edit changes nothing. */
export function renameTarget(typed: string, current: string): string | null {
  const trimmed = typed.trim();
  return trimmed === '' || trimmed === current ? null : typed;
}

export interface ProjectNameButtonProps {
  name: string;
  onRename: (name: string) => void;
}

export function ProjectNameButton({ name, onRename }: ProjectNameButtonProps) {
  const { t } = useTranslation('projects');
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const field = useRef<HTMLInputElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const mirror = useRef<HTMLSpanElement>(null);
  const [width, setWidth] = useState<number | undefined>(undefined);

  useLayoutEffect(() => {
    if (editing) setWidth((mirror.current?.offsetWidth ?? 0) + 4);
  }, [editing, text]);
  useLayoutEffect(() => {
    if (editing) field.current?.select();
  }, [editing]);

  const finish = (commit: boolean) => {
    if (!editing) return;
    setEditing(false);
    if (commit) {
      const target = renameTarget(text, name);
      if (target !== null) onRename(target);
    } else {
      requestAnimationFrame(() => button.current?.focus());
    }
  };

  if (!editing) {
    return (
      <button
        ref={button}
        type="button"
        className="lq-project-name"
        aria-label={t('project.renameProject')}
        title={t('project.clickToRename')}
        onClick={() => {
          setText(name);
          setEditing(true);
        }}
      >
        <span className="lq-project-name-text">{name}</span>
        <svg viewBox="0 0 24 24" width={12} height={12} aria-hidden="true" fill="none" stroke="currentColor" strokeWidth={2}>
          <path d="M4 20h4L19 9l-4-4L4 16z" />
        </svg>
      </button>
    );
  }
  return (
    <span className="lq-project-name-edit">
      <span ref={mirror} className="lq-project-name-mirror" aria-hidden="true">
        {text || ' '}
      </span>
      <input
        ref={field}
        className="lq-project-name-field"
        aria-label={t('project.renameProject')}
        value={text}
        maxLength={MAX_PROJECT_NAME}
        style={{ width }}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') finish(true);
          else if (event.key === 'Escape') {
            event.stopPropagation();
            finish(false);
          }
        }}
      />
    </span>
  );
}
