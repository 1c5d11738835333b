// Fills the page entries of the recorder's overlay windows: the countdown, the display indicator,
// the draw overlay and the draw hint. Imported by those windows' entries before they mount.

import { pageSlots } from '../shell/slots';

pageSlots.recordingCountdown = () => import('./RecordingCountdownView');
pageSlots.recordingDisplay = () => import('./DisplayIndicatorView');
pageSlots.drawOverlay = () => import('./DrawOverlayPage');
pageSlots.drawHint = () => import('./DrawHintPill');
