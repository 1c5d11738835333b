// The time settings of a clip or a group: speed (with keep pitch and the timeline speed strip) and
// the length of a freeze frame.

import { useTranslation } from 'react-i18next';
import type { ProjectClip } from '../../project/model/clips';
import { clipSpeedPercent, freezeSecLimits, isFreezeFrame, keepsPitch, speedPercentLimits } from '../clip_ops/clipFields';
import { canShowSpeedBar, FREEZE_HOLD_SEC, speedBarShown } from '../clip_ops/speed';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';
import { SwitchRow } from '../kit/fields/SwitchRow';
import type { SpeedRange } from '../clip_ops/groupSpeed';

export interface SpeedSectionProps {
  /** The clip, or for a group its look record under the group's id. */
  id: string;
  speed: number;
  keepPitch: boolean;
  clip?: ProjectClip;
  hasAudio: boolean;
  range?: SpeedRange;
  subject: 'clip' | 'group';
  onSetSpeed(id: string, speed: number, keepPitch?: boolean): void;
  onSetSpeedBar?: (ids: readonly string[], shown: boolean) => void;
}


export function SpeedSection(props: SpeedSectionProps) {
  const { t } = useTranslation('editor');
  const range = props.range ?? speedPercentLimits;
  const subject = t(`inspector.speed.subject.${props.subject}`);
  const help = t('inspector.speed.help', { subject, pitch: props.hasAudio ? t('inspector.speed.pitchClause') : '' });
  const label = t('inspector.speed.title');
  return (
    <InspectorSection label={label} usageId="speed" help={help}>
      <NumberField
        id={`inspector-speed-${props.id}`}
        label={label}
        value={Math.round(props.speed * 100) / 100}
        min={Math.round(range.min * 100) / 100}
        max={Math.round(range.max * 100) / 100}
        step={5}
        suffix="%"
        reset={{ disabled: props.speed === 100, title: t('inspector.speed.reset'), onReset: () => props.onSetSpeed(props.id, 100) }}
        onCommit={(value) => props.onSetSpeed(props.id, value)}
      />
      {props.hasAudio && (
        <SwitchRow
          label={t('inspector.speed.keepPitch')}
          help={t('inspector.speed.keepPitchHelp')}
          checked={props.keepPitch}
          disabled={props.speed === 100}
          onChange={(on) => props.onSetSpeed(props.id, props.speed, on)}
        />
      )}
      {props.subject === 'clip' && props.clip && props.onSetSpeedBar && (
        <SwitchRow
          label={t('inspector.speed.showBar')}
          help={t('inspector.speed.showBarHelp')}
          checked={speedBarShown(props.clip)}
          disabled={!canShowSpeedBar(props.clip)}
          onChange={(on) => props.onSetSpeedBar?.([props.id], on)}
        />
      )}
    </InspectorSection>
  );
}

export function clipSpeedProps(clip: ProjectClip) {
  return { speed: isFreezeFrame(clip) ? 100 : clipSpeedPercent(clip), keepPitch: keepsPitch(clip) };
}

export function FreezeFrameSection({
  clip,
  onSetFreezeLength,
  onPreviewFreezeLength,
}: {
  clip: ProjectClip;
  onSetFreezeLength(id: string, seconds: number): void;
  onPreviewFreezeLength(id: string, seconds: number | null): void;
}) {
  const { t } = useTranslation('editor');
  const held = typeof clip.freezeSec === 'number' ? clip.freezeSec : 2;
  return (
    <InspectorSection label={t('inspector.freeze.title')} usageId="freeze_frame">
      <NumberField
        id={`inspector-freeze-${clip.id}`}
        label={t('inspector.freeze.duration')}
        value={held}
        min={freezeSecLimits.min}
        max={freezeSecLimits.max}
        step={0.5}
        suffix="s"
        onPreview={(seconds) => onPreviewFreezeLength(clip.id, seconds)}
        onCommit={(seconds) => onSetFreezeLength(clip.id, seconds)}
      />
      <p className="inspectorNote">{t('inspector.freeze.note')}</p>
    </InspectorSection>
  );
}

/** Holds the frame under the playhead for two seconds, in a freeze frame cut into the clip there. */
export function FreezeFrameButton({ clip, playhead, onInsert }: { clip: ProjectClip; playhead?: PlayheadTimeStore; onInsert?: (clipId: string, seconds: number, holdSec: number) => void }) {
  const { t } = useTranslation('editor');
  return (
    <InspectorSection label={t('inspector.freeze.title')} usageId="freeze_frame">
      <div className="inspectorActions">
        <button type="button" disabled={!playhead || !onInsert} onClick={() => playhead && onInsert?.(clip.id, playhead.get(), FREEZE_HOLD_SEC)}>
          {t('inspector.freeze.atPlayhead')}
        </button>
      </div>
    </InspectorSection>
  );
}
