// secrets.cpp: libsodium's Argon2id password strings and secretbox encryption, with the user's key file.
#include "secrets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace secrets {

namespace {

const char kBoxPrefix[] = "$pvbox$";

std::string g_failure;      // why the last digest or protection failed
bool g_fail_hashing = false; // the tests' seam

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string key_folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = config && *config ? config : std::string(home ? home : "") + "/.config";
    return base + "/parvela";
}

bool read_exactly(int fd, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, out + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The user's key: read, or (with `make`) made, random and mode 0600, when there is none yet. Opening a box
// never makes one: a new key opens nothing, and would stand in the way of the old one coming back.
bool user_key(unsigned char key[crypto_secretbox_KEYBYTES], bool make) {
    const std::string folder = key_folder(), path = folder + "/key";
    auto failed = [&](const char* what) {
        g_failure = "the key folder " + folder + " could not be used (" + what + ": " + std::strerror(errno) + ")";
        return false;
    };
    int fd = -1;
    if (make) {
        ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    }
    if (fd >= 0) {
        crypto_secretbox_keygen(key);
        const bool written = ::write(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
        const int saved = errno;
        ::close(fd);
        if (!written) {
            ::unlink(path.c_str());
            errno = saved;
            return failed("writing the key");
        }
        return true;
    }
    fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return failed("opening the key");
    const bool ok = read_exactly(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    if (!ok) {
        errno = EIO;
        return failed("the key file is short");
    }
    return true;
}

} // namespace

std::string password_digest(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (!ready()) {
        g_failure = "the encryption library could not be started";
        return {};
    }
    if (g_fail_hashing || crypto_pwhash_str(out, password.data(), password.size(),
                                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        g_failure = "the password could not be digested (the memory for it could not be had)";
        return {};
    }
    return out;
}

bool is_password_digest(const std::string& line) {
    return line.rfind("$argon2id$", 0) == 0;
}

bool password_matches(const std::string& stored, const std::string& typed) {
    if (!is_password_digest(stored)) return stored == typed;
    return ready() && crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

std::string protect(const std::string& clear) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ready()) {
        g_failure = "the encryption library could not be started";
        return {};
    }
    if (!user_key(key, true)) return {};
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), box.data(),
                          key);
    sodium_memzero(key, sizeof key);
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return kBoxPrefix + text;
}

bool is_protected(const std::string& line) {
    return line.rfind(kBoxPrefix, 0) == 0;
}

bool reveal(const std::string& line, std::string& clear) {
    if (!is_protected(line) || !ready()) return false;
    const std::string text = line.substr(sizeof kBoxPrefix - 1);
    std::vector<unsigned char> box(text.size());
    size_t length = 0;
    if (sodium_base642bin(box.data(), box.size(), text.c_str(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!user_key(key, false)) return false;
    // An empty code is a box of nonce and tag alone; its clear text still needs a place to go.
    const size_t clear_length = length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    std::vector<unsigned char> out(std::max<size_t>(clear_length, 1));
    const bool ok = crypto_secretbox_open_easy(out.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                               length - crypto_secretbox_NONCEBYTES, box.data(), key) == 0;
    sodium_memzero(key, sizeof key);
    if (ok) clear.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(clear_length));
    return ok;
}

std::string last_failure() {
    return g_failure;
}

void fail_hashing_for_tests(bool fail) {
    g_fail_hashing = fail;
}

} // namespace secrets
