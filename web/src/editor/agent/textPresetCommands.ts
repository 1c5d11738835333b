// The assistant's side of the user's saved text styles: list them, save a checked style under a
// name, delete one. These change an application preference, not the project, so no step is made.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { normalizeTextClipSettings } from '../../project/model/textClips';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { readSavedTextStyles, removeSavedTextStyle, saveTextStyle } from '../workspace/savedTextStyles';

export const TEXT_PRESET_COMMANDS = new Set(['list_text_presets', 'save_text_preset', 'delete_text_preset']);

export function textPresetCommand(command: string, args: Record<string, unknown>): BridgeReply {
  switch (command) {
    case 'list_text_presets':
      return { ok: true, data: { presets: readSavedTextStyles() } };
    case 'save_text_preset': {
      const record = Object.fromEntries(Object.entries(args.style as Record<string, unknown>).filter(([, value]) => value !== null));
      const style = normalizeTextStyle(record);
      if (!style) return { ok: false, message: 'Could not save the text style.' };
      try {
        const preset = saveTextStyle(args.name as string, { ...style, clipSettings: normalizeTextClipSettings(null) });
        return { ok: true, message: `Saved text style ${preset.name}.`, data: { preset } };
      } catch (error) {
        return { ok: false, message: error instanceof Error && error.message ? error.message : 'Could not save the text style.' };
      }
    }
    default: {
      const id = args.presetId as string;
      if (!readSavedTextStyles().some((entry) => entry.id === id)) return { ok: false, message: 'No text style preset has that id. Read the list with list_text_presets.' };
      removeSavedTextStyle(id);
      return { ok: true, message: 'Deleted the text style preset.' };
    }
  }
}
