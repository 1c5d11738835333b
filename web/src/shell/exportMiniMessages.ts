// The messages between the main window's export and the export-progress card. The card listens for
// the state first and then announces that it is ready, so the main window answers with the state.

import { emit, emitTo, invoke, listen, type UnlistenFn } from '../core';

export const EXPORT_MINI_LABEL = 'export-mini';
export const EXPORT_MINI_STATE_EVENT = 'export-mini-state';
export const EXPORT_MINI_READY_EVENT = 'export-mini-ready';

export const setExportMiniActive = (active: boolean) => invoke<void>('export_mini_set_active', { active });
export const sendExportMiniState = (state: unknown) => emitTo(EXPORT_MINI_LABEL, EXPORT_MINI_STATE_EVENT, state);
export const onExportMiniState = <T>(handler: (state: T) => void): Promise<UnlistenFn> =>
  listen<T>(EXPORT_MINI_STATE_EVENT, ({ payload }) => handler(payload));
export const announceExportMiniReady = () => emit(EXPORT_MINI_READY_EVENT);
export const onExportMiniReady = (handler: () => void): Promise<UnlistenFn> =>
  listen(EXPORT_MINI_READY_EVENT, () => handler());
export const dismissExportMini = () => invoke<void>('export_mini_dismiss');
export const restoreMainFromExportMini = () => invoke<void>('export_mini_restore_main');
