// The two settings files beside the program and the overrides of the
// confirmation flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime_fixture.h"
#include "startup/settings.h"
#include "util/paths.h"
#include "util/services.h"

namespace {

// Each test gets a settings source named after the own process id, so processes run at once use
// separate files; both files and the overrides are cleared before and after every test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the name of this source is kept: the files land in ProgramFolder(true), as the
        // first test shows.
        SetSettingsSource("C:\\Packages\\stub-settings-" + std::to_string(stubtest::OwnPid()) +
                          ".exe");
        ResetOverrides();
        std::remove(OriginalSettingsFile().c_str());
        std::remove(UpdateInfoFile().c_str());
    }
    void TearDown() override {
        std::remove(OriginalSettingsFile().c_str());
        std::remove(UpdateInfoFile().c_str());
        ResetOverrides();
        SetSettingsSource("");
    }
    // Writes one key into the information file; ASSERT_TRUE here ends only this helper, not the
    // test.
    static void Info(const std::string& section, const std::string& key, const std::string& v) {
        ASSERT_TRUE(WriteIniString(UpdateInfoFile(), section, key, v));
    }
};

TEST_F(SettingsTest, FilesBesideTheProgram) {
    const std::string base = "stub-settings-" + std::to_string(stubtest::OwnPid());
    // The original file replaces the extension with ".original"; the information file keeps the
    // source's own name.
    EXPECT_EQ(OriginalSettingsFile(), ProgramFolder(true) + base + ".original");
    EXPECT_EQ(UpdateInfoFile(), ProgramFolder(true) + base + ".exe");
    // Every extension goes, as the update agent names the file.
    SetSettingsSource("http://up.example/Product.v2.ini");
    // Everything from the first dot goes, so "Product.v2.ini" gives "Product.original".
    EXPECT_EQ(OriginalSettingsFile(), ProgramFolder(true) + "Product.original");

    // Another folder (the update agent's), given with or without a separator.
    const std::string sep(1, ProgramFolder(true).back());
    for (const std::string& folder : {std::string("agent"), "agent" + sep}) {
        // The "C:" prefix is dropped; the information file keeps the full name, the original file
        // only the part before the first dot.
        const SettingsFiles files(folder, "C:setup.info.ini");
        EXPECT_EQ(files.OriginalFile(), "agent" + sep + "setup.original");
        EXPECT_EQ(files.InfoFile(), "agent" + sep + "setup.info.ini");
    }
    // No file name: no information file, and nothing is read from one.
    const SettingsFiles none("agent", "http://up.example/");
    EXPECT_EQ(none.InfoFile(), "");
    EXPECT_EQ(none.Info("NewSetup", "Stamp", "none"), "none");
}

TEST_F(SettingsTest, DefaultsWhenNothingIsWritten) {
    EXPECT_EQ(ProgramSettings().ProbeSecondsInterval(), 0);
    EXPECT_EQ(ProgramSettings().VersionOriginal(), 0);
    EXPECT_EQ(ProgramSettings().MsgBoxBtnText(), "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
    EXPECT_EQ(ProgramSettings().MsgBoxError(), "Error");
    EXPECT_EQ(ProgramSettings().MsgBoxConfirm(), "Confirm");
    EXPECT_EQ(ProgramSettings().MsgBoxAttention(), "Attention");
    EXPECT_EQ(ProgramSettings().MsgBoxFontName(), "Tahoma");
    EXPECT_EQ(ProgramSettings().MsgBoxFontSize(), 8);
    EXPECT_EQ(ProgramSettings().AutoUpdateText("s1", "def"), "def");
    EXPECT_EQ(ProgramSettings().AutoInformW(), 360);
    EXPECT_EQ(ProgramSettings().AutoInformH(), 360);
    EXPECT_FALSE(ProgramSettings().RequestConfirmationBeforeDownload());
    EXPECT_FALSE(ProgramSettings().AutoInform());
    EXPECT_EQ(ProgramSettings().TargetDir(), "");
    // Reading never creates a file.
    EXPECT_EQ(ReadIniString(OriginalSettingsFile(), "OriginalSetup", "x", "none"), "none");
    EXPECT_EQ(std::fopen(OriginalSettingsFile().c_str(), "rb"), nullptr);
}

TEST_F(SettingsTest, InstantsGetAReadableCopy) {
    const std::int64_t instant =
        static_cast<std::int64_t>(EncodeDate(2026, 12, 9, 8, 5, 3) * 86400);
    EXPECT_EQ(ReadableInstant(instant), DayTimeStamp(" ", EncodeDate(2026, 12, 9, 8, 5, 3)));
    EXPECT_EQ(ReadableInstant(instant).substr(0, 12), "09-DEC-2026 ");
    ProgramSettings().SetProbeSecondsLast(instant);
    ProgramSettings().SetReAskSecondsLast(instant + 60);
    ProgramSettings().SetProbeSecondsInterval(3600);
    ProgramSettings().SetVersionOriginal(7);
    ProgramSettings().SetOriginalProgramName("Tool");
    // Stamps are texts: two that read as the same number still differ.
    ProgramSettings().SetOriginalStamp("2026-12-09a");
    Info("NewSetup", "Stamp", "2026-12-09b");
    EXPECT_EQ(ProgramSettings().OriginalStamp(), "2026-12-09a");
    EXPECT_EQ(ProgramSettings().InfoStamp(), "2026-12-09b");
    EXPECT_EQ(ProgramSettings().ProbeSecondsLast(), instant);
    EXPECT_EQ(ProgramSettings().ReAskSecondsLast(), instant + 60);
    EXPECT_EQ(ProgramSettings().ProbeSecondsInterval(), 3600);
    EXPECT_EQ(ProgramSettings().VersionOriginal(), 7);
    EXPECT_EQ(ProgramSettings().OriginalProgramName(), "Tool");
    // Each instant is also written as its readable text under a key prefixed "__", while the
    // getters still return the seconds.
    EXPECT_EQ(ReadIniString(OriginalSettingsFile(), "OriginalSetup", "__ProbeSecondsLast", ""),
              ReadableInstant(instant));
    EXPECT_EQ(ReadIniString(OriginalSettingsFile(), "OriginalSetup", "__ReAskSecondsLast", ""),
              ReadableInstant(instant + 60));
}

// Only the value "1" turns a key on: "yes" and "true" read as false. VersionNew is read as a
// number, and AutoInform comes from the General section.
TEST_F(SettingsTest, FlagsFollowTheirOverrides) {
    Info("NewSetup", "RequestConfirmationBeforeDownload", "1");
    Info("NewSetup", "RequestConfirmationBeforeInstall", "1");
    Info("NewSetup", "BackgroundUpdate", "yes");
    Info("NewSetup", "RemoveStartUpShortcut", "1");
    Info("NewSetup", "RemoveCheckForNewUpdateShortcut", "true");
    Info("General", "AutoInform", "1");
    Info("NewSetup", "VersionNew", "12");
    EXPECT_TRUE(ProgramSettings().RequestConfirmationBeforeDownload());
    EXPECT_TRUE(ProgramSettings().RequestConfirmationBeforeInstall());
    EXPECT_FALSE(ProgramSettings().BackgroundUpdate()); // only "1" is true
    EXPECT_TRUE(ProgramSettings().RemoveStartUpShortcut());
    EXPECT_FALSE(ProgramSettings().RemoveCheckForNewUpdateShortcut());
    EXPECT_TRUE(ProgramSettings().AutoInform());
    EXPECT_EQ(ProgramSettings().VersionNew(), 12);
    // Before any override text, all eight overrides are 255, which leaves each flag to its key.
    EXPECT_FALSE(OverrideOne());
    EXPECT_EQ(OverridesText(), "|255|255|255|255|255|255|255|255|");

    // The switch text: an item that is no number keeps its override.
    SetOverridesFromText("1|0|x|1||7|256|1");
    EXPECT_EQ(OverridesText(), "|1|0|255|1|255|7|255|1|");
    EXPECT_TRUE(OverrideOne());
    EXPECT_FALSE(ProgramSettings().RequestConfirmationBeforeDownload()); // override 2 = 0
    EXPECT_TRUE(ProgramSettings().RequestConfirmationBeforeInstall()); // override 3 = 255: the key
    EXPECT_TRUE(ProgramSettings().BackgroundUpdate());                 // override 4 = 1
    EXPECT_FALSE(ProgramSettings().RestartProcess());                  // override 6 = 7
    EXPECT_TRUE(ProgramSettings().RequestConfirmationBeforeInstallForce());
    // Bars at both ends are accepted and all eight items are read; setting 255 again hands the
    // flag back to its key.
    SetOverridesFromText("|0|2|2|2|2|2|2|2|");
    EXPECT_EQ(OverridesText(), "|0|2|2|2|2|2|2|2|");
    SetOverride(3, 255);
    EXPECT_TRUE(ProgramSettings().RequestConfirmationBeforeInstall());
    // An index past the eighth is ignored and reads as 255.
    SetOverride(9, 1); // no such override
    EXPECT_EQ(Override(9), 255);
}

} // namespace
