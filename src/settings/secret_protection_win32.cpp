/*
 * Turns a secret into one line of base64 that the current Windows user can turn back, and reads
 * that line again. Protect encrypts first and encodes second; Unprotect decodes first and decrypts
 * second, with the same entropy. Both reach the system through one table of crypt32.dll functions,
 * filled on first use, and give up when an entry is missing. Buffers the system allocates are held
 * by a wrapper that clears them on every way out.
 */
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>

#include <string>
#include <vector>

#include "common/system_library_win32.h"
#include "settings/secret_protection.h"

namespace mxt {
namespace {

// Mixed into every protection: another program of the same user that calls
// CryptUnprotectData on our stored form without it gets nothing.
constexpr char kEntropy[] = "MXT-52 settings secret v1";

// The blob only borrows the bytes, so `data` must outlive the call it is passed to. The const_cast
// is there because pbData is not const, though the API only reads its input blobs.
DATA_BLOB Blob(const void* data, size_t size) {
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(size);
    blob.pbData = static_cast<BYTE*>(const_cast<void*>(data));
    return blob;
}

// What CryptProtectData and CryptUnprotectData hand back: wiped and freed.
class OutputBlob {
public:
    OutputBlob() = default;
    // Wiping has to come before LocalFree, which gives the memory back. The pointer is still null
    // when the call that should have filled the blob failed.
    ~OutputBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    // A copy would free the same buffer twice.
    OutputBlob(const OutputBlob&) = delete;
    OutputBlob& operator=(const OutputBlob&) = delete;
    DATA_BLOB blob = {0, nullptr};
};

// crypt32.dll, loaded the first time a secret is protected or read (see
// common/system_library_win32.h): most runs have no MQTT password.
struct CryptCalls {
    // A partly resolved library counts as not loaded, so callers may use each pointer after this
    // one check.
    bool Loaded() const {
        return protect != nullptr && unprotect != nullptr && toText != nullptr &&
               fromText != nullptr;
    }

    // Must stay the first member: members are initialised in declaration order, and the pointers
    // below are looked up through it.
    const SystemLibrary library{L"crypt32.dll"};
    const decltype(&CryptProtectData) protect =
        library.Proc<decltype(&CryptProtectData)>("CryptProtectData");
    const decltype(&CryptUnprotectData) unprotect =
        library.Proc<decltype(&CryptUnprotectData)>("CryptUnprotectData");
    const decltype(&CryptBinaryToStringA) toText =
        library.Proc<decltype(&CryptBinaryToStringA)>("CryptBinaryToStringA");
    const decltype(&CryptStringToBinaryA) fromText =
        library.Proc<decltype(&CryptStringToBinaryA)>("CryptStringToBinaryA");
};

const CryptCalls& Crypt() {
    // Built on the first call and kept until exit, so a failed load is not tried again in the same
    // run.
    static const CryptCalls calls;
    return calls;
}

// Call it directly after the failing function, since any further API call may replace the error
// code.
std::string LastErrorText(const char* what) {
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

class DataProtection final : public SecretProtector {
public:
    bool Protect(std::string_view secret, std::string& stored, std::string& error) override {
        stored.clear();
        const CryptCalls& crypt = Crypt();
        if (!crypt.Loaded()) {
            error = "the data-protection library (crypt32.dll) could not be loaded";
            return false;
        }
        DATA_BLOB in = Blob(secret.data(), secret.size());
        // The size leaves out the closing NUL. Unprotect must pass exactly the same bytes;
        // changing them makes every stored secret unreadable.
        DATA_BLOB entropy = Blob(kEntropy, sizeof kEntropy - 1);
        OutputBlob out;
        // With UI forbidden the call fails where it would otherwise have to show a prompt.
        if (!crypt.protect(&in, L"MXT-52", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                           &out.blob)) {
            error = LastErrorText("CryptProtectData");
            return false;
        }
        // The first call, without a buffer, yields the length including the closing NUL; the
        // second sets it to the characters written without it. Three bytes of input would give 5,
        // then 4.
        DWORD length = 0;
        const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
        if (!crypt.toText(out.blob.pbData, out.blob.cbData, flags, nullptr, &length)) {
            error = LastErrorText("CryptBinaryToString");
            return false;
        }
        std::string text(length, '\0');
        if (!crypt.toText(out.blob.pbData, out.blob.cbData, flags, text.data(), &length)) {
            error = LastErrorText("CryptBinaryToString");
            return false;
        }
        text.resize(length);  // without the closing NUL
        // Assigned only once everything has succeeded, so every failure leaves `stored` empty.
        stored = std::move(text);
        return true;
    }

    SecretRead Unprotect(std::string_view stored, std::string& secret) override {
        secret.clear();
        const CryptCalls& crypt = Crypt();
        if (!crypt.Loaded()) {
            return SecretRead::kUnreadable;
        }
        // Strict base64: anything else in the file is not a stored form.
        DWORD size = 0;
        const DWORD text = static_cast<DWORD>(stored.size());
        // The empty text is ruled out first because a length of 0 makes CryptStringToBinary look
        // for a closing NUL, which a string_view need not have.
        if (stored.empty() || !crypt.fromText(stored.data(), text, CRYPT_STRING_BASE64, nullptr,
                                              &size, nullptr, nullptr)) {
            return SecretRead::kUnreadable;
        }
        std::vector<BYTE> bytes(size);
        if (!crypt.fromText(stored.data(), text, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr,
                            nullptr)) {
            return SecretRead::kUnreadable;
        }
        DATA_BLOB in = Blob(bytes.data(), size);
        DATA_BLOB entropy = Blob(kEntropy, sizeof kEntropy - 1);
        OutputBlob out;
        if (!crypt.unprotect(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                             &out.blob)) {
            return SecretRead::kUnreadable;
        }
        // Copied out before `out` is destroyed and wiped; from here the plain text is the caller's
        // to look after.
        secret.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
        return SecretRead::kRead;
    }
};

}  // namespace

SecretProtector& CurrentUserProtector() {
    static DataProtection protection;
    return protection;
}

}  // namespace mxt
