// Example requests in three groups; a click copies one, to be pasted into the AI app.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

const GROUPS = [
  { id: 'folder', icon: '📂', title: 'ideasTitleFolder', hint: 'ideasHintFolder', ideas: ['ideaFolderOne', 'ideaFolderTwo', 'ideaFolderThree'] },
  {
    id: 'project',
    icon: '🪄',
    title: 'ideasTitleProject',
    hint: 'ideasHintProject',
    ideas: ['ideaProjectOne', 'ideaProjectTwo', 'ideaProjectThree', 'ideaProjectFour'],
  },
  { id: 'share', icon: '↗', title: 'ideasTitleShare', hint: 'ideasHintShare', ideas: ['ideaShareOne', 'ideaShareTwo'] },
] as const;

const FEEDBACK_MS = 2_000;

/** Copies `text` on a click and says so for two seconds. */
export function useCopyFeedback(): [feedback: 'copied' | 'failed' | null, copy: (text: string) => void] {
  const [feedback, setFeedback] = useState<'copied' | 'failed' | null>(null);
  useEffect(() => {
    if (!feedback) return;
    const timer = setTimeout(() => setFeedback(null), FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [feedback]);
  const copy = (text: string) =>
    void navigator.clipboard.writeText(text).then(
      () => setFeedback('copied'),
      () => setFeedback('failed'),
    );
  return [feedback, copy];
}

function IdeaButton({ text }: { text: string }) {
  const { t } = useTranslation('app');
  const [feedback, copy] = useCopyFeedback();
  const tip = feedback === 'copied' ? t('mcp.copied') : feedback === 'failed' ? t('mcp.copyFailed') : t('mcp.copy');
  return (
    <button type="button" className="ideas__idea" title={tip} aria-label={`${t('mcp.copy')}: ${text}`} onClick={() => copy(text)}>
      “{text}” <span aria-hidden="true">⧉</span>
      {feedback && (
        <span className="lq-visually-hidden" role="status">
          {tip}
        </span>
      )}
    </button>
  );
}

export function IdeasSection({ heading, id }: { heading: boolean; id?: string }) {
  const { t } = useTranslation('app');
  return (
    <section className="ideas" id={id} aria-label={heading ? undefined : t('mcp.ideasLabel')}>
      {heading && <h3>{t('mcp.ideasLabel')}</h3>}
      <p>{t('mcp.ideasHint')}</p>
      {GROUPS.map((group) => (
        <div key={group.id} className="ideas__group">
          <h4>
            <span aria-hidden="true">{group.icon}</span> {t(`mcp.${group.title}`)}
          </h4>
          <p className="ideas__hint">{t(`mcp.${group.hint}`)}</p>
          <ul>
            {group.ideas.map((idea) => (
              <li key={idea}>
                <IdeaButton text={t(`mcp.${idea}`)} />
              </li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}
