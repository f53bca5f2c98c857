// What GetButtonFaceColour and the COM port picker read from the registry,
// for values of every shape, over keys of the test's own.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "controls/button_face_colour.h"
#include "controls/combo_box_com.h"
#include "scratch_key.h"

namespace mxt::test {
namespace {

struct FaceCase {
    std::wstring text;
    COLORREF colour;
};

TEST(GetButtonFaceColour, ParsesThePresentText) {
    ScratchKey scratch(L"Colors");
    const FaceCase cases[] = {
        {L"240 240 240", 0x00F0F0F0},
        {L"212 208 200", 0x00C8D0D4},
        {L"10 20", 0x0000140A},
        {L"1  2 3", 0x00020001},
        {L"256 0 0", 0x00000000},
        {L"-1 0 0", 0x000000FF},
        {L"", 0x00000000},  // present but empty: black, by the text rules
        {L"1 2 3" + std::wstring(250, L' '), 0x00030201},  // 255 characters still fit
    };
    for (const FaceCase& c : cases) {
        ScratchKey::SetText(scratch.key(), L"ButtonFace", c.text);
        EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, scratch.path().c_str()), c.colour)
            << Narrow(c.text);
    }
    // A text stored without its terminating NUL reads the same.
    ScratchKey::SetText(scratch.key(), L"ButtonFace", L"212 208 200", false);
    EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, scratch.path().c_str()), 0x00C8D0D4u);
}

// Nothing usable in the registry: the system's button face, not black
// (black buttons would hide their black captions).
TEST(GetButtonFaceColour, FallsBackToTheSystemColourWhenNothingCanBeRead) {
    const COLORREF system = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(system, 0u);
    ScratchKey scratch(L"Colors");
    EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, scratch.path().c_str()), system)
        << "value missing";
    EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, (scratch.path() + L"\\none").c_str()),
              system)
        << "key missing";
    ScratchKey::SetText(scratch.key(), L"ButtonFace", std::wstring(256, L'1'));
    EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, scratch.path().c_str()), system)
        << "too long for the text buffer";
    const DWORD number = 0x00112233;
    ASSERT_EQ(RegSetValueExW(scratch.key(), L"ButtonFace", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    EXPECT_EQ(ButtonFaceColourFromKey(HKEY_CURRENT_USER, scratch.path().c_str()), system)
        << "not a text";
}

// The user's root pointed at a key of the test's own: GetButtonFaceColour
// reads "ButtonFace" under Control Panel\Colors there.
TEST(GetButtonFaceColour, ReadsTheUsersColourSettings) {
    ScratchKey scratch(L"User");
    UniqueKey colors = scratch.Create(L"Control Panel\\Colors");
    ScratchKey::SetText(colors.Get(), L"ButtonFace", L"212 208 200");
    colors.Reset();
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch.key()), ERROR_SUCCESS);
    const COLORREF colour = GetButtonFaceColour();
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    EXPECT_EQ(colour, 0x00C8D0D4u);
}

TEST(ReadSerialCommData, ReadsEveryValueInOrder) {
    ScratchKey scratch(L"SerialComm");
    ScratchKey::SetText(scratch.key(), L"\\Device\\Serial0", L"COM1");
    ScratchKey::SetText(scratch.key(), L"\\Device\\Serial1", L"COM10", false);
    ScratchKey::SetText(scratch.key(), L"\\Device\\Serial2", L"COM3");
    EXPECT_EQ(ReadSerialCommData(HKEY_CURRENT_USER, scratch.path().c_str()),
              (std::vector<std::string>{"COM1", "COM10", "COM3"}));
    EXPECT_TRUE(
        ReadSerialCommData(HKEY_CURRENT_USER, (scratch.path() + L"\\none").c_str()).empty());
}

// Names of up to 255 and data of up to 255 characters fit; the first value
// that does not ends the enumeration.
TEST(ReadSerialCommData, AValueThatDoesNotFitEndsTheEnumeration) {
    {
        ScratchKey scratch(L"LongData");
        ScratchKey::SetText(scratch.key(), L"a", L"COM1");
        ScratchKey::SetText(scratch.key(), L"b", L"COM" + std::wstring(252, L'2'));  // 255
        ScratchKey::SetText(scratch.key(), L"c", L"COM" + std::wstring(253, L'3'));  // 256
        ScratchKey::SetText(scratch.key(), L"d", L"COM4");
        const std::vector<std::string> data =
            ReadSerialCommData(HKEY_CURRENT_USER, scratch.path().c_str());
        ASSERT_EQ(data.size(), 2u);
        EXPECT_EQ(data[0], "COM1");
        EXPECT_EQ(data[1].size(), 255u);
    }
    {
        ScratchKey scratch(L"LongName");
        ScratchKey::SetText(scratch.key(), L"a", L"COM1");
        ScratchKey::SetText(scratch.key(), L"b" + std::wstring(254, L'x'), L"COM2");  // 255
        ScratchKey::SetText(scratch.key(), L"c" + std::wstring(255, L'x'), L"COM3");  // 256
        ScratchKey::SetText(scratch.key(), L"d", L"COM4");
        EXPECT_EQ(ReadSerialCommData(HKEY_CURRENT_USER, scratch.path().c_str()),
                  (std::vector<std::string>{"COM1", "COM2"}));
    }
}

// The picker built with the registry reads the machine's SERIALCOMM key:
// here the machine root is pointed at a key of the test's own.
TEST(CComboBoxCom, ConstructedWithTheRegistryReadsSerialComm) {
    ScratchKey scratch(L"Machine");
    UniqueKey serial = scratch.Create(L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
    ScratchKey::SetText(serial.Get(), L"\\Device\\Serial0", L"COM4");
    ScratchKey::SetText(serial.Get(), L"\\Device\\Serial1", L"COM2");
    ScratchKey::SetText(serial.Get(), L"\\Device\\Serial2", L"COM999");
    ScratchKey::SetText(serial.Get(), L"\\Device\\Serial3", L"CO");
    serial.Reset();
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch.key()), ERROR_SUCCESS);
    CComboBoxCom fromRegistry(1);
    CComboBoxCom everyPort(0);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);

    for (int port = 1; port <= 255; ++port) {
        EXPECT_EQ(fromRegistry.Table().Entry(port), port == 2 || port == 4 ? 0 : -1) << port;
        EXPECT_EQ(everyPort.Table().Entry(port), 0) << port;
    }
}

}  // namespace
}  // namespace mxt::test
