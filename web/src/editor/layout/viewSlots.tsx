// The panes the editor frame hosts. A pane fills its entry here; the frame shows a plain
// placeholder of the pane's size for an entry that is still empty.

import type { ComponentType } from 'react';
import { CaptionsPanel } from '../captions/CaptionsPanel';
import { MediaPoolPanel } from '../media_pool/MediaPoolPanel';
import { TranscriptPanel } from '../transcript_panel/TranscriptPanel';
import { TimelinePane } from '../timeline/TimelinePane';
import { PreviewPane } from '../preview/PreviewPane';
import { SpecialPanel } from '../silence/SpecialPanel';
import { InspectorPanel } from '../inspector/InspectorPanel';
import { AiPanel } from '../footage_review/AiPanel';
import { EffectsPanel } from '../text/EffectsPanel';
import { TextPanel } from '../text/TextPanel';
import { ElementsPanel } from '../elements/ElementsPanel';
import { TransitionsPanel } from '../transitions/TransitionsPanel';
import type { LeftView } from '../workspace/layoutModel';
import type { PaneProps } from '../workspace/paneProps';

export type PaneName = LeftView | 'preview' | 'timeline' | 'inspector';

export const editorPanes: Partial<Record<PaneName, ComponentType<PaneProps>>> = {
  media: MediaPoolPanel,
  transcript: TranscriptPanel,
  captions: CaptionsPanel,
  timeline: TimelinePane,
  preview: PreviewPane,
  special: SpecialPanel,
  text: TextPanel,
  elements: ElementsPanel,
  transitions: TransitionsPanel,
  effects: EffectsPanel,
  inspector: InspectorPanel,
  ai: AiPanel,
};

export const paneFor = (name: PaneName): ComponentType<PaneProps> | undefined => editorPanes[name];

export function PanePlaceholder({ name }: { name: string }) {
  return (
    <div className="lq-pane-placeholder" data-placeholder={name}>
      <h2>{name}</h2>
    </div>
  );
}
