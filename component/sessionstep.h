#ifndef OSTREL_COMPONENT_SESSIONSTEP_H
#define OSTREL_COMPONENT_SESSIONSTEP_H

#include "store/accountstate.h"

#include <QString>

class TUser;
namespace odb {
class Store;
}

// The last step of a login: the session recorded. The failures the
// attempt saw are forgotten, the time and workstation of the login kept, the
// success recorded in the audit trail, the live session opened and the
// session it replaces (a change of user) ended, in one transaction; the
// user becomes the actor of this process's later events.
class TSessionStep
{
public:
    explicit TSessionStep(odb::Store &store) : m_store(store) {}

    // Returns the new live session's identifier. replaced is the session
    // this process had open (0: none), ended for replacedReason.
    int start(const TUser &user, const AccountState::Attempt &attempt, int replaced = 0,
              const QString &replacedReason = QString());

private:
    odb::Store &m_store;
};

#endif
