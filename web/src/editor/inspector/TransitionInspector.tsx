// The body of a selected transition: a picture transition between two clips, one at a clip's edge,
// or a fade. Its type, length, direction and eases are forwarded to the transitions controller; the
// length field shows what a drag on the timeline is previewing.

import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { Ease } from '../../project/model/clipLook';
import { lastComponent } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { directionsOf, edgeDefaultEase, partnerDefaultEase, type TransitionDirection } from '../../project/model/transitions';
import { isFadeMark, isEdgeMark, isPictureMark, markClipId, transitionName, type TransitionMark } from '../workspace/transitionsController';
import type { TransitionsController } from '../workspace/useTransitionsController';
import { EaseField } from '../kit/fields/EaseField';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { NumberField } from '../kit/fields/NumberField';
import { SwitchRow } from '../kit/fields/SwitchRow';

export interface TransitionInspectorProps {
  mark: TransitionMark;
  transitions: TransitionsController;
  storyline: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  sources: readonly ProjectSource[];
}

const round2 = (v: number) => Math.round(v * 100) / 100;

export function TransitionInspector(props: TransitionInspectorProps) {
  const { t } = useTranslation('editor');
  const { mark, transitions, storyline, lifted, sources } = props;
  const clipOf = (id: string) => storyline.find((c) => c.id === id) ?? lifted.find((c) => c.id === id);
  const nameOf = (id: string) => {
    const clip = clipOf(id);
    const source = sources.find((s) => s.id === clip?.sourceId);
    const name = source ? lastComponent(source.sourcePath).replace(/\.[^.]*$/, '') : t('inspector.transition.clip');
    const index = storyline.findIndex((c) => c.id === id);
    return index >= 0 ? t('inspector.transition.storylineClip', { index: index + 1, name }) : name;
  };
  const facts = (id: string) => {
    const clip = clipOf(id);
    if (!clip) return { picture: false, sound: false };
    if (typeof clip.text === 'object' && clip.text !== null) return { picture: true, sound: false };
    const info = sources.find((s) => s.id === clip.sourceId)?.info;
    return {
      picture: (info?.hasVideo === true || info?.isImage === true) && clip.videoEnabled !== false,
      sound: info?.hasAudio === true && !info.isImage && clip.audioEnabled !== false,
    };
  };
  const kinds = transitions.joinKinds(mark);
  const typeSelect = kinds.length > 1 && (
    <div className="inspectorField">
      <label htmlFor={`inspector-transition-type-${mark.key}`} className="inspectorField__label">
        {t('inspector.transition.type')}
      </label>
      <select id={`inspector-transition-type-${mark.key}`} value={mark.kind === 'in' || mark.kind === 'out' ? 'fade' : mark.kind} onChange={(event) => transitions.changeKind(mark, event.currentTarget.value)}>
        {kinds.map((kind) => (
          <option key={kind} value={kind}>
            {transitionName(kind)}
          </option>
        ))}
      </select>
    </div>
  );
  const remove = (
    <button type="button" className="lq-danger inspectorRemove" onClick={() => transitions.remove(mark)}>
      {t('inspector.transition.remove')}
    </button>
  );
  const duration = (step: number) => <TransitionDurationField mark={mark} transitions={transitions} step={step} />;
  const direction = (value: TransitionDirection | undefined, kind: Parameters<typeof directionsOf>[0], onPick: (d: TransitionDirection) => void) => {
    const options = directionsOf(kind);
    if (options.length === 0) return null;
    return (
      <div className="inspectorField">
        <label htmlFor={`inspector-transition-direction-${mark.key}`} className="inspectorField__label">
          {t('inspector.transition.direction')}
        </label>
        <select id={`inspector-transition-direction-${mark.key}`} value={value ?? options[0]} onChange={(event) => onPick(event.currentTarget.value as TransitionDirection)}>
          {options.map((d) => (
            <option key={d} value={d}>
              {t(`inspector.transition.directions.${d}`)}
            </option>
          ))}
        </select>
      </div>
    );
  };

  let body;
  if (isEdgeMark(mark)) {
    const name = transitionName(mark.kind);
    const clip = nameOf(mark.clipId);
    body = (
      <InspectorSection label={`${name} ${mark.edge}`} sectionLabel={t('inspector.transition.section')} usageId={`transition_edge_${mark.kind}_${mark.edge}`}>
        <p className="inspectorNote">{t('inspector.transition.edgeNote', { name: clip, edge: mark.edge })}</p>
        {typeSelect}
        {duration(0.05)}
        {direction(mark.direction, mark.kind, (d) => transitions.updateEdgePicture(mark, { direction: d }))}
        <EaseField id={`inspector-transition-ease-${mark.key}`} label={t('inspector.transition.motion')} value={mark.ease ?? edgeDefaultEase(mark.kind, mark.edge)} recommended={edgeDefaultEase(mark.kind, mark.edge)} onCommit={(ease) => transitions.updateEdgePicture(mark, { ease })} />
        {facts(mark.clipId).sound && <SwitchRow label={t('inspector.transition.fadeSound')} checked={mark.audioCrossfade === true} onChange={(on) => transitions.updateEdgePicture(mark, { audioCrossfade: on })} />}
        <p className="inspectorNote">{t('inspector.transition.edgeSoundNote')}</p>
        {remove}
      </InspectorSection>
    );
  } else if (isPictureMark(mark)) {
    const sound = facts(mark.clipId).sound || facts(mark.partnerClipId).sound;
    body = (
      <>
        <InspectorSection label={transitionName(mark.kind)} sectionLabel={t('inspector.transition.section')} usageId={`transition_${mark.kind}`}>
          <p className="inspectorNote">{t('inspector.transition.movesInto', { from: nameOf(mark.clipId), to: nameOf(mark.partnerClipId) })}</p>
          {typeSelect}
          {duration(0.05)}
          {direction(mark.direction, mark.kind, (d) => transitions.updatePicture(mark, { direction: d }))}
          <EaseField id={`inspector-transition-ease-${mark.key}`} label={t('inspector.transition.motion')} value={mark.ease ?? partnerDefaultEase(mark.kind)} recommended={partnerDefaultEase(mark.kind)} onCommit={(ease: Ease) => transitions.setPictureEase(mark, ease)} />
        </InspectorSection>
        {sound && (
          <InspectorSection
            label={t('inspector.transition.fadeSound')}
            usageId="fade_sound_with_picture"
            toggle={{ checked: mark.audioCrossfade === true, onChange: (on) => transitions.updatePicture(mark, { audioCrossfade: on }) }}
          >
            <p className="inspectorNote">{t('inspector.transition.fadeSoundNote')}</p>
          </InspectorSection>
        )}
        <p className="inspectorNote">{t('inspector.transition.holdNote')}</p>
        {remove}
      </>
    );
  } else if (isFadeMark(mark)) {
    const max = round2(transitions.maxDuration(mark));
    const dip = mark.kind === 'dip';
    const title = t(`inspector.transition.names.${mark.kind === 'in' ? 'fadeIn' : mark.kind === 'out' ? 'fadeOut' : 'dip'}`);
    const describe = dip
      ? t('inspector.transition.dipNote', { from: nameOf(mark.outClipId), to: nameOf(mark.inClipId) })
      : t(mark.kind === 'in' ? 'inspector.transition.fadeInNote' : 'inspector.transition.fadeOutNote', { name: nameOf(mark.clipId) });
    const sides: ('out' | 'in')[] = dip ? ['out', 'in'] : [mark.kind];
    const sideClip = (side: 'in' | 'out') => (mark.kind === 'dip' ? (side === 'out' ? mark.outClipId : mark.inClipId) : mark.clipId);
    const clipEase = (side: 'in' | 'out', medium: 'picture' | 'sound'): Ease => {
      const clip = clipOf(sideClip(side));
      const key = side === 'in' ? (medium === 'picture' ? 'fadeInEase' : 'fadeInSoundEase') : medium === 'picture' ? 'fadeOutEase' : 'fadeOutSoundEase';
      const stored = clip?.[key];
      return typeof stored === 'string' ? (stored as Ease) : medium === 'picture' ? 'linear' : side === 'in' ? 'easeIn' : 'easeOut';
    };
    body = (
      <>
        <InspectorSection label={title} sectionLabel={t('inspector.transition.section')} usageId={`transition_${mark.kind}`}>
          <p className="inspectorNote">{describe}</p>
          {typeSelect}
          {duration(0.1)}
          <p className="inspectorNote">
            {t(dip ? 'inspector.transition.dipSound' : 'inspector.transition.fadeSound2')} {t('inspector.transition.upTo', { duration: max })}
          </p>
          {remove}
        </InspectorSection>
        {sides.map((side) => {
          const { picture, sound } = facts(sideClip(side));
          if (!picture && !sound) return null;
          const sideTitle = dip ? t(side === 'out' ? 'inspector.transition.names.fadeOut' : 'inspector.transition.names.fadeIn') : t('inspector.transition.ease');
          return (
            <InspectorSection key={side} label={sideTitle} sectionLabel={t('inspector.transition.easeOf', { title: sideTitle })} usageId={`transition_ease_${mark.kind}_${side}`}>
              <EaseField id={`inspector-fade-picture-${mark.key}-${side}`} label={t('inspector.transition.picture')} value={clipEase(side, 'picture')} recommended="linear" onCommit={(ease) => transitions.setEase(mark, { edge: side, medium: 'picture', ease })} />
              <EaseField id={`inspector-fade-sound-${mark.key}-${side}`} label={t('inspector.transition.sound')} value={clipEase(side, 'sound')} recommended={side === 'in' ? 'easeIn' : 'easeOut'} onCommit={(ease) => transitions.setEase(mark, { edge: side, medium: 'sound', ease })} />
            </InspectorSection>
          );
        })}
      </>
    );
  }
  return (
    <div className="inspectorBody" data-transition={markClipId(mark)}>
      <p className="inspectorContext">{t('inspector.transition.context')}</p>
      {body}
    </div>
  );
}

function TransitionDurationField({ mark, transitions, step }: { mark: TransitionMark; transitions: TransitionsController; step: number }) {
  const { t } = useTranslation('editor');
  const store = transitions.durationPreview;
  const previewed = useSyncExternalStore(store.subscribe, store.get);
  const max = round2(transitions.maxDuration(mark));
  const shown = previewed && previewed.key === mark.key && previewed.source !== 'inspector' ? previewed.total : mark.duration;
  return (
    <NumberField
      id={`inspector-transition-${mark.key}`}
      label={t('inspector.transition.duration')}
      value={round2(shown)}
      min={0.05}
      max={max}
      step={step}
      suffix="s"
      onPreview={(value) => {
        if (value === null || Math.abs(value - mark.duration) < 1e-9) store.set(null);
        else store.set({ key: mark.key, total: Math.min(max, Math.max(Math.min(0.05, max), value)), source: 'inspector' });
      }}
      onCommit={(value) => {
        if (value <= 0 && isFadeMark(mark)) transitions.remove(mark);
        else transitions.setDuration(mark, value);
        store.set(null);
      }}
    />
  );
}
