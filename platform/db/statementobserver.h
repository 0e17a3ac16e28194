#ifndef OSTREL_DB_STATEMENTOBSERVER_H
#define OSTREL_DB_STATEMENTOBSERVER_H

#include <QString>
#include <functional>

namespace odb {

// Called with the text of every statement any store of the process takes
// up for a run, before it runs: a way for tools and tests to see how much
// work an operation does (the number and kind of statements), independent
// of how long it takes. An empty function (the default) observes nothing.
using StatementObserver = std::function<void(const QString &sql)>;
void setStatementObserver(StatementObserver observer);

} // namespace odb

#endif
