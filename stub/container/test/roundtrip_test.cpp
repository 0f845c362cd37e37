// Packages written by the package builder, read back by the installer's reader.
#include "PackageContents.h"
#include "PackageWriter.h"
#include "TestFiles.h"
#include "container/BlockReader.h"
#include "container/TGFileInfo.h"
#include "language/LanguageTable.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace container;
using namespace stubpack;

namespace {

// Holds one build's results: the piece paths BuildPackage returned, what ReadPackageContents
// reported, and each file's bytes gathered from its callback.
struct Built {
    std::vector<std::string> pieces;
    PackageContents contents;
    std::map<std::string, std::string> data; // file name -> content read back
};

// Each test gets a fresh ScratchFolder. m_Expected records every added file, so ExpectFilesBack
// can compare names, sizes and bytes.
class RoundTrip : public ::testing::Test {
protected:
    // Adds a file of the given content to the request.
    PackFile& Add(BuildRequest& request, const std::string& name, const std::string& content,
                  std::uint32_t stamp = 0) {
        // Each source goes to "src-" plus its name, so the names under test never collide with the
        // image or the output.
        WriteFile(m_Folder / ("src-" + name), content);
        PackFile file;
        file.sSource = m_Folder / ("src-" + name);
        file.sName = name;
        file.nStamp = stamp;
        request.files.push_back(file);
        m_Expected[name] = content;
        // The reference points into request.files, so it must be used before the next Add, whose
        // push_back can move the vector's elements.
        return request.files.back();
    }

    Built Build(BuildRequest request, const std::string& image = std::string(3000, 'I')) {
        Built built;
        // The default 3000-byte image is written only when the request names no image.
        if (request.sImage.empty()) {
            WriteFile(m_Folder / "image.exe", image);
            request.sImage = m_Folder / "image.exe";
        }
        std::string error;
        EXPECT_TRUE(BuildPackage(request, Output(), built.pieces, error)) << error;
        // The package is read back from its first piece, or from the output when no pieces are
        // listed; file data arrives in parts, so the callback appends under each file's name.
        EXPECT_TRUE(ReadPackageContents(built.pieces.empty() ? Output() : built.pieces.front(),
                                        built.contents,
                                        [&](const std::string& name, const char* p, std::size_t n) {
                                            built.data[name].append(p, n);
                                        }))
            << built.contents.sError;
        EXPECT_TRUE(built.contents.bChecksumOk);
        return built;
    }

    void ExpectFilesBack(const Built& built) {
        // The counts must match first. A file that produced no callback data compares as empty,
        // which covers zero-length files.
        ASSERT_EQ(built.contents.files.size(), m_Expected.size());
        for (const FileEntry& file : built.contents.files) {
            auto expected = m_Expected.find(file.sName);
            ASSERT_NE(expected, m_Expected.end()) << file.sName;
            EXPECT_EQ(file.nSize, expected->second.size()) << file.sName;
            auto data = built.data.find(file.sName);
            std::string got = data == built.data.end() ? "" : data->second;
            EXPECT_TRUE(got == expected->second) << file.sName;
        }
    }

    std::string Output() const { return m_Folder / "Package.exe"; }

    ScratchFolder m_Folder;
    std::map<std::string, std::string> m_Expected;
};

TEST_F(RoundTrip, FilesLanguagesHeaderAndTokens) {
    BuildRequest request;
    request.languages = {{"German", {"s1=Dateien werden entpackt...", "FontSize=9"}}};
    request.sUpdateUrl = "http://updates.example/product";
    request.sInfoName = "Product.info.ini";
    request.sAgentName = "AutoUpdate.exe";
    request.sPackageToken = "Secret|Token*42";
    request.bQuiet = true;
    Add(request, "readme.txt", std::string(5000, 'r'), 0x5A8B6C21);
    PackFile& main = Add(request, "Setup.exe", RandomBytes(700, 1));
    main.bMain = true;
    main.sParams = "/S /V2|x"; // the head then needs another delimiter
    Add(request, "data.bin", RandomBytes(1234, 2));

    Built built = Build(request);
    ASSERT_EQ(built.pieces.size(), 1u);
    TGFileInfo info(Output());
    EXPECT_TRUE(info.MagicOk());
    EXPECT_EQ(info.FormatByte(), 1u);
    // No download record was requested, so two records are expected.
    EXPECT_EQ(info.TextRecords(), 2u);
    EXPECT_EQ(info.FileCount(), 3u);
    EXPECT_EQ(info.HeaderItem(0), "http://updates.example/product");
    // From "Product.info.ini" only the part before the first dot is kept.
    EXPECT_EQ(info.SettingsBaseName(), "Product.original");
    EXPECT_EQ(info.HeaderItem(2), "AutoUpdate.exe");
    // The token contains '|' and '*' yet comes back unchanged.
    EXPECT_EQ(info.PackageToken(), "Secret|Token*42");
    EXPECT_TRUE(info.Quiet());
    EXPECT_EQ(info.DownloadRecord(), "");
    EXPECT_FALSE(info.DownloadMode());
    EXPECT_NE(info.StoredChecksum(), CHECKSUM_NONE); // small: a real sum
    EXPECT_EQ(info.TrailerLength(), TRAILER_SIZE);
    // Entry 0 is the plain sum 5000 + 700 + 1234. Entry 1 rounds each file up to 512 bytes (5120,
    // 1024, 1536), entry 4 rounds up to 4096, and entry 8 gives each file 65536.
    EXPECT_EQ(info.SpaceEntry(0), 5000u + 700 + 1234);
    EXPECT_EQ(info.SpaceEntry(1), 5120u + 1024 + 1536);
    EXPECT_EQ(info.SpaceEntry(4), 8192u + 4096 + 4096);
    EXPECT_EQ(info.SpaceEntry(8), 3 * 65536u);
    // German is the only language, so a request for French still returns its text.
    EXPECT_EQ(
        language::LookupKey(language::SelectLanguage(info.LanguageBlock(), "FRENCH"), "s1", "d"),
        "Dateien werden entpackt...");

    ExpectFilesBack(built);
    // Files come back in the order they were added, so index 1 is Setup.exe.
    const FileEntry& setup = built.contents.files[1];
    EXPECT_EQ(setup.sName, "Setup.exe");
    EXPECT_TRUE(setup.bMain);
    EXPECT_EQ(setup.sParams, "/S /V2|x");
    EXPECT_EQ(built.contents.files[0].nStamp, 0x5A8B6C21u);
    EXPECT_FALSE(built.contents.files[0].bMain);
}

TEST_F(RoundTrip, SeveralLanguagesAndADownloadRecord) {
    BuildRequest request;
    request.languages = {{"English", {"s0=Title", "s10=Downloading"}},
                         {"German", {"s0=Titel"}},
                         {"Chinese(Simplified)", {"s0=x", "Charset=134"}}};
    request.bDownload = true;
    request.sDownloadUrl = "http://dl.example/files";
    request.sDownloadName = "Real Package.exe";
    request.bAlwaysDownload = true;
    request.sDownloadToken = "download-token";
    request.nDownloadSize = 123456789;
    request.bAskDownload = true;
    Built built = Build(request);
    TGFileInfo info(Output());
    // bDownload adds the third, download record.
    EXPECT_EQ(info.TextRecords(), 3u);
    EXPECT_TRUE(info.DownloadMode());
    EXPECT_TRUE(info.AskDownload());
    EXPECT_EQ(info.DownloadItem(0), "http://dl.example/files");
    EXPECT_EQ(info.DownloadItem(1), "Real Package.exe");
    EXPECT_TRUE(info.AlwaysDownload());
    EXPECT_EQ(info.DownloadToken(), "download-token");
    EXPECT_EQ(info.DownloadSize(), 123456789);
    EXPECT_EQ(info.FileCount(), 0u);
    EXPECT_EQ(language::LanguageNames(info.LanguageBlock()),
              (std::vector<std::string>{"English", "German", "Chinese(Simplified)"}));
    EXPECT_EQ(
        language::LookupKey(language::SelectLanguage(info.LanguageBlock(), "GERMAN"), "s0", "d"),
        "Titel");
    EXPECT_TRUE(built.contents.files.empty());

    // Header placeholders of a package without update function.
    EXPECT_EQ(info.HeaderItem(0), "http://");
    EXPECT_EQ(info.HeaderItem(4), "0");
    EXPECT_FALSE(info.Quiet());

    // The same download token in another package; a damaged one never matches.
    BuildRequest other = request;
    other.bDownload = true;
    // Rebuilding overwrites Output(); info was read from the first build, so the checks below
    // compare one build with the other.
    Built second = Build(other);
    (void)second;
    TGFileInfo again(Output());
    // Scrambled, and the same in every build of the same inputs.
    EXPECT_EQ(again.DownloadItem(3), info.DownloadItem(3));
    EXPECT_EQ(again.DownloadItem(3).find("download-token"), std::string::npos);
    EXPECT_TRUE(info.SameDownloadToken(again));
    other.sDownloadToken = "other";
    Build(other);
    EXPECT_FALSE(info.SameDownloadToken(TGFileInfo(Output())));
    // Two missing files carry no token and never compare equal.
    EXPECT_FALSE(TGFileInfo(m_Folder / "missing").SameDownloadToken(TGFileInfo(m_Folder / "x")));
}

TEST_F(RoundTrip, OptionBitsAndFlags) {
    struct Case {
        std::uint8_t options;
        bool ask, write, agent;
    } cases[] = {
        {OPT_SPACE_NOTICE, false, false, false},
        {OPT_SELF_COPY | OPT_ACTIVITY_BAR, true, false, false},
        {OPT_RUN_LOG, false, true, false},
        {OPT_RUN_LOG | OPT_SPACE_NOTICE | OPT_ACTIVITY_BAR | OPT_SELF_COPY, true, true, true}};
    for (const Case& c : cases) {
        BuildRequest request;
        request.nOptions = c.options;
        request.bAskDownload = c.ask;
        request.bWriteAgent = c.write;
        request.bIsAgent = c.agent;
        Build(request);
        TGFileInfo info(Output());
        // Options reads back the byte as given, and each getter tests one bit; RunLog needs the
        // agent flag as well.
        EXPECT_EQ(info.Options(), c.options);
        EXPECT_EQ(info.AlwaysShowSpaceNotice(), bool(c.options & OPT_SPACE_NOTICE));
        EXPECT_EQ(info.SelfCopy(), bool(c.options & OPT_SELF_COPY));
        EXPECT_EQ(info.ActivityBar(), bool(c.options & OPT_ACTIVITY_BAR));
        EXPECT_EQ(info.RunLog(), bool(c.options & OPT_RUN_LOG) && c.agent);
        // A single piece is written, so the more-pieces bit stays clear.
        EXPECT_FALSE(info.MorePieces());
        EXPECT_EQ(info.AskDownload(), c.ask);
        EXPECT_EQ(info.WriteAgent(), c.write);
        EXPECT_EQ(info.IsAgent(), c.agent);
    }
}

TEST_F(RoundTrip, EmptyFilesAndFilesAcrossBlocks) {
    BuildRequest request;
    // A block size of 1000 splits the larger files into several blocks, and the two empty files
    // check that zero-length entries survive.
    request.nBlockSize = 1000;
    Add(request, "empty.txt", "");
    Add(request, "stored.bin", RandomBytes(5500, 3));           // blocks kept as they are
    Add(request, "packed.txt", std::string(4321, 'p') + "end"); // zlib blocks
    Add(request, "also-empty", "");
    Built built = Build(request);
    ExpectFilesBack(built);
    TGFileInfo info(Output());
    EXPECT_EQ(info.FileCount(), 4u);
    // Entry 0 is 5500 + 4324; the empty files add nothing.
    EXPECT_EQ(info.SpaceEntry(0), 5500u + 4324);

    // Count the blocks and their kinds.
    BlockReader reader;
    // Blocks are read from ImageOffset, just past the text records, up to ContainerEnd.
    ASSERT_TRUE(reader.Open(Output(), info.ImageOffset(), info.ContainerEnd()));
    int stored = 0, packed = 0;
    for (int guard = 0; guard < 100 && reader.HasBlock(); ++guard) {
        std::int32_t length = 0;
        ASSERT_TRUE(reader.NextBlock(length));
        // Positive lengths are counted as zlib blocks; zero and negative lengths count as stored.
        ++(length > 0 ? packed : stored);
    }
    EXPECT_EQ(stored, 6 + 2); // 5500 random bytes in blocks of 1000; heads too short to shrink
    EXPECT_EQ(packed, 5);     // 4324 bytes in blocks of 1000
}

TEST_F(RoundTrip, SpanningIntoThreePieces) {
    BuildRequest request;
    request.nBlockSize = 1000;
    // A 1500-byte image plus 5900 bytes of data with a 4000-byte limit needs three pieces.
    request.nPieceSize = 4000;
    request.languages = {{"English", {"s8=Insert disk <DISK_NUM>"}}};
    Add(request, "big.bin", RandomBytes(5000, 4));
    PackFile& main = Add(request, "Setup.exe", RandomBytes(900, 5));
    main.bMain = true;
    Built built = Build(request, std::string(1500, 'I'));
    ASSERT_EQ(built.pieces.size(), 3u);
    // Pieces are named from ".001" on, and the unsplit name is never written.
    EXPECT_EQ(built.pieces[0], Output() + ".001");
    EXPECT_EQ(built.pieces[2], Output() + ".003");
    EXPECT_EQ(built.contents.pieces, built.pieces);
    ExpectFilesBack(built);
    for (std::size_t i = 0; i < 3; ++i) {
        ContainerTrailer trailer = ReadContainerTrailer(built.pieces[i]);
        EXPECT_TRUE(trailer.MagicOk());
        EXPECT_LE(trailer.nFileSize, 4000u);
        // Every piece but the last has the more-pieces bit. Each piece repeats the total file
        // count of 2 and carries its own real checksum.
        EXPECT_EQ(bool(trailer.bytes[TR_OPTIONS] & OPT_MORE_PIECES), i < 2) << i;
        EXPECT_EQ(trailer.U32(TR_FILE_COUNT), 2u);
        EXPECT_TRUE(ChecksumPasses(trailer.U32(TR_CHECKSUM),
                                   ContainerChecksum(built.pieces[i], TRAILER_SIZE)));
        EXPECT_NE(trailer.U32(TR_CHECKSUM), CHECKSUM_NONE);
    }
    // The language block is found in the first piece.
    EXPECT_EQ(language::LanguageNames(TGFileInfo(built.pieces[0]).LanguageBlock()).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Output()));
}

TEST_F(RoundTrip, PeImageWithASignatureAfterTheTrailer) {
    // The MZ and PE markers make the builder's output carry an end pointer.
    std::string image(2048, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[256] = 'P';
    image[257] = 'E';
    BuildRequest request;
    request.sPackageToken = "pe";
    Add(request, "a.txt", "alpha");
    Build(request, image);
    // end is the package size before 777 bytes are appended after the trailer.
    std::uint64_t end = std::filesystem::file_size(Output());
    std::string package = ReadFile(Output());
    WriteFile(Output(), package + RandomBytes(777, 6));

    TGFileInfo info(Output());
    EXPECT_TRUE(info.IsPeImage());
    EXPECT_EQ(info.ContainerEnd(), end);
    EXPECT_EQ(info.PackageToken(), "pe");
    EXPECT_NE(info.StoredChecksum(), CHECKSUM_NONE);
    // The sum runs only up to the end pointer, so the appended bytes leave it valid.
    EXPECT_TRUE(
        ChecksumPasses(info.StoredChecksum(), ContainerChecksum(Output(), info.TrailerLength())));
    PackageContents contents;
    ASSERT_TRUE(ReadPackageContents(Output(), contents)) << contents.sError;
    ASSERT_EQ(contents.files.size(), 1u);
    EXPECT_EQ(contents.files[0].nSize, 5u);

    // Without the pointer and without the signature the trailer ends the file.
    package.replace(END_POINTER_HIGH, 8, std::string(8, '\0'));
    WriteFile(Output(), package);
    TGFileInfo plain(Output());
    EXPECT_TRUE(plain.MagicOk());
    EXPECT_EQ(plain.ContainerEnd(), end);
    EXPECT_EQ(plain.PackageToken(), "pe");
}

TEST_F(RoundTrip, TextRecordByteZeroReadsAsTwoAndLargePackagesSkipTheSum) {
    BuildRequest request;
    // Byte 1 of the trailer is written as 0 and must read back as 2.
    request.bZeroTextRecordByte = true;
    Add(request, "big.bin", RandomBytes(60000, 8));
    Build(request);
    // The trailer starts TRAILER_SIZE bytes before the end of the file, so this is its byte 1.
    EXPECT_EQ(ReadFile(Output())[std::filesystem::file_size(Output()) - TRAILER_SIZE + 1], '\0');
    TGFileInfo info(Output());
    EXPECT_EQ(info.TextRecords(), 2u);
    // No agent name was given, and header item 2 reads ".exe".
    EXPECT_EQ(info.HeaderItem(2), ".exe");
    // 60000 bytes of data put the package above 51200, so no sum is stored.
    EXPECT_EQ(info.StoredChecksum(), CHECKSUM_NONE);
}

TEST_F(RoundTrip, TokensSurviveScrambling) {
    // Covers empty, delimiter characters, a long run, and bytes including NUL and 0xFF.
    for (const std::string& token : {std::string(), std::string("a"), std::string("|*~^!@#$&"),
                                     std::string(300, 'x'), std::string("\0\x01\xff\x80", 4)}) {
        std::string first = ScrambleToken(token);
        EXPECT_EQ(UnscrambleToken(first), token);
        // With no '|' the scrambled token can sit inside a '|'-separated record.
        EXPECT_EQ(first.find('|'), std::string::npos);
        // Another hex digit in one place changes one byte, so the check byte
        // no longer matches.
        std::string damaged = first;
        // The middle digit is unshifted by 50, replaced by the next hex digit modulo 16, and
        // shifted back.
        char& digit = damaged[damaged.size() / 2];
        static const char kHex[] = "0123456789ABCDEF";
        int value = static_cast<int>(std::string(kHex).find(static_cast<char>(digit - 50)));
        ASSERT_GE(value, 0);
        digit = static_cast<char>(kHex[(value + 1) % 16] + 50);
        std::string decoded;
        EXPECT_FALSE(DecodeToken(damaged, decoded));
    }
}

TEST_F(RoundTrip, BadInputLeavesNothingBehind) {
    BuildRequest good;
    good.nPieceSize = 0;
    struct Case {
        const char* what;
        std::function<void(BuildRequest&)> change;
        const char* message; // part of the error text
    } cases[] = {
        {"missing file",
         [&](BuildRequest& s) {
             s.files.push_back({(m_Folder / "nope"), "nope", 0, false, ""});
         },
         "nope"},
        {"path as name", [&](BuildRequest& s) { s.files[0].sName = "dir/x.txt"; },
         "plain file name"},
        {"star in name", [&](BuildRequest& s) { s.files[0].sName = "x*.txt"; }, "plain file name"},
        {"device name", [&](BuildRequest& s) { s.files[0].sName = "com1.txt"; }, "plain file name"},
        {"two main programs",
         [&](BuildRequest& s) {
             s.files[0].bMain = true;
             s.files[1].bMain = true;
         },
         "main program"},
        {"language byte",
         [&](BuildRequest& s) {
             s.languages = {{"English",
                             {"s1=a\x01"
                              "b"}}};
         },
         "0x01"},
        {"piece too small",
         [&](BuildRequest& s) {
             // A 3200-byte piece holds the 3000-byte image with at most 200 bytes left, less than
             // one 4096-byte block.
             s.nPieceSize = 3000 + 200;
             s.nBlockSize = 4096;
         },
         "too small for one block"},
        {"missing image", [&](BuildRequest& s) { s.sImage = m_Folder / "no-image"; }, "image"},
    };
    // Each case starts from a fresh valid request: two files and the 3000-byte image.
    for (const Case& c : cases) {
        BuildRequest request;
        WriteFile(m_Folder / "image.exe", std::string(3000, 'I'));
        request.sImage = m_Folder / "image.exe";
        Add(request, "one.bin", RandomBytes(5000, 9));
        Add(request, "two.txt", "two");
        c.change(request);
        std::vector<std::string> written;
        std::string error;
        EXPECT_FALSE(BuildPackage(request, Output(), written, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(written.empty());
        // Nothing whose name starts with "Package" may remain, neither the output nor any piece.
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("Package", 0), std::string::npos)
                << c.what << ": " << entry.path();
    }
}

} // namespace
