#ifndef OSTREL_ADMIN_HIDDENTEXT_H
#define OSTREL_ADMIN_HIDDENTEXT_H

class QWidget;

// Fields whose text means nothing read aloud (a stored password's encoded
// bytes): assistive tools get the field with its name (its label's text)
// and without its text.
namespace HiddenText {

// Hides field's text from assistive tools from now on.
void hide(QWidget *field);

} // namespace HiddenText

#endif
