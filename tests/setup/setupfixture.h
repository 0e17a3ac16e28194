#ifndef OSTREL_TESTS_SETUP_SETUPFIXTURE_H
#define OSTREL_TESTS_SETUP_SETUPFIXTURE_H

#include "platform/dialogs/scripteddialogs.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

// A scripted dialog service and a temporary directory for each test, plus
// helpers that look into a store through the engine, independently of the
// code under test.
class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const;
    static QString storeFile(const QString &dir);
    static QByteArray fileBytes(const QString &file);

    // Whether the store of dir opens with exactly this plain table password.
    static bool opensWith(const QString &dir, const QString &plainPassword);
    // The six tables present in the store, in creation order.
    static QStringList tables(const QString &dir, const QString &plainPassword);
    // Every row of a table as one string: fields joined by "|" (null: "-"),
    // rows ended by ";", the USER_PWD column shown as "pwd" when it equals
    // the scrambled expectedPwd and "?" otherwise.
    static QString rows(const QString &dir, const QString &plainPassword, const QString &file,
        const QString &expectedPwd = QString());
    static void addRow(const QString &dir, const QString &plainPassword, const QString &file,
        const QMap<QString, QVariant> &values);

    QTemporaryDir temp;
    ScriptedDialogs *scripted = nullptr;
};

#endif
