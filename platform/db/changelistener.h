#ifndef OSTREL_PLATFORM_DB_CHANGELISTENER_H
#define OSTREL_PLATFORM_DB_CHANGELISTENER_H

#include <memory>

namespace odb {

class Store;

// A store's announcement of commits, for a store that pushes them (a
// server): a connection of its own whose socket becomes readable when a
// commit was announced, so that a waiting program asks nothing while
// nothing changes.
class ChangeListener
{
public:
    virtual ~ChangeListener() = default;

    // The socket to wait on for reading.
    virtual int socket() const = 0;
    // Reads what arrived; true when a commit was announced since the last
    // call, or when the connection was lost (the caller then asks the store
    // itself, and may listen again).
    virtual bool drain() = 0;
    // Whether the connection is gone.
    virtual bool lost() const = 0;
};

// A listener for the commits of every connection to store, for a store
// that announces them (a server); nullptr when it does not (a file: its
// mark is asked instead) or cannot listen now.
std::unique_ptr<ChangeListener> listenForChanges(Store &store);

// Makes the commit of the write under way on store a quiet one: it is not
// announced, and only the store's change mark moves. For commits that
// change nothing another program must follow at once (a keep-alive, a
// login's own records), so they do not wake every listener. Call it inside
// the outermost write: a write inside another may be part of a bigger
// change, and its transaction is announced as usual. Does nothing on a
// store that does not announce its commits.
void announceQuietly(Store &store);

} // namespace odb

#endif
