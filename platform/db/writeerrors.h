#ifndef OSTREL_DB_WRITEERRORS_H
#define OSTREL_DB_WRITEERRORS_H

namespace odb {

// Codes of the first entry of an EDBEngineError raised when a store cannot
// take a write, so that callers can tell the user why in their own words.
enum WriteErrorCode {
    StoreReadOnly = 0x210A, // the store may be read but not written
    StoreFull = 0x210B,     // no room left for the store's data
    StoreBusy = 0x210C,     // another writer held the store past the busy wait
};

} // namespace odb

#endif
