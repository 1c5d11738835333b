// The calling window's web view ("webview" facility): its background colour (seen wherever the page
// is transparent) and where it sits in its window, in physical pixels.

import { facility } from './invoke';
import type { Color, PhysicalPosition } from './window';

const call = facility('webview');

export async function setWebviewBackgroundColor(color: Color): Promise<void> {
  await call('set_webview_background_color', { color });
}

export const webviewPosition = () => call<PhysicalPosition>('webview_position');
