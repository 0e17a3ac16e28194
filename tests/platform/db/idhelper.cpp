// Stores new users rows whose USER_ID is computed in BeforePost as one more
// than the greatest stored value, as the data module does. Run by
// database_test in two processes at once.
//   db_idhelper <dir> <password> <name prefix> <rows>
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    try {
        odb::Session::instance().addPassword(args[2]);
        odb::Database db;
        db.setDatabaseName("dbHelper");
        db.setParams({"PATH=" + args[1]});
        db.open();
        odb::Table users;
        users.setDatabaseName("dbHelper");
        users.setTableName("users.DB");
        odb::Query generateId;
        generateId.setDatabaseName("dbHelper");
        users.setHandler(odb::Table::Event::BeforePost, [&](odb::Table &t) {
            if (t.state() != odb::Table::State::Insert)
                return;
            generateId.setSql({"Select Max(USER_ID) From Users"});
            generateId.open();
            const int id = generateId.value(0).toInt() + 1;
            generateId.close();
            QThread::usleep(1000); // widen the window between read and write
            t.fieldByName("USER_ID")->setAsInteger(id);
        });
        users.open();
        std::printf("ready\n");
        std::fflush(stdout);
        while (!QFile::exists(args[1] + "/go"))
            QThread::usleep(500);
        const int rows = args[4].toInt();
        for (int i = 0; i < rows; ++i) {
            users.append();
            users.fieldByName("USER_NAME")->setAsString(args[3] + QString::number(i));
            users.post();
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
