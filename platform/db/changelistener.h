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
    // call (quiet ones not counted), or when the connection was lost (the
    // caller then asks the store itself, and may listen again).
    virtual bool drain() = 0;
    // Whether the connection is gone.
    virtual bool lost() const = 0;
};

// A listener for the commits of every connection to store, for a store
// that announces them (a server); nullptr when it does not (a file: its
// mark is asked instead) or cannot listen now.
std::unique_ptr<ChangeListener> listenForChanges(Store &store);

// Makes the commit of the write under way on store a quiet one: listeners
// skip its announcement. For frequent commits that change nothing another
// program shows (a keep-alive), so they do not wake every listener. The
// store's change mark still moves. Does nothing on a store that does not
// announce its commits.
void announceQuietly(Store &store);

} // namespace odb

#endif
