#ifndef OSTREL_STORE_PASSWORDHASH_H
#define OSTREL_STORE_PASSWORDHASH_H

#include <QString>

// The one-way form of a password: bcrypt in its "$2a$" form (60 characters)
// through libxcrypt, salted with 16 random bytes from the system's
// generator. "$2a$" rather than "$2b$" because PostgreSQL's pgcrypto
// verifies the first and not the second, and a server store checks these
// same hashes. Passwords are hashed as their Windows-1252 bytes, the
// encoding every stored password has always used.
namespace PasswordHash {

// The work factors a store may ask for (log2 of the rounds), and the one a
// store that asks for none (or for one out of range) gets.
constexpr int MinCost = 4;
constexpr int MaxCost = 15;
constexpr int DefaultCost = 10;
constexpr int HashSize = 60;

// The hash of plain at cost (clamped to MinCost..MaxCost). Throws EScramble
// for a character without a Windows-1252 byte (or the NUL character), the
// message naming its position, and Exception when the library fails.
QString Hash(const QString &plain, int cost);

// Whether plain is the password whose hash is stored. The library's result
// is compared with the stored text in a time that does not depend on where
// they differ. A stored text in a form this code does not know (see
// IsReadable) and a plain text that has no Windows-1252 form never match;
// neither is an error.
bool Verify(const QString &stored, const QString &plain);

// Whether stored has the form Hash gives: "$2a$", a cost in MinCost..MaxCost,
// 53 characters of bcrypt's alphabet.
bool IsReadable(const QString &stored);

} // namespace PasswordHash

#endif
