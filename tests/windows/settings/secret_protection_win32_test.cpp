// The password's protection with the Windows data-protection API, for real:
// it comes back for this user, the stored form shows nothing of it, and
// what this user did not store (another user's or computer's value, a
// damaged one, any other text) reads as no password, never as a crash.
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/mqtt_settings.h"
#include "settings/secret_protection.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

std::string Protected(const std::string& secret) {
    std::string stored;
    std::string error;
    EXPECT_TRUE(CurrentUserProtector().Protect(secret, stored, error)) << error;
    return stored;
}

TEST(SecretProtection, ASecretComesBackForThisUser) {
    for (const std::string& secret :
         {std::string("pw"), std::string("s3cret pass=word;#[x]"), std::string("パスワード"),
          std::string(1000, 'x'), std::string("with\0nul", 8)}) {
        SCOPED_TRACE(secret.substr(0, 20));
        const std::string stored = Protected(secret);
        EXPECT_EQ(stored.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos)
            << "one line of base64";
        EXPECT_EQ(stored.find(secret), std::string::npos);
        std::string back;
        ASSERT_EQ(CurrentUserProtector().Unprotect(stored, back), SecretRead::kRead);
        EXPECT_EQ(back, secret);
    }
}

// DPAPI's form of a secret, made here the way another program of this user
// would (without our entropy), or with it and then damaged.
std::string Base64(const DATA_BLOB& blob) {
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CryptBinaryToStringA(blob.pbData, blob.cbData, flags, nullptr, &length);
    std::string text(length, '\0');
    CryptBinaryToStringA(blob.pbData, blob.cbData, flags, text.data(), &length);
    text.resize(length);
    return text;
}

std::string ProtectedWithoutOurEntropy(const std::string& secret) {
    DATA_BLOB in = {static_cast<DWORD>(secret.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB out = {0, nullptr};
    EXPECT_TRUE(
        CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    const std::string text = Base64(out);
    LocalFree(out.pbData);
    return text;
}

TEST(SecretProtection, WhatThisUserDidNotStoreReadsAsUnreadable) {
    // Damaged in its last part, the signature over the rest: under Wine a
    // change near the front (the blob's header) goes unnoticed.
    std::string damaged = Protected("pw");
    char& c = damaged[damaged.size() - 10];
    c = c == 'A' ? 'B' : 'A';
    const std::string whole = Protected("pw");
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"empty", ""},
        {"not base64", "!!!!"},
        {"base64 of something else", "c2VjcmV0"},
        {"the password in the clear", "pw"},
        {"a stored form with one character changed", damaged},
        {"a stored form cut short", whole.substr(0, whole.size() / 2)},
        {"another program's protection of the same password", ProtectedWithoutOurEntropy("pw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string secret = "left over";
        EXPECT_EQ(CurrentUserProtector().Unprotect(c.stored, secret), SecretRead::kUnreadable);
        EXPECT_EQ(secret, "");
    }
}

TEST(SecretProtection, TheSettingsFileHoldsNoClearPassword) {
    testing::TempFolder dir;
    const std::string path = dir.File("MXT52.ini");
    MqttSettings values;
    values.enabled = true;
    values.host = "192.168.1.5";
    values.user = "strip";
    values.password = "Kept-Secret-42";
    {
        iniacs ini;
        ini.SetFile(path, 0);
        std::string error;
        ASSERT_EQ(SaveMqttSettings(ini, values, CurrentUserProtector(), error), 1) << error;
    }
    const std::string bytes = testing::ReadBytes(path);
    EXPECT_NE(bytes.find("User=strip"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Kept-Secret"), std::string::npos) << bytes;

    iniacs ini;
    ini.SetFile(path, 0);
    StoredPassword password;
    EXPECT_EQ(LoadMqttSettings(ini, CurrentUserProtector(), password).password, "Kept-Secret-42");
    EXPECT_EQ(password, StoredPassword::kRead);
}

}  // namespace
}  // namespace mxt
