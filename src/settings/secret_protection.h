// Secrets in the settings file (the MQTT broker's password) are never stored
// in the clear. A protector turns a secret into a stored form that only it
// can turn back, and back again.
//
// The current user's protector (CurrentUserProtector) is the Windows
// data-protection API (CryptProtectData for the current user, with this
// program's own entropy), its result in base64: a copied settings file, or
// another user on the same computer, reveals nothing. Elsewhere there is no
// such store: that protector makes no stored form, and reads none back (the
// Linux bridge takes its password from a file or systemd's credentials).
#pragma once

#include <string>
#include <string_view>

namespace mxt {

enum class SecretRead {
    kRead,        // `secret` holds it
    kUnreadable,  // another user's or computer's, damaged, or not a stored form at all
};

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The stored form of `secret` (printable ASCII, one line) in `stored`;
    // false with `error` when it cannot be made (nothing is stored then).
    virtual bool Protect(std::string_view secret, std::string& stored, std::string& error) = 0;
    virtual SecretRead Unprotect(std::string_view stored, std::string& secret) = 0;
};

SecretProtector& CurrentUserProtector();

}  // namespace mxt
