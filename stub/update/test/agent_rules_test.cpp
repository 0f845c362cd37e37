// The agent's rules without any service: digests, local file names, version
// lists, the size tolerance, the schedule and the decision codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "update/AutoUpdate.h"
#include "update/Sha256.h"

using namespace au;

// Each case pairs an input with the lowercase hex digest Sha256Hex must return; the empty input
// checks that a message of padding alone still yields a digest.
TEST(Sha256, KnownDigests) {
    struct Case {
        std::string data, hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits into the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    // Streaming the input into the failure message names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Hex(c.data), c.hex) << c.data;
}

// The pieces are 997 bytes, not a multiple of the 64-byte block, so each Update starts at a
// different offset inside a block and often ends in the middle of one.
TEST(Sha256, PiecesOfOddSizesAndFilesGiveTheSameDigest) {
    // One million 'a' fed in pieces that straddle every block boundary.
    Sha256 sha;
    std::string piece(997, 'a');
    std::size_t left = 1000000;
    while (left > 0) {
        // The last piece is shorter: 1003 full pieces make 999991 bytes, so the final call feeds
        // 9.
        std::size_t n = std::min(left, piece.size());
        sha.Update(piece.data(), n);
        left -= n;
    }
    // The same expected digest must come from the pieces and from the file, so both paths are
    // checked against one value.
    const std::string million = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    EXPECT_EQ(sha.HexDigest(), million);

    auto path = std::filesystem::temp_directory_path() / "stub-sha256-test.bin";
    {
        // The inner scope closes the stream, so every byte is on disk before FileSha256 reads the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << std::string(1000000, 'a');
    }
    std::string hex;
    EXPECT_TRUE(FileSha256(path.string(), hex));
    EXPECT_EQ(hex, million);
    std::filesystem::remove(path);
    // With the file gone FileSha256 reports failure and also resets the out-parameter, as the next
    // check shows, instead of leaving the earlier digest in it.
    EXPECT_FALSE(FileSha256(path.string(), hex));
    EXPECT_EQ(hex, "");
}

// SameDigest ignores letter case and surrounding blanks, but two empty strings or two equal
// strings holding non-hex characters never count as a match.
TEST(Sha256, DigestComparison) {
    const std::string d = Sha256Hex("abc");
    std::string upper = d;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(SameDigest(d, " " + upper + "\t"));
    EXPECT_FALSE(SameDigest(d, Sha256Hex("abd")));
    EXPECT_FALSE(SameDigest("", "")); // no digest announced is no match
    EXPECT_FALSE(SameDigest("zz" + d.substr(2), "zz" + d.substr(2)));
}

// Both slash kinds, a drive prefix and a UNC prefix are cut away, and only the text after the last
// separator is kept; when that text is "..", blank or empty, the result is empty.
TEST(AgentRules, LocalFileNameKeepsOnlyTheLastPart) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"update.exe", "update.exe"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"../../etc/cron.d/job", "job"},
        {"C:evil.exe", "evil.exe"},
        {"\\\\server\\share\\x.ini", "x.ini"},
        {"..", ""},
        {"sub/..", ""},
        {"  ", ""},
        {"dir/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFileName(c.in), c.out) << c.in;
}

// The valid-versions list is split at commas, blanks around items are dropped, and a version must
// equal a whole item, so 34 matches neither 3 nor 4 and 3 does not match 34; an empty list admits
// any version.
TEST(AgentRules, ValidVersionsAndSizeTolerance) {
    EXPECT_TRUE(VersionValidFor(34, ""));
    EXPECT_FALSE(VersionValidFor(34, "3,4"));
    EXPECT_TRUE(VersionValidFor(34, "3, 34 ,4"));
    EXPECT_FALSE(VersionValidFor(3, "34"));

    // The tolerance is strict on both sides: against 1000, 1099 and 901 pass while 1100 and 900
    // fail, and a size of -1 never passes.
    EXPECT_TRUE(SizeCheckPasses(1099, 1000));
    EXPECT_TRUE(SizeCheckPasses(901, 1000));
    EXPECT_FALSE(SizeCheckPasses(1100, 1000));
    EXPECT_FALSE(SizeCheckPasses(900, 1000));
    EXPECT_FALSE(SizeCheckPasses(-1, 1000));
}

TEST(AgentRules, ReasonsAndSources) {
    EXPECT_EQ(ReasonText(2), "Too early for retesting");
    EXPECT_EQ(ReasonText(4), "\"Valid for version\" mismatch");
    EXPECT_EQ(ReasonText(OK_CODE), "OK");
    // A drive path and a UNC path count as local; an address with a scheme or a bare host name
    // does not.
    EXPECT_TRUE(IsLocalSource("C:\\x"));
    EXPECT_TRUE(IsLocalSource("\\\\srv\\x"));
    EXPECT_FALSE(IsLocalSource("http://x"));
    EXPECT_FALSE(IsLocalSource("updates.example.com/x"));
#ifndef _WIN32
    // Outside Windows an absolute Unix path is local as well.
    EXPECT_TRUE(IsLocalSource("/srv/updates"));
#endif
}

// Status 1 means a check is due, 0 not due and 2 once per run. With interval 60, a last time of
// now-60 gives 60 elapsed seconds and is due, now-59 gives 59 and is not. Test mode replaces the
// interval with 5 seconds, so 3600 is ignored there.
TEST(AgentRules, ShotTimeStatus) {
    const std::int64_t now = 1000000;
    struct Case {
        bool permission, request;
        std::int64_t interval, last;
        bool test;
        int status;
    } cases[] = {
        {true, false, 60, now - 60, false, 1}, // due exactly
        {true, false, 60, now - 59, false, 0}, // one second early
        {true, false, 0, now, false, 2},       // once per run
        {true, false, -1, 0, false, 0},        // never
        {true, true, -1, now, false, 1},       // ... unless requested
        {false, false, 60, 0, false, 0},       // permission used up
        {false, true, 60, now, false, 1},      // a request still probes
        {true, false, 3600, now - 5, true, 1}, // test mode: every 5 s
        {true, false, 3600, now - 4, true, 0},
    };
    for (const Case& c : cases) {
        // The request flag is passed by reference, so a copy is made for each case.
        bool request = c.request;
        EXPECT_EQ(au::ShotTimeStatus(c.permission, request, c.interval, c.last, now, c.test),
                  c.status)
            << c.interval << " " << c.last;
        // Every case ends with the request cleared, whether or not it was set or used.
        EXPECT_FALSE(request);
    }
}

// The checks run in a fixed order and the first failure decides the code; the size callback runs
// only after every earlier check passes, which the asked flag records.
TEST(AgentRules, DecisionCodeStopsAtTheFirstFailure) {
    OfferFacts ok;
    ok.downloadOk = true;
    ok.versionOriginal = 4;
    ok.versionNew = 5;
    ok.stampOriginal = "a";
    ok.stampNew = "b";
    // The installed and offered versions differ and the stamps differ, so these facts pass every
    // check on their own.
    ok.now = 100000;
    struct Case {
        const char* what;
        std::function<void(OfferFacts&)> change;
        int code;
        bool sizeAsked;
    } cases[] = {
        {"all pass", [](OfferFacts&) {}, OK_CODE, true},
        {"download failed", [](OfferFacts& f) { f.downloadOk = false; }, 0, false},
        {"no installed version", [](OfferFacts& f) { f.versionOriginal = 0; }, 1, false},
        {"same stamp", [](OfferFacts& f) { f.stampNew = "a"; }, 2, false},
        {"same stamp, re-ask due",
         [](OfferFacts& f) {
             f.stampNew = "a";
             f.reAskInterval = 10;
             // Eleven seconds have passed against an interval of 10, so the re-ask is due and the
             // same stamp no longer stops the offer.
             f.reAskLast = f.now - 11;
         },
         OK_CODE, true},
        {"same stamp, re-ask not yet",
         [](OfferFacts& f) {
             f.stampNew = "a";
             f.reAskInterval = 10;
             // Exactly ten seconds against an interval of 10 is not yet enough here.
             f.reAskLast = f.now - 10;
         },
         2, false},
        {"same stamp, foreground",
         [](OfferFacts& f) {
             f.stampNew = "a";
             // In the foreground the same stamp is no reason to stop.
             f.foreground = true;
         },
         OK_CODE, true},
        {"same version", [](OfferFacts& f) { f.versionNew = 4; }, 3, false},
        {"not valid for installed", [](OfferFacts& f) { f.validVersions = "3,44"; }, 4, false},
        {"valid for installed", [](OfferFacts& f) { f.validVersions = "3,4"; }, OK_CODE, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the passing facts and changes one thing.
        OfferFacts f = ok;
        c.change(f);
        bool asked = false;
        EXPECT_EQ(DecisionCode(f,
                               [&] {
                                   asked = true;
                                   return true;
                               }),
                  c.code)
            << c.what;
        EXPECT_EQ(asked, c.sizeAsked) << c.what;
    }
    // A failing size check is the last step and gives code 5.
    EXPECT_EQ(DecisionCode(ok, [] { return false; }), 5);
}

// Fields are split at '|': the second is the token, and the text runs from the fifth field to the
// end with later bars kept; with too few fields the call fails and clears the text.
TEST(AgentRules, InformTextFields) {
    std::string token, text;
    EXPECT_TRUE(ParseInformText("x|TOKEN|a|b|Hello <B>there</B>|with bars", token, text));
    EXPECT_EQ(token, "TOKEN");
    EXPECT_EQ(text, "Hello <B>there</B>|with bars");
    EXPECT_FALSE(ParseInformText("x|TOKEN|a", token, text));
    EXPECT_EQ(text, "");
}

// Runs of digits compare by value, so "9" is older than "10" and "010" (ten) is not older than
// "9"; an empty stamp is older than any other, and equal stamps are never older.
TEST(AgentRules, StampOlderComparesNumbersAsNumbers) {
    struct Case {
        const char* stamp;
        const char* than;
        bool older;
    } cases[] = {
        {"20261210", "20261211", true}, {"20261211", "20261211", false},
        {"9", "10", true},              {"010", "9", false},
        {"S2", "S3", true},             {"S3", "S2", false},
        {"", "20261211", true},         {"20261211", "", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StampOlder(c.stamp, c.than), c.older) << c.stamp << " < " << c.than;
}
