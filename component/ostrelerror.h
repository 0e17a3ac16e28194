#ifndef OSTREL_COMPONENT_OSTRELERROR_H
#define OSTREL_COMPONENT_OSTRELERROR_H

#include "platform/exception.h"

/// The component's own exception: configuration errors and tables that
/// cannot be opened. It carries a message only.
class EOstrelError : public Exception
{
public:
    /// Takes the message (and an optional detail) as Exception does.
    using Exception::Exception;
};

#endif
