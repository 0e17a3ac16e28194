#ifndef OSTREL_STORE_SERVERPASSWORD_H
#define OSTREL_STORE_SERVERPASSWORD_H

namespace ServerPassword {

// The session holds table passwords scrambled (the file store's key is the
// scrambled form). A server store's connection needs the password itself:
// this tells the engine to unscramble a session password before it gives
// it to a server. Safe to call more than once.
void Install();

} // namespace ServerPassword

#endif
