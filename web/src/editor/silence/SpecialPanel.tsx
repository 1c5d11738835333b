// The "Special" left view: a tab list of the special tools and the panel of the chosen one. The
// silence tool is the only tool so far.

import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { PaneProps } from '../workspace/paneProps';
import { SilencePanel } from './SilencePanel';

const TOOLS = ['remove-silence'] as const;
type Tool = (typeof TOOLS)[number];

const TOOL_KEYS: Record<Tool, string> = { 'remove-silence': 'specialPanel.removeSilence' };

/** The tab a key moves to: next and previous wrap, Home and End go to the ends. */
export function tabAfterKey(index: number, key: string, count: number): number | null {
  if (key === 'ArrowRight') return (index + 1) % count;
  if (key === 'ArrowLeft') return (index - 1 + count) % count;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return null;
}

export function SpecialPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const [tool, setTool] = useState<Tool>('remove-silence');
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent) => {
    const next = tabAfterKey(TOOLS.indexOf(tool), event.key, TOOLS.length);
    if (next === null) return;
    event.preventDefault();
    setTool(TOOLS[next]!);
    tabs.current[next]?.focus();
  };
  return (
    <section className="editorPanel specialPanel" aria-label={t('layout.panelLabel', { label: t('layout.views.special') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.special')}</h2>
      </header>
      <div className="specialPanel__tabs" role="tablist" aria-label={t('specialPanel.tools')} onKeyDown={onKeyDown}>
        {TOOLS.map((id, i) => (
          <button
            key={id}
            ref={(element) => {
              tabs.current[i] = element;
            }}
            type="button"
            role="tab"
            id={`special-tab-${id}`}
            aria-controls="special-tabpanel"
            aria-selected={tool === id}
            tabIndex={tool === id ? 0 : -1}
            onClick={() => setTool(id)}
          >
            {t(TOOL_KEYS[id])}
          </button>
        ))}
      </div>
      <div className="specialPanel__body" role="tabpanel" id="special-tabpanel" aria-labelledby={`special-tab-${tool}`}>
        {tool === 'remove-silence' && <SilencePanel active={active} />}
      </div>
    </section>
  );
}
