// secrets.h: how the program keeps its two secrets. The administrator password is stored only as a
// salted one-way digest (an Argon2id string); the calling-card code is stored encrypted under a key the
// user's account keeps ($XDG_CONFIG_HOME/parvela/key, readable by the user alone, made on first use).
#pragma once

#include <string>

namespace secrets {

std::string password_digest(const std::string& password); // empty when hashing fails
bool is_password_digest(const std::string& line);
// A typed password against what is stored: a digest, or (from an old file) the password in clear.
bool password_matches(const std::string& stored, const std::string& typed);

std::string protect(const std::string& clear); // a printable line; empty when no key can be had
bool is_protected(const std::string& line);
// The clear text of a protected line; false when it cannot be read (another user's key, a damaged line).
bool reveal(const std::string& line, std::string& clear);

// Why the last password_digest() or protect() gave nothing, in words for the user (which key folder could
// not be used, say).
std::string last_failure();
// A seam for tests: while set, password hashing fails as it does when its memory cannot be had.
void fail_hashing_for_tests(bool fail);

} // namespace secrets
