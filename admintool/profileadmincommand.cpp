/*
 * Marks or unmarks a profile as administering users. Run checks the state word, turns the
 * profile's name into an identifier through profileId, and then sets the mark and records the
 * audit event inside one write call. The refusals return before that call, so the order of the
 * steps is what keeps a mistyped command from changing the store.
 */
#include "admintool/profileadmincommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "texts/catalog.h"

#include <cstdio>

namespace ProfileAdminCommand {

namespace {

void printLine(FILE *stream, const QString &text)
{
    // The flush after each line keeps results and errors in the order they were printed when both
    // streams go to the same place.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The identifier of the profile named exactly name; 0 when none is.
int profileId(odb::Store &store, const QString &name)
{
    odb::Statement st(store, QStringLiteral("SELECT PROF_ID, PROF_DESCRIPTION FROM Profiles"
                                            " WHERE PROF_DESCRIPTION = ?1"));
    st.bindAll({name});
    while (st.step()) {
        // This second comparison decides the match, character for character, whatever collation
        // the column gives the SQL equality.
        if (st.raw(1).toString() == name)
            return int(st.int64(0));
    }
    return 0;
}

} // namespace

QString Usage()
{
    return QStringLiteral("on: the profile's people administer users; off: they no longer do.");
}

int Run(const QStringList &positionals, TAdminStore &store)
{
    // A missing argument becomes an empty string here instead of an access out of range, so a
    // missing state ends in the usage error below.
    const QString name = positionals.value(0);
    const QString state = positionals.value(1);
    if (state != QLatin1String("on") && state != QLatin1String("off")) {
        printLine(stderr, QStringLiteral("profile-admin: the state must be on or off, not \"%1\".").arg(state));
        return AdminCommandLine::UsageError;
    }
    odb::Store &s = store.database()->store();
    const int id = profileId(s, name);
    if (id == 0) {
        printLine(stderr, Catalog::format(40868, name));
        return AdminCommandLine::InvalidInput;
    }
    const bool administering = state == QLatin1String("on");
    // The present mark is not compared first: giving "on" twice calls Record twice.
    s.write([&] {
        Administrators::SetAdministering(s, id, administering);
        AuditTrail::Record(s, AuditTrail::Kind::ProfileChanged,
                           name + (administering ? QStringLiteral(": administers users")
                                                 : QStringLiteral(": does not administer users")));
    });
    printLine(stdout, Catalog::format(administering ? 40866 : 40867, name));
    return AdminCommandLine::Success;
}

} // namespace ProfileAdminCommand
