#include "settings/secret_protection.h"

namespace mxt {
namespace {

// No secret store for the settings file here: nothing is written, nothing
// read back.
class NoSecretStore final : public SecretProtector {
public:
    bool Protect(std::string_view, std::string& stored, std::string& error) override {
        stored.clear();
        error = "no protected store for passwords on this system";
        return false;
    }
    SecretRead Unprotect(std::string_view, std::string& secret) override {
        secret.clear();
        return SecretRead::kUnreadable;
    }
};

}  // namespace

SecretProtector& CurrentUserProtector() {
    static NoSecretStore store;
    return store;
}

}  // namespace mxt
