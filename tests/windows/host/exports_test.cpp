// The two libraries' export tables, and how this program (linked like
// MXT52.EXE against their import libraries) binds them.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "host/chimet.h"
#include "host/quillon.h"

namespace mxt {
namespace {

struct Exports {
    std::set<std::string> names;
    std::set<unsigned> ordinals;  // every ordinal with an entry point
};

// A loaded module's handle is its base address, and its parts are mapped at their relative virtual
// addresses, so adding `rva` to the base is enough. It would not do for the raw bytes of a DLL
// file, where sections can lie at other offsets.
template <typename T>
const T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

// The DOS header's e_lfanew gives the offset of the NT headers, which hold the table of
// directories. IMAGE_NT_HEADERS is the layout for this program's own bitness, which the DLLs it
// links against share.
const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int which) {
    const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
    const auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    return nt->OptionalHeader.DataDirectory[which];
}

Exports ReadExports(HMODULE module) {
    Exports out;
    const IMAGE_DATA_DIRECTORY& dir = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    // An address of 0 means the module has no export directory; without this return the DOS header
    // at the base would be read as one.
    if (dir.VirtualAddress == 0) {
        return out;
    }
    const auto* exp = At<IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
    const auto* functions = At<DWORD>(module, exp->AddressOfFunctions);
    for (DWORD i = 0; i < exp->NumberOfFunctions; ++i) {
        // The address table has a slot for each ordinal from Base up, with 0 in the unused ones.
        // With Base 1 and ordinals 1, 2, 3 and 6 it has six slots, and those at index 3 and 4 are
        // 0.
        if (functions[i] != 0) {
            out.ordinals.insert(exp->Base + i);
        }
    }
    const auto* names = At<DWORD>(module, exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
        out.names.insert(At<char>(module, names[i]));
    }
    return out;
}

// What this program imports from `dll`: names, and ordinals for by-ordinal imports.
Exports ReadImports(const char* dll) {
    Exports out;
    const HMODULE self = GetModuleHandleW(nullptr);
    const IMAGE_DATA_DIRECTORY& dir = Directory(self, IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(self, dir.VirtualAddress); d->Name != 0; ++d) {
        if (lstrcmpiA(At<char>(self, d->Name), dll) != 0) {
            continue;
        }
        // OriginalFirstThunk is the list as linked. The loader overwrites the parallel FirstThunk
        // list with the functions' addresses, from which neither name nor ordinal could be read.
        for (const auto* t = At<IMAGE_THUNK_DATA>(self, d->OriginalFirstThunk);
             t->u1.AddressOfData != 0; ++t) {
            // The entry's top bit marks an import by ordinal, held in the low 16 bits; otherwise
            // the entry is the address of a hint followed by the name.
            if (IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal)) {
                out.ordinals.insert(static_cast<unsigned>(IMAGE_ORDINAL(t->u1.Ordinal)));
            } else {
                const auto* byName =
                    At<IMAGE_IMPORT_BY_NAME>(self, static_cast<DWORD>(t->u1.AddressOfData));
                out.names.insert(reinterpret_cast<const char*>(byName->Name));
            }
        }
    }
    return out;
}

const std::set<std::string> kQuillonNames = {"qln_FileUmu", "qln_FolderMake", "qln_OsChkAndAppPath",
                                             "qln_VerNumGet"};

// Keep every call referenced, so that this program imports all eight.
TEST(HostExports, ThisProgramBindsQuillonByNameAndChimetByOrdinal) {
    // volatile makes the compiler keep the branch, and so the references to the calls in it,
    // though none of them runs.
    volatile bool never = false;
    if (never) {
        qln_FileUmu(nullptr);
        qln_OsChkAndAppPath(nullptr, 0);
        qln_FolderMake(nullptr);
        qln_VerNumGet(nullptr, 0);
        chm_Prepare(nullptr, nullptr, nullptr);
        chm_Open(nullptr, 0, nullptr);
        chm_Play(-1, 0);
        chm_Close(-1);
    }
    const Exports quillon = ReadImports("Quillon.dll");
    EXPECT_EQ(quillon.names, kQuillonNames);
    EXPECT_TRUE(quillon.ordinals.empty());
    const Exports chimet = ReadImports("Chimet.dll");
    EXPECT_TRUE(chimet.names.empty());
    EXPECT_EQ(chimet.ordinals, (std::set<unsigned>{1, 2, 3, 6}));
}

TEST(HostExports, QuillonExportsItsFourNamesAndNothingElse) {
    // Finds the DLL already mapped through this program's imports. It adds no reference, so there
    // is nothing to free afterwards.
    const HMODULE quillon = GetModuleHandleW(L"Quillon.dll");
    ASSERT_NE(quillon, nullptr);
    const Exports exports = ReadExports(quillon);
    EXPECT_EQ(exports.names, kQuillonNames);
    // As many entry points as names: a fifth one exported by ordinal alone would leave the names
    // as they are but raise this count to 5.
    EXPECT_EQ(exports.ordinals.size(), kQuillonNames.size());
    for (const std::string& name : kQuillonNames) {
        EXPECT_NE(GetProcAddress(quillon, name.c_str()), nullptr) << name;
    }
}

TEST(HostExports, ChimetExportsOrdinals6132OnlyAndNoNames) {
    const HMODULE chimet = GetModuleHandleW(L"Chimet.dll");
    ASSERT_NE(chimet, nullptr);
    const Exports exports = ReadExports(chimet);
    EXPECT_TRUE(exports.names.empty());
    EXPECT_EQ(exports.ordinals, (std::set<unsigned>{1, 2, 3, 6}));
    EXPECT_EQ(GetProcAddress(chimet, "chm_Play"), nullptr);
}

// Each ordinal, found the way a program without the import library would
// find it, answers as its role says.
TEST(HostExports, ChimetOrdinalsHaveTheirRoles) {
    const HMODULE chimet = GetModuleHandleW(L"Chimet.dll");
    ASSERT_NE(chimet, nullptr);
    // MAKEINTRESOURCEA puts the number where the name pointer goes; GetProcAddress takes a value
    // that fits in the low 16 bits for an ordinal.
    auto proc = [&](int ordinal) {
        return reinterpret_cast<void (*)()>(GetProcAddress(chimet, MAKEINTRESOURCEA(ordinal)));
    };
    using PrepareFn = int(CHM_CALL*)(int*, const char*, void*);
    using OpenFn = int(CHM_CALL*)(const char*, int, int*);
    using PlayFn = int(CHM_CALL*)(int, int);
    using CloseFn = int(CHM_CALL*)(int);
    const auto prepare = reinterpret_cast<PrepareFn>(proc(kChimetOrdinalPrepare));
    const auto open = reinterpret_cast<OpenFn>(proc(kChimetOrdinalOpen));
    const auto play = reinterpret_cast<PlayFn>(proc(kChimetOrdinalPlay));
    const auto close = reinterpret_cast<CloseFn>(proc(kChimetOrdinalClose));
    ASSERT_TRUE(prepare && open && play && close);
    EXPECT_EQ(proc(4), nullptr);
    EXPECT_EQ(proc(5), nullptr);

    int param = 0;
    EXPECT_EQ(prepare(&param, "Z:\\no\\such\\Keikoku.wav", nullptr), kChimetNoFile);
    // Starts at 9 so that the -1 expected below can only have come from the call.
    int handle = 9;
    EXPECT_EQ(open("Z:\\no\\such\\Keikoku.wav", 1000, &handle), kChimetNotOpen);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(play(12345, kChimetPlayOnce), kChimetNotOpen);
    // The same unknown handle gives a different result with a bad mode, so the mode is judged
    // before the handle.
    EXPECT_EQ(play(12345, 77), kChimetBadArgument);
    EXPECT_EQ(close(kChimetCloseAll), kChimetOk);
    EXPECT_EQ(close(5), kChimetBadArgument);
}

}  // namespace
}  // namespace mxt
