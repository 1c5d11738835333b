// A clip's own fade at one edge, in the Effects tab: a switch that gives the clip a fade of a second
// (or the clip's length when shorter) or takes it away, and its length. The fade is the clip's lone
// fade, kept through the transitions controller; the preview and the export draw it alike.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import { timelineDuration } from '../clip_ops/clipFields';
import { LONGEST_FADE } from '../clip_ops/fades';
import type { TransitionsController } from '../workspace/useTransitionsController';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';

const SHORTEST_FADE = 0.05;

export function ClipFadeSection({ clip, edge, transitions }: { clip: ProjectClip; edge: 'in' | 'out'; transitions: TransitionsController }) {
  const { t } = useTranslation('editor');
  const fades = transitions.individualFade(clip.id);
  const seconds = (edge === 'in' ? fades.fadeInSec : fades.fadeOutSec) ?? 0;
  const [openAtMount] = useState(seconds > 0);
  const limit = Math.min(LONGEST_FADE, timelineDuration(clip));
  const label = t(edge === 'in' ? 'inspector.transition.names.fadeIn' : 'inspector.transition.names.fadeOut');
  const set = (value: number) => transitions.setIndividualFade(clip.id, edge === 'in' ? { fadeIn: value } : { fadeOut: value });
  return (
    <InspectorSection
      label={label}
      usageId={`fade_${edge}`}
      defaultOpen={openAtMount}
      toggle={{ checked: seconds > 0, disabled: seconds <= 0 && !(limit > 0), onChange: (on) => set(on ? Math.min(1, limit) : 0) }}
    >
      {seconds > 0 && (
        <NumberField
          id={`inspector-fade-${edge}-${clip.id}`}
          label={t('inspector.transition.duration')}
          fullLabel={`${label} ${t('inspector.transition.duration').toLowerCase()}`}
          value={Math.round(seconds * 100) / 100}
          min={SHORTEST_FADE}
          max={Math.max(SHORTEST_FADE, Math.round(limit * 100) / 100)}
          step={0.05}
          suffix="s"
          onCommit={set}
        />
      )}
    </InspectorSection>
  );
}
