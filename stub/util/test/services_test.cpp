/*
 * Checks the services against fixed inputs: date stamps, wait slices, splitting of debug output,
 * version normalization and reading version data from files, INI and registry wrappers, and a few
 * small system calls. On Windows the version comes from a system library's resource; elsewhere it
 * comes from a marker text inside a built ELF file. File cases write under the temp folder and
 * remove their files, and the registry fixture deletes its values in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/settings.h"
#include "util/debug.h"
#include "util/paths.h"
#include "util/services.h"

namespace {

TEST(ServicesTest, StampsForFixedDates) {
    EXPECT_EQ(DayStamp(EncodeDate(2027, 2, 1)), "01-FEB-2027");
    EXPECT_EQ(DayStamp(EncodeDate(2026, 12, 9, 23, 59, 59)), "09-DEC-2026");
    // Serial 0 is 1899-12-30. The 23:59:59 case checks that a late time stays on its own day.
    EXPECT_EQ(DayStamp(EncodeDate(1899, 12, 30)), "30-DEC-1899");
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(RunLogStampSep(EncodeDate(2026, 3, 7, 8, 5, 9), "/", ":"), "07/03/26 08:05:09");
    EXPECT_EQ(RunLogStampSep(EncodeDate(2000, 1, 2, 13, 0, 0), ".", "-"), "02.01.00 13-00-00");
    // The day part of DayTimeStamp always uses "-".
    const std::string s = DayTimeStamp(" @ ", EncodeDate(2024, 2, 29, 7, 30, 0));
    EXPECT_EQ(s.substr(0, 14), "29-FEB-2024 @ ");
    // 22 characters: 11 for the day, 3 for " @ " and 8 for a time with a one-character separator.
    EXPECT_EQ(s.size(), 22u);
    // Now has the stamp's shape.
    EXPECT_EQ(DayStamp().size(), 11u);
}

TEST(ServicesTest, YieldWaitSlices) {
    EXPECT_EQ(YieldSlice(0, 100), 10u);
    EXPECT_EQ(YieldSlice(0, 2), 1u);
    EXPECT_EQ(YieldSlice(0, 1000), 25u);
    EXPECT_EQ(YieldSlice(7, 1000), 7u);
    const std::uint64_t start = MilliClock();
    YieldWait(0, 30);
    EXPECT_GE(MilliClock() - start, 30u);
    // At least one slice even for no time at all.
    const std::uint64_t again = MilliClock();
    // No time at all still runs one 5 ms slice, checked as at least 4 ms.
    YieldWait(5, 0);
    EXPECT_GE(MilliClock() - again, 4u);
}

TEST(ServicesTest, DebugPiecesAreAtMost128Characters) {
    std::vector<std::string> pieces;
    DebugStreamBuf buf([&](const char* p, std::size_t n) { pieces.emplace_back(p, n); });
    std::ostream out(&buf);
    const std::string line(300, 'x');
    // 300 characters and a newline come out as 128, 128 and 44 plus the newline; std::endl flushes
    // a short line as one piece.
    out << line << '\n' << std::flush;
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 128u);
    EXPECT_EQ(pieces[1].size(), 128u);
    EXPECT_EQ(pieces[2], std::string(44, 'x') + "\n");
    pieces.clear();
    out << "short" << std::endl;
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], "short\n");
}

TEST(ServicesTest, VersionNormalisation) {
    EXPECT_EQ(NormalizeVersion("1.2.3.4", 2, 3), "01.02.03");
    EXPECT_EQ(NormalizeVersion("5,10,0,123", 1, 4), "5.10.0.123");
    EXPECT_EQ(NormalizeVersion("v2.0 beta", 1, 4), "2.0");
    EXPECT_EQ(NormalizeVersion("", 2, 4), "");
    EXPECT_EQ(GetExeVersion(TempFolder(true) + "no-such-file.exe"), "");
}

TEST(ServicesTest, IniWrappers) {
    const std::string file = TempFolder(true) + "stub-services-test.ini";
    std::remove(file.c_str());
    EXPECT_FALSE(WriteIniString(file, "", "k", "v"));
    EXPECT_FALSE(WriteIniString(file, "s", "", "v"));
    EXPECT_FALSE(WriteIniString("", "s", "k", "v"));
    // 3911234567 does not fit in 32 bits, so the round trip shows the value goes through 64-bit
    // text. Section and key names are then read back in a different case.
    EXPECT_TRUE(WriteIniInt64(file, "Agent", "ProbeSecondsLast", 3911234567LL));
    EXPECT_TRUE(WriteIniString(file, "Agent", "Name", "x"));
    EXPECT_EQ(ReadIniInt64(file, "agent", "probesecondslast", -1), 3911234567LL);
    // "x" is not a number, so the default comes back.
    EXPECT_EQ(ReadIniInt64(file, "Agent", "Name", -1), -1);
    EXPECT_EQ(ReadIniInt64(file, "Agent", "Missing", 17), 17);
    EXPECT_EQ(ReadIniString(file, "Agent", "", "def"), "def");
    EXPECT_EQ(ReadIniString(file, "", "Name", "def"), "def");
    std::remove(file.c_str());
}

#ifdef _WIN32
TEST(ServicesTest, VersionResourceOfASystemLibrary) {
    const std::string dll = SystemFolder(true) + "kernel32.dll";
    const std::string v = GetExeVersion(dll);
    // A file version has four parts, so three dots; 3 digits and 2 parts give a 7-character
    // "ddd.ddd".
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 3) << v;
    EXPECT_EQ(GetExeVersion(dll, 3, 2).size(), 7u);
    EXPECT_FALSE(GetProductVersion(dll).empty());
}
#else
// An ELF64 header whose section header table ends at imageEnd.
std::string ElfHeader(std::uint64_t imageEnd) {
    // A 64-byte header with the magic bytes followed by class 2 (64-bit), data 1 (little-endian)
    // and version 1. The literal is split after \x7F so the hex escape does not swallow the E and
    // F that follow.
    std::string h(64, '\0');
    h.replace(0, 7,
              "\x7F"
              "ELF\x02\x01\x01");
    // Two 64-byte section headers start 128 bytes before imageEnd, so the table ends exactly
    // there.
    const std::uint64_t shoff = imageEnd - 2 * 64;
    // e_shoff is written little-endian at offset 0x28.
    for (int i = 0; i < 8; ++i)
        h[0x28 + i] = static_cast<char>(shoff >> (8 * i));
    h[0x3A] = 64; // e_shentsize
    h[0x3C] = 2;  // e_shnum
    return h;
}

TEST(ServicesTest, VersionDataOfAProgramFile) {
    const std::string file = TempFolder(true) + "stub-version-test.bin";
    // Marker text carrying both versions, closed by the NUL in pad; "other" is the same text with
    // values that must never be reported.
    const std::string mark = "StubVersionInfo|FileVersion=1.2.3.4|ProductVersion=5,6,7|";
    const std::string other = "StubVersionInfo|FileVersion=9.9.9.9|ProductVersion=9|";
    std::string pad(1, '\0');
    struct Case {
        const char* what;
        std::string content;
        const char* version;
    } cases[] = {
        {"in the image", ElfHeader(4096) + std::string(100, '\0') + mark + pad, "1.2.3.4"},
        // The text is read in pieces: one that straddles two still counts.
        {"across pieces", std::string(65536 - 20, 'x') + mark + pad, "1.2.3.4"},
        // An appended package's bytes are not the program's: not even read.
        {"behind the image",
         ElfHeader(4096) + std::string(4096 - 64, '\0') + other + pad + std::string(100000, 'p'),
         ""},
        {"without a text", ElfHeader(4096) + std::string(200000, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.content;
        EXPECT_EQ(GetExeVersion(file), c.version);
    }
    // A header cut short after the magic still lets the marker be found; the product version 5,6,7
    // comes back dotted as 5.6.7.
    std::ofstream(file, std::ios::binary) << "\x7F"
                                             "ELF"
                                          << std::string(100, '\0') << mark << pad;
    EXPECT_EQ(GetExeVersion(file, 2, 3), "01.02.03");
    EXPECT_EQ(GetProductVersion(file), "5.6.7");
    std::remove(file.c_str());
}
#endif

class RegistryTest : public ::testing::Test {
protected:
    // Values are written under the current user. TearDown deletes all five, so no run leaves state
    // for the next.
    const std::string kKey = "Software\\StubTests\\Registry";
    void TearDown() override {
        for (const char* n : {"Text", "Number", "Multi", "Empty", "Binary"})
            plat::registry_delete_value(plat::REG_ROOT_CURRENT_USER, kKey, n);
    }
    void Put(const std::string& name, std::uint32_t type, const std::string& data) {
        ASSERT_TRUE(plat::registry_write(plat::REG_ROOT_CURRENT_USER, kKey, name, {type, data}));
    }
};

// Expected reads: the DWORD FE FF FF FF reads as -2, the multi-string as "a<0>bc", an empty list
// as "", and binary data up to its first NUL. A missing value gives the default. HKLM finds
// nothing, while the unknown HKXX falls back to the current user and finds "hello".
TEST_F(RegistryTest, ValueTypes) {
    Put("Text", plat::REG_TYPE_SZ, std::string("hello\0", 6));
    Put("Number", plat::REG_TYPE_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    Put("Multi", plat::REG_TYPE_MULTI_SZ, std::string("a\0bc\0\0", 6));
    Put("Empty", plat::REG_TYPE_MULTI_SZ, std::string("\0\0", 2));
    Put("Binary", plat::REG_TYPE_BINARY, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadRegistryValue("HKEY_CURRENT_USER\\" + kKey, "Text", "d"), "hello");
    EXPECT_EQ(ReadRegistryValue(" hkcu\\" + kKey + " ", "number", "d"), "-2");
    EXPECT_EQ(ReadRegistryValue(kKey, "Multi", "d"), "a<0>bc");
    EXPECT_EQ(ReadRegistryValue(kKey, "Empty", "d"), "");
    EXPECT_EQ(ReadRegistryValue(kKey, "Binary", "d"), "ab");
    EXPECT_EQ(ReadRegistryValue(kKey, "Missing", "d"), "d");
    EXPECT_EQ(ReadRegistryValue("HKLM\\" + kKey, "Text", "d"), "d");
    EXPECT_EQ(ReadRegistryValue("HKXX\\" + kKey, "Text", "d"), "hello");
    EXPECT_EQ(ReadRegistryValue("Software\\StubTests\\Nowhere", "Text", "d"), "d");
}

TEST(ServicesTest, SmallSystemServices) {
    EXPECT_FALSE(SystemErrorText().empty());
    SetAutoPlayCancel(true);
    // Registered window message ids start at 0xC000. An unknown library gives a null function, and
    // an empty file name cannot be opened.
    EXPECT_GE(AutoPlayCancelMessage(), 0xC000u);
    SetAutoPlayCancel(false);
    EXPECT_EQ(AutoPlayCancelMessage(), 0u);
    EXPECT_EQ(LookupFunction("no-such-library-xyz", "f"), nullptr);
    EXPECT_FALSE(ShellOpen("", "", 0));
}

} // namespace
