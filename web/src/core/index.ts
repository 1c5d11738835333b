// The pages' way into the core: commands, facility calls, events and progress channels.

export { BridgeUnavailableError, findIpc, ipc, type LqIpc } from './ipc';
export { CoreError, facility, invoke, invokeVia, type FacilityCall, type InvokeArgs } from './invoke';
export { emit, emitTo, listen, once, type CoreEvent, type EventCallback, type UnlistenFn } from './event';
export { Channel, type ChannelRef } from './channel';
export { currentWindowLabel, isDesktop } from './platform';
export { installMainCloseGuard, MAIN_CLOSE_REQUESTED } from './mainCloseGuard';
export { askedOnce } from './capability';
export { runCoreJob, type CoreJob } from './coreJob';
