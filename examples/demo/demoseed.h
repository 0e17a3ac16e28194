#ifndef OSTREL_DEMO_DEMOSEED_H
#define OSTREL_DEMO_DEMOSEED_H

#include <QString>

class QMenuBar;

// Puts a restricted demo user into the store, so that the demo can show a
// menu as a user with few rights sees it. Runs with the tables open after a
// superuser login. The user gets the profile "Demonstração" (unauthorized
// items hidden, no forced password change) and the rights of a sales clerk;
// every item of menu is registered first. Everything is stored in one
// transaction. Returns false (storing nothing) when the user already exists.
bool seedDemoUser(QMenuBar *menu, const QString &name, const QString &password);

#endif
