#ifndef OSTREL_DEMO_DEMODIRECTORY_H
#define OSTREL_DEMO_DEMODIRECTORY_H

class TDemoTour;
class TDemoWindow;
class QString;

// The tour's directory pictures: a throwaway OpenLDAP server with the
// tests' people, the "Diretório" page configured for it (its people of
// "ostrel-users" get the profile of profileUser), the first login of a
// directory person with a name too long for the users table, typed into
// the login dialog, and the data page of the users row it made. The configuration
// is turned off again afterwards, so the demo's logins stay the store's.
// Where no server can run here the pictures are skipped with a note on
// standard error; false only when a step that could run failed.
bool tourDirectory(TDemoWindow &window, TDemoTour &tour, const QString &profileUser);

#endif
