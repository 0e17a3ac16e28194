#ifndef OSTREL_DIALOGS_DEFAULTBUTTON_H
#define OSTREL_DIALOGS_DEFAULTBUTTON_H

#include "platform/dialogs/dialogservice.h"

// The button a message box of kind with buttons presses on Enter. A
// question (Confirmation) that offers No defaults to No: every question the
// system asks deletes or discards something, and a stray Enter must not.
// Otherwise the first of Yes, Ok, No, Cancel in buttons.
MessageButton defaultButton(MessageKind kind, MessageButtons buttons);

#endif
