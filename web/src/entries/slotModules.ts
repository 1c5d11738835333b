// The parts that plug into the windows' slots (shell/slots). Each fills its entries as its module
// runs, so whatever reads an entry imports this first.

import '../shell/slot';
import '../home/slot';
import '../home/packagesSlot';
import '../editor/slot';
import '../recording/flow/slot';
import '../transcription/settingsSlot';
import '../updater/slots';
import '../usageStats/slots';
import '../assistant/slot';
import '../transcription/slots';
import '../recorderSettings/slot';
import '../recording/camera/slot';
import '../recording/browser/slot';
