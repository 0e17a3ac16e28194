#include "store/serverpassword.h"

#include "platform/db/session.h"
#include "store/EScramble.h"
#include "store/scrambler.h"

namespace ServerPassword {

void Install()
{
    odb::Session::instance().setServerPasswordMapping([](const QString &password) {
        try {
            return Scrambler::Unscramble(password);
        } catch (const EScramble &) {
            return password; // not a scrambled form: given as it is
        }
    });
}

} // namespace ServerPassword
