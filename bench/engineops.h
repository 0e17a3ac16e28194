#ifndef OSTREL_BENCH_ENGINEOPS_H
#define OSTREL_BENCH_ENGINEOPS_H

#include <benchmark/benchmark.h>

#include "platform/db/tabledescriptor.h"

#include <QList>
#include <QString>

namespace odb {
class Field;
class Table;
} // namespace odb

// The engine's side of the engine figures, the same on either kind of
// store: storing a row per transaction, finding rows by key, locating them
// by another field and walking a table first to last.
namespace bench {

constexpr int EngineUsers = 1000;
constexpr int EngineRights = 10000;

// A users-like table with a key on USER_NAME, and a keyless rights table.
odb::TableDescriptor engineUsersLayout(const QString &file, const QString &password);
odb::TableDescriptor engineRightsLayout(const QString &password);
// User n's name: u000000 and up, so that key order is name order.
QString engineUserName(int n);

// Reads every field of the current record as a Qt value.
void readRow(const QList<odb::Field *> &fields);

// Each loop works on an open table; counter numbers the posted rows across
// runs so that keys never repeat.
void postRows(benchmark::State &state, odb::Table &posted, int &counter);
void findKeys(benchmark::State &state, odb::Table &users);
void locateRows(benchmark::State &state, odb::Table &users);
void walkTable(benchmark::State &state, odb::Table &table, int rows);

} // namespace bench

#endif
