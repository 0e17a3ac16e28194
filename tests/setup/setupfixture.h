#ifndef OSTREL_TESTS_SETUP_SETUPFIXTURE_H
#define OSTREL_TESTS_SETUP_SETUPFIXTURE_H

#include "platform/dialogs/scripteddialogs.h"
#include "tests/support/testlocation.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A scripted dialog service and a temporary directory for each test, plus
// helpers that look into a store through the engine, independently of the
// code under test. The tests that register a server run make their stores
// with newLocation(): a directory in the file run, a schema on the test
// server in the server run.
class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const;
    // A fresh location for one store whose table password is
    // plainPassword: a new directory, or in the server run a URI naming a
    // schema and role of its own (the role's password being the table
    // password, as a server's administrator sets it up). Kept until the
    // test ends.
    QString newLocation(const QString &plainPassword = QStringLiteral("pw"));
    static QString storeFile(const QString &dir);
    static QByteArray fileBytes(const QString &file);

    // Whether the store of dir opens with exactly this plain table password.
    static bool opensWith(const QString &dir, const QString &plainPassword);
    // Whether a store is there: a non-empty store file, or a schema holding
    // one. A server that refuses the plain password counts as holding one,
    // so a wrong password can never pass for "no store".
    static bool hasStore(const QString &dir, const QString &plainPassword);
    // The six tables present in the store, in creation order.
    static QStringList tables(const QString &dir, const QString &plainPassword);
    // Every row of a table as one string: fields joined by "|" (null: "-"),
    // rows ended by ";", the USER_PWD column shown as "pwd" when it keeps
    // expectedPwd (a reference to its hash, or its scrambled form written
    // by a test as an older release did) and "?" otherwise.
    static QString rows(const QString &dir, const QString &plainPassword, const QString &file,
        const QString &expectedPwd = QString());
    static void addRow(const QString &dir, const QString &plainPassword, const QString &file,
        const QMap<QString, QVariant> &values);
    // The rows of the six tables and of the audit trail, for a before and
    // after comparison on either kind of store.
    static QString everyRow(const QString &dir, const QString &plainPassword);

    // The messages shown, each cut to its first line: the success message
    // of a file store goes on with the modes the folder and file were given.
    QStringList firstLines() const
    {
        QStringList lines;
        for (const QString &text : scripted->texts())
            lines << text.section(QLatin1Char('\n'), 0, 0);
        return lines;
    }

    QTemporaryDir temp;
    ScriptedDialogs *scripted = nullptr;

private:
    std::vector<std::unique_ptr<TestLocation>> m_locations;
};

#endif
