#ifndef OSTREL_DESIGN_DIRPROPERTY_H
#define OSTREL_DESIGN_DIRPROPERTY_H

#include "platform/design/stringproperty.h"

/// The editor of TOstrel's DatabaseDir: the value is typed as text or picked
/// with the directory picker behind the designer's "..." button. The text
/// is read and written as a plain string property, so a picked directory
/// goes through the component's setter like any stored setting.
class TDirProperty : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;

    /// Only paDialog: no value list, no sub-properties, and not offered while
    /// several components are selected (each has its own directory).
    TPropertyAttributes GetAttributes() const override;
    /// Opens the picker at the current directory, or at the running program's
    /// directory when the current text names no existing directory; a
    /// confirmed choice becomes the new value, a cancel changes nothing.
    void Edit() override;
};

#endif
