#ifndef OSTREL_TEXTS_CATALOGDATA_H
#define OSTREL_TEXTS_CATALOGDATA_H

// The tables behind the catalog; private to texts/.
namespace Catalog {
namespace detail {

struct Entry {
    int id;
    const char16_t *text;
};

struct Table {
    const char *language;
    const Entry *entries;
    int count;
};

extern const Table catalogPtBr;
extern const Table catalogEn;

} // namespace detail
} // namespace Catalog

#endif
