#ifndef OSTREL_ADMIN_ADMINERROR_H
#define OSTREL_ADMIN_ADMINERROR_H

namespace odb {
class EDBEngineError;
class Table;
}

// Raises the engine error again in the administrator's words when the
// administrator can have caused it: a stored row that repeats a key (the
// catalog text duplicateId: "Usuário já cadastrado" for a user name, 40124
// for a profile description) or a store that cannot be opened (40001 with
// the store's directory). The engine's own texts become the detail of the
// message, for support. Any other error is raised again as it is.
[[noreturn]] void RaiseForAdministrator(const odb::EDBEngineError &error, int duplicateId);

// Stores table's pending edit; when it cannot be stored, the error is raised
// as RaiseForAdministrator does, with the edit still pending.
void PostForAdministrator(odb::Table *table, int duplicateId);

#endif
