// The stubpack command line: build a package, read it back with info --json.
#include "../../../stub/container/test/TestFiles.h"
#include "container/TGFileInfo.h"
#include "update/Sha256.h"

#include "PackageWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

#include "project_version.h"

namespace {

// Tests compare code only with 0, which holds for the raw status std::system returns; out holds
// standard output and standard error mixed in the order written.
struct CliResult {
    int code;
    std::string out;
};

// Runs the stubpack executable through the shell with args appended as they are, so callers quote
// every path with Q; both streams go to stdout.txt in the folder, which each call overwrites
// before reading it back.
CliResult Stubpack(const ScratchFolder& folder, const std::string& args) {
    std::string outFile = folder / "stdout.txt";
    std::string command = std::string(STUBPACK_EXE) + " " + args + " >" + outFile + " 2>&1";
    int status = std::system(command.c_str());
    CliResult run{status, ReadFile(outFile)};
    return run;
}

std::string Q(const std::string& path) {
    return "'" + path + "'";
}

namespace fs = std::filesystem;

// A folder of inputs for a package: text in many blocks, random data that is
// stored, a main program, a language; every file with the same given time.
void WriteInputs(const fs::path& dir, fs::file_time_type when) {
    fs::create_directories(dir);
    std::string text;
    // Appends numbered log lines until the text passes 150000 bytes, far more than one of the 4k
    // blocks BuildArgs asks for; the counter keeps every line distinct.
    for (int i = 0; text.size() < 150000; ++i)
        text += "2026-12-13 10:00:" + std::to_string(i % 60) + " job " + std::to_string(i) + "\n";
    WriteFile(dir / "stub.exe", std::string(4000, 'S'));
    WriteFile(dir / "Setup.exe", "setup");
    WriteFile(dir / "log.txt", text);
    WriteFile(dir / "data.bin", RandomBytes(70000, 5));
    WriteFile(dir / "empty.txt", "");
    WriteFile(dir / "en.txt", "s0=Title\n");
    // Only the four packed files get the given time, while stub.exe and en.txt keep their write
    // time, and SameInputsGiveTheSameBytes still expects equal bytes across folders written at
    // different moments.
    for (const char* name : {"Setup.exe", "log.txt", "data.bin", "empty.txt"})
        fs::last_write_time(dir / name, when);
}

// Command line for a build from a WriteInputs folder into out: Setup.exe as main program with /S,
// the three data files, English texts, both tokens and 4k blocks; callers append options such as
// --jobs or --piece-size.
std::string BuildArgs(const fs::path& dir, const std::string& out) {
    return "build --stub " + Q(dir / "stub.exe") + " -o " + Q(out) + " --main " +
           Q(dir / "Setup.exe") + " --params /S --file " + Q(dir / "log.txt") + " --file " +
           Q(dir / "data.bin") + " --file " + Q(dir / "empty.txt") +
           " --language English=" + Q(dir / "en.txt") +
           " --token 7f3a --download-token d0 --block-size 4k";
}

// Builds with most build options, then looks for fixed fragments of the info --json output, so
// each fragment pins a value together with the keys written next to it.
TEST(Stubpack, BuildThenInfoJson) {
    ScratchFolder folder;
    WriteFile(folder / "stub.exe", std::string(4000, 'S'));
    WriteFile(folder / "Setup.exe", std::string(3000, 'x'));
    WriteFile(folder / "readme.txt", "read me");
    // A language text with a comment line, CRLF line ends, a blank line and spaces around the
    // equals sign, so the reader of language files meets each of these.
    WriteFile(folder / "de.txt", "; German texts\r\ns0=Titel\r\n\r\ns1 = Entpacke\r\n");
    WriteFile(folder / "en.txt", "s0=Title\n");
    CliResult build = Stubpack(
        folder, "build --stub " + Q(folder / "stub.exe") + " -o " + Q(folder / "pkg.exe") +
                    " --main " + Q(folder / "Setup.exe") + " --params '/S /V2' --file " +
                    Q(folder / "readme.txt") + " --name ReadMe.txt --language German=" +
                    Q(folder / "de.txt") + " --language English=" + Q(folder / "en.txt") +
                    " --update-url http://up.example --info-file Product.ini --agent-file Agent.exe"
                    " --token s3cret --activity-bar --write-agent");
    ASSERT_EQ(build.code, 0) << build.out;

    CliResult info = Stubpack(folder, "info --json " + Q(folder / "pkg.exe"));
    ASSERT_EQ(info.code, 0) << info.out;
    // image_offset 4000 equals the size of the 4000-byte stub, file_count 2 counts Setup.exe and
    // the readme, and the readme shows under the --name given with size 7, the length of "read
    // me".
    for (const char* part :
         {"\"text_records\":2", "\"image_offset\":4000", "\"file_count\":2", "\"magic_ok\":true",
          "\"options\":8", "\"write_agent\":true", "\"is_agent\":false", "\"length\":74",
          "\"pe_image\":false", "\"header\":[\"http://up.example\",\"Product.ini\",\"Agent.exe\",",
          "\"package_token\":\"s3cret\"", "\"download_token\":null",
          "\"languages\":[\"German\",\"English\"]", "{\"name\":\"Setup.exe\",\"stamp\":",
          "\"size\":3000,\"main\":true,\"params\":\"/S /V2\"}", "{\"name\":\"ReadMe.txt\",",
          "\"size\":7,\"main\":false,\"params\":\"\"}", "\"checksum_ok\":true"})
        EXPECT_NE(info.out.find(part), std::string::npos) << part << "\n" << info.out;
    // No --update-key was given, so the list of update keys is empty.
    EXPECT_NE(info.out.find("\"update_keys\":[],"), std::string::npos) << info.out;
    // The stamp is the file's modification time: not 0.
    EXPECT_EQ(info.out.find("\"stamp\":0,"), std::string::npos) << info.out;
    // Size and digest of the whole file, for the update information file.
    std::string digest;
    // FileSha256 over the whole built file gives the digest info must print, in JSON next to the
    // size the filesystem reports and in the text form after a padded label.
    ASSERT_TRUE(FileSha256(folder / "pkg.exe", digest));
    EXPECT_NE(info.out.find("\"file_bytes\":" +
                            std::to_string(std::filesystem::file_size(folder / "pkg.exe")) +
                            ",\"sha256\":\"" + digest + "\""),
              std::string::npos)
        << info.out;

    CliResult text = Stubpack(folder, "info " + Q(folder / "pkg.exe"));
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("main program, parameters: /S /V2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("sha256          " + digest + "\n"), std::string::npos) << text.out;
}

// Builds a real package and a launcher that only points at it through --download-url and
// --download-file; the launcher holds no files, and both carry the same download token.
TEST(Stubpack, LauncherAndItsRealPackageShareTheToken) {
    ScratchFolder folder;
    WriteFile(folder / "stub.exe", std::string(4000, 'S'));
    WriteFile(folder / "Setup.exe", "setup");
    std::string stub = "build --stub " + Q(folder / "stub.exe");
    CliResult real = Stubpack(folder, stub + " -o " + Q(folder / "real.exe") + " --main " +
                                          Q(folder / "Setup.exe") + " --download-token t0k");
    ASSERT_EQ(real.code, 0) << real.out;
    CliResult launcher =
        Stubpack(folder, stub + " -o " + Q(folder / "launch.exe") +
                             " --download-url http://127.0.0.1:1/pkg --download-file real.exe"
                             " --download-token t0k --download-size 1k");
    ASSERT_EQ(launcher.code, 0) << launcher.out;

    CliResult realInfo = Stubpack(folder, "info --json " + Q(folder / "real.exe"));
    CliResult launchInfo = Stubpack(folder, "info --json " + Q(folder / "launch.exe"));
    // Both packages have the same three text records; download_mode and file_count are what tell
    // the launcher from the real package.
    for (const char* part : {"\"text_records\":3", "\"download_mode\":false", "\"file_count\":1",
                             "\"download_token\":\"t0k\""})
        EXPECT_NE(realInfo.out.find(part), std::string::npos) << part << "\n" << realInfo.out;
    for (const char* part : {"\"text_records\":3", "\"download_mode\":true", "\"file_count\":0",
                             "\"download_token\":\"t0k\"", "\"real.exe\",\"0\","})
        EXPECT_NE(launchInfo.out.find(part), std::string::npos) << part << "\n" << launchInfo.out;

    // A launcher must know where its real package is.
    CliResult half = Stubpack(folder, stub + " -o " + Q(folder / "half.exe") +
                                          " --download-url http://127.0.0.1:1/pkg");
    // Without --download-file the build fails and its message names the missing option.
    EXPECT_NE(half.code, 0);
    EXPECT_NE(half.out.find("--download-file"), std::string::npos) << half.out;
}

// Builds from two folders with equal contents and times, at different paths and with different job
// counts, and requires byte-identical packages, so neither the source path nor the order in which
// threads finish may reach the output.
TEST(Stubpack, SameInputsGiveTheSameBytes) {
    ScratchFolder folder;
    // One time point for both folders, so the stamps stored for each file match exactly.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24);
    WriteInputs(folder / "a", when);
    WriteInputs(folder / "second-checkout/b", when);
    struct Build {
        fs::path dir;
        std::string extra;
    } builds[] = {{folder / "a", " --jobs 1"},
                  {folder / "second-checkout/b", " --jobs 4"},
                  {folder / "a", " --jobs 3"},
                  {folder / "a", ""}};
    std::string first;
    for (const Build& b : builds) {
        const std::string out = folder / "pkg.exe";
        CliResult run = Stubpack(folder, BuildArgs(b.dir, out) + b.extra);
        ASSERT_EQ(run.code, 0) << run.out;
        const std::string bytes = ReadFile(out);
        // The first build's bytes are the reference; every later build must equal them.
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << b.dir << b.extra;
        // Removing the output means a later build that wrote nothing cannot pass on the previous
        // file.
        fs::remove(out);
    }

    // Spanned over pieces: the same pieces whatever the threads.
    std::vector<std::string> pieces[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = folder / ("span" + std::to_string(i));
        CliResult run = Stubpack(folder, BuildArgs(folder / "a", out) + " --piece-size 60k" +
                                             (i == 0 ? " --jobs 1" : " --jobs 4"));
        ASSERT_EQ(run.code, 0) << run.out;
        // Piece files carry the output name plus .001, .002 and onward; the loop reads them until
        // a number is missing.
        for (int p = 1; fs::exists(out + ".00" + std::to_string(p)); ++p)
            pieces[i].push_back(ReadFile(out + ".00" + std::to_string(p)));
    }
    // At least two pieces, so the split really happens; then one job and four jobs must give the
    // same pieces byte for byte.
    EXPECT_GE(pieces[0].size(), 2u);
    EXPECT_TRUE(pieces[0] == pieces[1]);
}

TEST(Stubpack, StampsAreNotLaterThanSourceDateEpoch) {
    ScratchFolder folder;
    const std::time_t epoch = 1700000000;
    // Moves a time_t onto the filesystem clock by adding to its now() the distance between that
    // time and system_clock's now(), since the two clocks may count from different epochs.
    const auto clockAt = [](std::time_t t) {
        return fs::file_time_type::clock::now() +
               std::chrono::duration_cast<fs::file_time_type::duration>(
                   std::chrono::system_clock::from_time_t(t) - std::chrono::system_clock::now());
    };
    // Files written after the epoch (today) take its stamp; an older one keeps its own.
    WriteInputs(folder / "in", fs::file_time_type::clock::now());
    // 86400 * 400 = 34560000 seconds, 400 days before the epoch, so data.bin is older than it and
    // must keep its own stamp.
    fs::last_write_time(folder / "in/data.bin", clockAt(epoch - 86400 * 400));
    // Builds the stamp info should show for t: the local calendar fields, with tm_year counted
    // from 1900 and tm_mon from 0 shifted to calendar values, passed to stubpack::DosStamp, so
    // expectations follow the test's time zone.
    const auto dos = [](std::time_t t) {
        const std::tm* l = std::localtime(&t);
        return std::to_string(stubpack::DosStamp(l->tm_year + 1900, l->tm_mon + 1, l->tm_mday,
                                                 l->tm_hour, l->tm_min, l->tm_sec));
    };
    const std::string out = folder / "pkg.exe";
    // A first build without the variable gives the unclamped bytes to compare with.
    CliResult build = Stubpack(folder, BuildArgs(folder / "in", out));
    ASSERT_EQ(build.code, 0) << build.out;
    const std::string unclamped = ReadFile(out);
    // The variable is set only for this one command through a shell prefix, which Stubpack cannot
    // add.
    std::string command = "SOURCE_DATE_EPOCH=" + std::to_string(epoch) + " " + STUBPACK_EXE + " " +
                          BuildArgs(folder / "in", out) + " >" + folder / "o.txt" + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "o.txt");
    // The clamped build must differ, since the files written today now carry the epoch's stamp.
    EXPECT_FALSE(ReadFile(out) == unclamped);
    CliResult info = Stubpack(folder, "info --json " + Q(out));
    // Setup.exe and log.txt, written after the epoch, show the epoch; data.bin, older, keeps its
    // own time.
    for (const std::string& part :
         {"{\"name\":\"Setup.exe\",\"stamp\":" + dos(epoch) + ",",
          "{\"name\":\"log.txt\",\"stamp\":" + dos(epoch) + ",",
          "{\"name\":\"data.bin\",\"stamp\":" + dos(epoch - 86400 * 400) + ","})
        EXPECT_NE(info.out.find(part), std::string::npos) << part << "\n" << info.out;

    // A value that is not a number of seconds makes the build fail before any output file exists.
    command = "SOURCE_DATE_EPOCH=yesterday " + std::string(STUBPACK_EXE) + " " +
              BuildArgs(folder / "in", folder / "bad.exe") + " >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(folder / "bad.exe"));
}

// The program's own image carries debug information (a RelWithDebInfo or
// Debug build); the same image stripped of it does not.
TEST(Stubpack, WarnsAboutAnImageWithDebugInformation) {
    ScratchFolder folder;
    // command -v reports through its exit status whether objcopy is on the PATH; without it the
    // stripped copy cannot be made.
    if (std::system("command -v objcopy >/dev/null") != 0)
        GTEST_SKIP() << "objcopy not installed";
    const std::string image = folder / "image";
    const std::string stripped = folder / "stripped";
    fs::copy_file(STUBPACK_EXE, image);
    // The stubpack executable itself serves as the stub image; this assertion makes sure it really
    // has debug sections, or the comparison below would prove nothing.
    ASSERT_FALSE(stubpack::DebugSections(image).empty());
    ASSERT_EQ(std::system(("objcopy --strip-debug " + Q(image) + " " + Q(stripped)).c_str()), 0);
    EXPECT_TRUE(stubpack::DebugSections(stripped).empty());
    WriteFile(folder / "a.txt", "a");
    // Both builds succeed; only the image with debug sections makes the tool print the warning.
    for (const std::string& stub : {image, stripped}) {
        CliResult run = Stubpack(folder, "build --stub " + Q(stub) + " -o " + Q(folder / "pkg") +
                                             " --file " + Q(folder / "a.txt"));
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(run.out.find("warning: the image") != std::string::npos, stub == image)
            << run.out;
    }
}

// Each bad command must fail, name the problem and leave no file whose name begins with out.exe,
// which also covers piece files such as out.exe.001.
TEST(Stubpack, ClearErrorsAndNothingHalfWritten) {
    ScratchFolder folder;
    WriteFile(folder / "stub.exe", std::string(4000, 'S'));
    WriteFile(folder / "a.exe", "a");
    WriteFile(folder / "b.exe", "b");
    // The control byte is split from the next letter into two literals, since "\x02b" would read
    // as the single hex escape 0x2b.
    WriteFile(folder / "bad.txt", "s1=a\x02"
                                  "b\n");
    WriteFile(folder / "big.bin", RandomBytes(10000, 1));
    std::string base = "build --stub " + Q(folder / "stub.exe") + " -o " + Q(folder / "out.exe");
    // Each case appends arguments to base with a fragment the error output must contain: a missing
    // input, two main programs, a name with '|', a language text with a control byte, a rejected
    // piece size, an unknown option and zero jobs.
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {" --file " + Q(folder / "missing.bin"), "missing.bin"},
        {" --main " + Q(folder / "a.exe") + " --main " + Q(folder / "b.exe"), "main program"},
        {" --file " + Q(folder / "a.exe") + " --name 'x|y'", "plain file name"},
        {" --language English=" + Q(folder / "bad.txt"), "0x01 and 0x02"},
        {" --file " + Q(folder / "big.bin") + " --piece-size 4200", "too small"},
        {" --bogus", "unknown option"},
        {" --jobs 0", "--jobs needs"},
    };
    for (const Case& c : cases) {
        CliResult run = Stubpack(folder, base + c.args);
        EXPECT_NE(run.code, 0) << c.args;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << "\n" << run.out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("out.exe", 0), std::string::npos)
                << c.args;
    }
    // info on a file that is not a package, here the bare stub, fails with its own message.
    CliResult notPackage = Stubpack(folder, "info " + Q(folder / "stub.exe"));
    EXPECT_NE(notPackage.code, 0);
    EXPECT_NE(notPackage.out.find("not a package"), std::string::npos);
}

// Help and version go to standard output with 0 and write nothing else.
TEST(Stubpack, HelpAndVersion) {
    ScratchFolder folder;
    const std::string version = std::string("stubpack ") + PROJECT_VERSION_TEXT + "\n";
    // usage selects the check: help forms must start with the usage text, --version must print
    // exactly the version line.
    const struct {
        const char* args;
        bool usage;
    } cases[] = {{"--help", true}, {"-h", true}, {"help", true}, {"--version", false}};
    for (const auto& c : cases) {
        // Standard output and error go to separate files so the test can require an empty error
        // stream.
        const std::string command = std::string(STUBPACK_EXE) + " " + c.args + " >" +
                                    Q(folder / "out") + " 2>" + Q(folder / "err");
        EXPECT_EQ(std::system(command.c_str()), 0) << c.args;
        const std::string out = ReadFile(folder / "out");
        if (c.usage)
            EXPECT_EQ(out.rfind("usage:\n  stubpack build", 0), 0u) << c.args << "\n" << out;
        else
            EXPECT_EQ(out, version);
        EXPECT_EQ(ReadFile(folder / "err"), "") << c.args;
        // std::distance over the directory counts its entries; 2 means only out and err exist, so
        // nothing else was written.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    }
}

TEST(Stubpack, InformFileForAServer) {
    ScratchFolder folder;
    // Markup and a '|' in the text show that it is written as it is after the fourth separator,
    // its own bar included.
    const std::string text = "<B>Version 5</B> is out | see the site";
    WriteFile(folder / "news.txt", text);
    CliResult run = Stubpack(folder, "inform --token fam-7 -o " + Q(folder / "inform.txt") + " " +
                                         Q(folder / "news.txt"));
    ASSERT_EQ(run.code, 0) << run.out;
    const std::string written = ReadFile(folder / "inform.txt");
    // Fields: ignored, the token the agent checks, two unused, then the text.
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Splits off the first four fields at '|'; whatever follows the fourth bar, bars included, is
    // the text.
    for (int i = 0; i < 4; ++i) {
        const std::size_t bar = written.find('|', from);
        ASSERT_NE(bar, std::string::npos) << written;
        fields.push_back(written.substr(from, bar - from));
        from = bar + 1;
    }
    std::string token;
    // The token field is stored encoded; DecodeToken must give back what was passed to --token.
    ASSERT_TRUE(container::DecodeToken(fields[1], token));
    EXPECT_EQ(token, "fam-7");
    EXPECT_EQ(written.substr(from), text);
    std::string digest;
    ASSERT_TRUE(FileSha256(folder / "inform.txt", digest));
    // The command reports the digest and byte size of the file it wrote, with the same padded
    // labels as info.
    EXPECT_NE(run.out.find("sha256          " + digest), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("file size       " + std::to_string(written.size()) + " bytes"),
              std::string::npos)
        << run.out;

    // Without --token, or with a missing input, inform fails and writes no output file.
    for (const std::string& args :
         {"inform -o " + Q(folder / "x.txt") + " " + Q(folder / "news.txt"),
          "inform --token t -o " + Q(folder / "x.txt") + " " + Q(folder / "missing.txt")}) {
        EXPECT_NE(Stubpack(folder, args).code, 0) << args;
        EXPECT_FALSE(std::filesystem::exists(folder / "x.txt")) << args;
    }
}

} // namespace

// Covers keygen, update keys carried in a package and shown by info, then sign and verify, checked
// against the minisign tool in both directions; the test needs that tool installed.
TEST(StubpackSigning, KeysMadeCarriedShownAndUsedToSign) {
    ScratchFolder folder;
    WriteInputs(folder.Path(), fs::file_time_type::clock::now());
    const std::string pub = folder / "pub.key", sec = folder / "secret.key";
    CliResult keygen = Stubpack(folder, "keygen --public " + Q(pub) + " --secret " + Q(sec));
    ASSERT_EQ(keygen.code, 0) << keygen.out;
    // Masking with perms::all keeps the nine permission bits, which must be read and write for the
    // owner only.
    EXPECT_EQ(fs::status(sec).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // An existing key is never overwritten.
    const std::string secret = ReadFile(sec);
    // A second keygen naming the same secret fails, leaves the secret unchanged and writes no new
    // public key either.
    EXPECT_NE(Stubpack(folder, "keygen --public " + Q(folder / "p2") + " --secret " + Q(sec)).code,
              0);
    EXPECT_EQ(ReadFile(sec), secret);
    EXPECT_FALSE(fs::exists(folder / "p2"));
    // The second key comes from the minisign tool, for a change of keys.
    ASSERT_EQ(std::system(("minisign -G -W -p " + Q(folder / "tool.pub") + " -s " +
                           Q(folder / "tool.key") + " >/dev/null 2>&1")
                              .c_str()),
              0);

    // The same inputs built with and without two --update-key options, so the header can be
    // compared item by item.
    const std::string plain = BuildArgs(folder.Path(), folder / "plain.exe");
    ASSERT_EQ(Stubpack(folder, plain).code, 0);
    const std::string keyed = BuildArgs(folder.Path(), folder / "keyed.exe") + " --update-key " +
                              Q(pub) + " --update-key " + Q(folder / "tool.pub");
    CliResult build = Stubpack(folder, keyed);
    ASSERT_EQ(build.code, 0) << build.out;

    // Readers that know only the first five header items see the package unchanged.
    container::TGFileInfo before(folder / "plain.exe"), after(folder / "keyed.exe");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(before.HeaderItem(i), after.HeaderItem(i)) << i;
    EXPECT_TRUE(before.UpdateKeys().empty());
    ASSERT_EQ(after.UpdateKeys().size(), 2u);
    const std::string toolPub = ReadFile(folder / "tool.pub");
    // tool.pub holds a comment line, then the key line; the second stored key equals that key line
    // without its newline.
    EXPECT_EQ(after.UpdateKeys()[1] + "\n", toolPub.substr(toolPub.find('\n') + 1));
    CliResult info = Stubpack(folder, "info " + Q(folder / "keyed.exe"));
    EXPECT_EQ(info.code, 0) << info.out;
    // The tool writes the key id into its comment without leading zeros;
    // stubpack shows all sixteen digits.
    std::string toolId = toolPub.substr(39, toolPub.find('\n') - 39);
    // Pads the id to sixteen digits with leading zeros: an id read as 1a2b becomes twelve zeros
    // followed by 1a2b.
    toolId.insert(0, 16 - std::min<std::size_t>(toolId.size(), 16), '0');
    // The first key's id is taken from keygen's output, sixteen characters in; info lists each key
    // as id, two spaces and key, later keys on lines indented by sixteen spaces.
    EXPECT_NE(info.out.find("update keys     " + keygen.out.substr(16, 16) + "  " +
                            after.UpdateKeys()[0] + "\n                " + toolId),
              std::string::npos)
        << info.out << keygen.out;
    CliResult json = Stubpack(folder, "info --json " + Q(folder / "keyed.exe"));
    EXPECT_NE(json.out.find("\"update_keys\":[{\"id\":\"" + keygen.out.substr(16, 16)),
              std::string::npos)
        << json.out;
    // A package without keys shows the word none in the same line.
    CliResult plainInfo = Stubpack(folder, "info " + Q(folder / "plain.exe"));
    EXPECT_NE(plainInfo.out.find("update keys     none"), std::string::npos) << plainInfo.out;

    // Three keys, or a file that is no key, build nothing.
    for (const std::string& extra :
         {" --update-key " + Q(pub) + " --update-key " + Q(pub) + " --update-key " + Q(pub),
          " --update-key " + Q(folder / "en.txt")}) {
        // Two keys build, three do not, and en.txt is not a key; each case fails with no output
        // file.
        CliResult bad = Stubpack(folder, BuildArgs(folder.Path(), folder / "bad.exe") + extra);
        EXPECT_NE(bad.code, 0) << extra;
        EXPECT_FALSE(fs::exists(folder / "bad.exe")) << extra;
    }

    // Signatures the minisign tool accepts, with either secret key.
    CliResult signing = Stubpack(folder, "sign --key " + Q(sec) + " " + Q(folder / "keyed.exe") +
                                             " " + Q(folder / "log.txt"));
    ASSERT_EQ(signing.code, 0) << signing.out;
    ASSERT_EQ(
        Stubpack(folder, "sign --key " + Q(folder / "tool.key") + " " + Q(folder / "data.bin"))
            .code,
        0);
    for (const auto& [file, key] : {std::pair<std::string, std::string>{"keyed.exe", pub},
                                    {"log.txt", pub},
                                    {"data.bin", folder / "tool.pub"}})
        EXPECT_EQ(std::system(("minisign -Vq -p " + Q(key) + " -m " + Q(folder / file)).c_str()), 0)
            << file;
    // The trusted comment carries a timestamp, as the verify output below also shows.
    EXPECT_NE(ReadFile(folder / "log.txt.minisig").find("\ntrusted comment: timestamp:"),
              std::string::npos);
    EXPECT_NE(Stubpack(folder, "sign --key " + Q(pub) + " " + Q(folder / "log.txt")).code, 0)
        << "a public key cannot sign";

    // verify: either key for what either signed, nothing for a changed file.
    const std::string both = " --key " + Q(pub) + " --key " + Q(folder / "tool.pub") + " ";
    CliResult good =
        Stubpack(folder, "verify" + both + Q(folder / "keyed.exe") + " " + Q(folder / "data.bin"));
    EXPECT_EQ(good.code, 0) << good.out;
    EXPECT_NE(good.out.find("good signature, trusted comment: timestamp:"), std::string::npos);
    // Appending one byte to log.txt after signing must make verification fail.
    WriteFile(folder / "log.txt", ReadFile(folder / "log.txt") + "x");
    CliResult changed = Stubpack(folder, "verify" + both + Q(folder / "log.txt"));
    EXPECT_NE(changed.code, 0);
    EXPECT_NE(changed.out.find("signature verification failed"), std::string::npos) << changed.out;
    // data.bin was signed with tool.key, so the first public key alone does not match it and
    // verify reports it as not trusted rather than as a failed check.
    CliResult stranger = Stubpack(folder, "verify --key " + Q(pub) + " " + Q(folder / "data.bin"));
    EXPECT_NE(stranger.code, 0);
    EXPECT_NE(stranger.out.find("not trusted"), std::string::npos) << stranger.out;
}
