#ifndef OSTREL_SETUP_SETUPRUN_H
#define OSTREL_SETUP_SETUPRUN_H

#include <QString>
#include <functional>
#include <optional>

namespace odb {
class Database;
class Table;
}

// The creation run of the setup program, shared by its window and its
// command line: checks the two inputs, creates the directory after asking,
// creates or rebuilds the six tables and stores the superuser row. Every
// message goes through dialogs(); engine errors go to its error display.
class SetupRun {
public:
    enum class Outcome {
        Created, // tables created or rebuilt; the success message was shown
        Refused, // an input was refused or the operator said No; nothing changed
        Failed, // the directory or the engine failed; the error was shown
    };
    // Asks for the superuser's initial password; std::nullopt cancels.
    using PasswordPrompt = std::function<std::optional<QString>()>;

    // db is disconnected and pointed at the directory by run(); tblUsers is
    // bound to db's name and "users.db" and stays closed between runs.
    SetupRun(odb::Database &db, odb::Table &tblUsers);

    // The current table password of an existing store, when it differs from
    // the new one (the rebuild needs it to open the store).
    void setOldPassword(const QString &password) { m_oldPassword = password; }
    // The superuser's initial password when it is known before the run.
    void setSuperuserPassword(const QString &password) { m_superuserPassword = password; }
    // Asked only when the password is not known and the store lacks the
    // superuser row.
    void setSuperuserPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    Outcome run(const QString &directory, const QString &password);

private:
    bool scramblePassword(
        const QString &plain, const QString &what, int maxLength, QString *scrambled);
    bool makeDirectory(const QString &directory, bool *created);
    std::optional<QString> scrambleSuperuser(const QString &plain);
    std::optional<QString> askSuperuser();
    bool storeHasSuperuser();
    Outcome build(const QString &directory, const QString &scrambled);

    odb::Database &m_db;
    odb::Table &m_users;
    std::optional<QString> m_oldPassword;
    std::optional<QString> m_superuserPassword;
    PasswordPrompt m_prompt;
    // Scrambled forms for the run in progress.
    std::optional<QString> m_scrambledOld;
    std::optional<QString> m_scrambledSuperuser;
    bool m_createdFolder = false; // this run created the directory
};

#endif
