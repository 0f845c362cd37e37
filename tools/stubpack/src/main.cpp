// stubpack: builds installer packages and shows what a package holds.
#include "PackageContents.h"
#include "PackageWriter.h"

#include "container/TGFileInfo.h"
#include "language/LanguageTable.h"
#include "platform/files.h"
#include "project_version.h"
#include "sign/minisign.h"
#include "update/Sha256.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

using namespace stubpack;

namespace {

// Usage prints this text to standard error after a mistake, and the help commands print it to
// standard output with exit status 0.
const char kUsage[] =
    "usage:\n"
    "  stubpack build --stub IMAGE -o PACKAGE [options]\n"
    "  stubpack info PACKAGE [--json]\n"
    "  stubpack inform --token TEXT -o FILE TEXTFILE\n"
    "  stubpack keygen --public PUBFILE --secret KEYFILE\n"
    "  stubpack sign --key KEYFILE [--password-file FILE] [--comment TEXT] FILE...\n"
    "  stubpack verify --key PUBFILE FILE...\n"
    "  stubpack --help | --version\n"
    "\n"
    "build options:\n"
    "  --file PATH            pack a file (repeatable)\n"
    "  --main PATH            pack the main program, started after extraction\n"
    "  --name NAME            name of the file given just before, in the package\n"
    "  --params TEXT          parameter text passed to the main program\n"
    "  --language NAME=FILE   a language: its name and a file of key=value lines\n"
    "  --update-url URL       base URL of the auto-update server\n"
    "  --info-file NAME       update information file\n"
    "  --agent-file NAME      auto-update agent program\n"
    "  --token TEXT           package token (scrambled when written)\n"
    "  --quiet                run the package without windows or questions\n"
    "  --download-url URL     where the real package is fetched from\n"
    "  --download-file NAME   file name of the real package\n"
    "  --download-token TEXT  download token; a launcher and its real package carry the same\n"
    "  --download-size BYTES  size of the real package, shown to the user\n"
    "  --always-download      never use a copy lying beside the program\n"
    "  --ask-download         ask before downloading\n"
    "  --write-agent          leave an auto-update agent copy with the files\n"
    "  --agent                mark the package as an auto-update agent copy\n"
    "  --space-notice         always tell that files go to the temporary drive\n"
    "  --self-copy            first disk restarts from a copy in the temporary folder\n"
    "  --activity-bar         show the activity bar while extracting\n"
    "  --run-log              write the run log (agent copies)\n"
    "  --piece-size BYTES     split into pieces PACKAGE.001, PACKAGE.002, ...\n"
    "  --block-size BYTES     file bytes per compressed block (default 1048576)\n"
    "  --jobs N               threads that compress blocks (default: one per processor);\n"
    "                         the package is the same whatever the number\n"
    "  --update-key PUBFILE   trust only updates signed with this public key (a .pub file\n"
    "                         or its base64 line); twice for two keys while changing keys\n"
    "BYTES may end in k or m (1024, 1048576).\n"
    "File stamps come from the files; none is later than SOURCE_DATE_EPOCH when it is set.\n"
    "Any --download-* option adds a download record. Without --file or --main the package\n"
    "is a launcher that fetches the real package (needs --download-url and --download-file);\n"
    "with files the record only carries the token the launcher checks.\n"
    "\n"
    "inform writes the INFORM file of an update server from a marked-up text, for packages\n"
    "of the given token, and prints its size and SHA-256 for the INFO file.\n"
    "\n"
    "keygen writes a new key pair in minisign's format: the public key, and the secret key\n"
    "readable by its owner only and not encrypted (keep it offline). Neither file may exist.\n"
    "sign writes FILE.minisig beside each FILE with a secret key of keygen or of minisign\n"
    "(an encrypted one needs --password-file, whose first line is the password); the trusted\n"
    "comment defaults to the time and the file name.\n"
    "verify checks each FILE against FILE.minisig with a public key (repeat --key for more)\n"
    "as a package's agent does, and prints the trusted comment.\n";

// Returns 2, so a command-line mistake exits with a different status from the 1 that the commands
// return when reading, building, signing or verifying goes wrong. An empty sError prints the usage
// alone, as main does when no command is given.
int Usage(const std::string& sError) {
    if (!sError.empty())
        std::cerr << "stubpack: " << sError << "\n";
    std::cerr << kUsage;
    return 2;
}

// Parses a decimal byte count with an optional k or m suffix in either case: "64k" gives 65536 and
// "2m" gives 2097152, while "1kb", "12x" or "k" alone fail. On failure value is left unchanged.
bool ParseBytes(const std::string& text, std::uint64_t& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    // Whatever strtoull did not consume is taken as the unit.
    std::string unit(end);
    // strtoull would accept a leading minus and wrap it to a huge unsigned value, so the sign is
    // refused here. An end equal to the start means no digit was read.
    if (end == text.c_str() || text[0] == '-')
        return false;
    if (unit == "k" || unit == "K")
        n *= 1024;
    else if (unit == "m" || unit == "M")
        n *= 1024 * 1024;
    else if (!unit.empty())
        return false;
    value = n;
    return true;
}

// Reads the build options into a BuildRequest and checks the combinations no single option can
// check. It then stamps the files, reads the language files and warns about the image. Last it
// calls BuildPackage and prints each written path on its own line. argv[1] is the command word,
// hence the loop starts at 2.
int Build(int argc, char** argv) {
    BuildRequest request;
    std::string output;
    bool haveParams = false;
    std::string params;
    std::vector<std::pair<std::string, std::string>> languageFiles;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it. It returns false when
        // the option is the last argument, so every value option reports its missing value instead
        // of reading past argv.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        std::uint64_t n = 0;
        if (arg == "--stub") {
            if (!value(request.sImage))
                return Usage("--stub needs a file");
        } else if (arg == "-o" || arg == "--output") {
            if (!value(output))
                return Usage(arg + " needs a file");
        } else if (arg == "--file" || arg == "--main") {
            PackFile file;
            if (!value(file.sSource))
                return Usage(arg + " needs a file");
            // The package name defaults to the source's bare file name; a later --name replaces
            // it.
            file.sName = std::filesystem::path(file.sSource).filename().string();
            file.bMain = arg == "--main";
            request.files.push_back(file);
        } else if (arg == "--name") {
            // --name always renames the file added most recently, so it must come after its --file
            // or --main.
            if (request.files.empty() || !value(request.files.back().sName))
                return Usage("--name follows --file or --main and needs a name");
        } else if (arg == "--params") {
            // The text is only kept here and placed on the main program after all options are
            // read, so --params may come before or after --main.
            if (!value(params))
                return Usage("--params needs a text");
            haveParams = true;
        } else if (arg == "--language") {
            if (!value(v) || v.find('=') == std::string::npos)
                return Usage("--language needs NAME=FILE");
            // The split is at the first '=', so the file part may itself hold '=':
            // "NAME=dir/x=y.txt" gives NAME and "dir/x=y.txt".
            languageFiles.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else if (arg == "--update-url") {
            if (!value(request.sUpdateUrl))
                return Usage("--update-url needs a URL");
        } else if (arg == "--info-file") {
            if (!value(request.sInfoName))
                return Usage("--info-file needs a name");
        } else if (arg == "--agent-file") {
            if (!value(request.sAgentName))
                return Usage("--agent-file needs a name");
        } else if (arg == "--token") {
            if (!value(request.sPackageToken))
                return Usage("--token needs a text");
        } else if (arg == "--quiet") {
            request.bQuiet = true;
        } else if (arg == "--download-url") {
            // Each of the four --download-* value options turns the download record on.
            // --always-download and --ask-download alone do not.
            if (!value(request.sDownloadUrl))
                return Usage("--download-url needs a URL");
            request.bDownload = true;
        } else if (arg == "--download-file") {
            if (!value(request.sDownloadName))
                return Usage("--download-file needs a name");
            request.bDownload = true;
        } else if (arg == "--download-token") {
            if (!value(request.sDownloadToken))
                return Usage("--download-token needs a text");
            request.bDownload = true;
        } else if (arg == "--download-size") {
            if (!value(v) || !ParseBytes(v, request.nDownloadSize))
                return Usage("--download-size needs a number of bytes");
            request.bDownload = true;
        } else if (arg == "--always-download") {
            request.bAlwaysDownload = true;
        } else if (arg == "--ask-download") {
            request.bAskDownload = true;
        } else if (arg == "--write-agent") {
            request.bWriteAgent = true;
        } else if (arg == "--agent") {
            request.bIsAgent = true;
        } else if (arg == "--space-notice") {
            // Each of these options ORs one option bit into nOptions, so repeating one changes
            // nothing.
            request.nOptions |= container::OPT_SPACE_NOTICE;
        } else if (arg == "--self-copy") {
            request.nOptions |= container::OPT_SELF_COPY;
        } else if (arg == "--activity-bar") {
            request.nOptions |= container::OPT_ACTIVITY_BAR;
        } else if (arg == "--run-log") {
            request.nOptions |= container::OPT_RUN_LOG;
        } else if (arg == "--piece-size") {
            // A piece size of 0 is refused, because 0 in the request means one unsplit file.
            if (!value(v) || !ParseBytes(v, request.nPieceSize) || request.nPieceSize == 0)
                return Usage("--piece-size needs a number of bytes");
        } else if (arg == "--block-size") {
            // The upper bound 0x40000000 is 1073741824 bytes, the same as "1024m".
            if (!value(v) || !ParseBytes(v, n) || n == 0 || n > 0x40000000u)
                return Usage("--block-size needs a number of bytes from 1 to 1g");
            request.nBlockSize = static_cast<std::size_t>(n);
        } else if (arg == "--update-key") {
            if (!value(v))
                return Usage("--update-key needs a public key file");
            sign::PublicKey key;
            std::string text, error;
            std::ifstream in(v, std::ios::binary);
            std::stringstream content;
            // A name that is no file may be the key's base64 line itself.
            text = in && content << in.rdbuf() ? content.str() : v;
            if (!sign::ParsePublicKey(text, key, error)) {
                std::cerr << "stubpack: " << v << ": " << error << "\n";
                return 1;
            }
            // The count is checked after the key is parsed, so a damaged third key reports its
            // parse error and not the count.
            if (request.updateKeys.size() >= static_cast<std::size_t>(container::MAX_UPDATE_KEYS))
                return Usage("at most two --update-key");
            // The key is kept as the base64 line PublicKeyBase64 gives, so a .pub file and the
            // same key given inline put the same text into the request.
            request.updateKeys.push_back(sign::PublicKeyBase64(key));
        } else if (arg == "--jobs") {
            // Only digits, and at most four of them, reach std::stoul, so it cannot throw or
            // overflow here. 0 is refused, so the request's "one per processor" default applies
            // only when --jobs is not given.
            if (!value(v) || v.find_first_not_of("0123456789") != std::string::npos ||
                v.size() > 4 || std::stoul(v) == 0 || std::stoul(v) > 1024)
                return Usage("--jobs needs a number from 1 to 1024");
            request.nJobs = static_cast<unsigned>(std::stoul(v));
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (request.sImage.empty() || output.empty())
        return Usage("build needs --stub and -o");
    // A package with a download record but no files is a launcher, which needs both a URL and a
    // name to fetch. A package with files may carry a record holding only a token.
    if (request.bDownload && request.files.empty() &&
        (request.sDownloadUrl.empty() || request.sDownloadName.empty()))
        return Usage("a launcher (no files) needs --download-url and --download-file");
    // Every file marked as main gets the same parameter text. With --params but no --main the
    // build stops.
    if (haveParams) {
        bool placed = false;
        for (PackFile& file : request.files)
            if (file.bMain) {
                file.sParams = params;
                placed = true;
            }
        if (!placed)
            return Usage("--params needs --main");
    }
    // -1 stands for an unset or empty SOURCE_DATE_EPOCH, and FileDosStamp then keeps each file's
    // own time. Otherwise a later modification time is cut down to that many seconds since 1970.
    std::int64_t latest = -1;
    // A value that is set but malformed stops the build instead of being ignored.
    if (!SourceDateEpoch(latest)) {
        std::cerr << "stubpack: SOURCE_DATE_EPOCH is not a number of seconds\n";
        return 1;
    }
    for (PackFile& file : request.files)
        file.nStamp = FileDosStamp(file.sSource, latest);
    // Language files are read in the order of the --language options, and the request keeps that
    // order. A read error stops the build with the reader's message.
    for (const auto& named : languageFiles) {
        PackLanguage language;
        language.sName = named.first;
        std::string error;
        if (!ReadLanguageFile(named.second, language, error)) {
            std::cerr << "stubpack: " << error << "\n";
            return 1;
        }
        // An unknown name only warns; the language is still packed.
        if (!language::IsLanguageName(named.first))
            std::cerr << "stubpack: warning: \"" << named.first
                      << "\" is not a language name the installer knows; it is chosen only as the "
                         "package's single language\n";
        request.languages.push_back(language);
    }
    {
        // Reads up to 258 bytes and warns when an MZ image lacks "PE" at bytes 256 and 257. A
        // 200-byte MZ image gives a gcount of 200, below 258, and so also warns. An image that
        // does not start with "MZ" never warns. The build goes on in every case.
        char head[258] = {};
        std::ifstream image(request.sImage, std::ios::binary);
        image.read(head, sizeof head);
        if (image.gcount() >= 2 && head[0] == 'M' && head[1] == 'Z' &&
            !(image.gcount() == sizeof head && head[256] == 'P' && head[257] == 'E'))
            std::cerr << "stubpack: warning: the image's PE header is not at offset 256, so the "
                         "package cannot carry its end pointer: append nothing (no signature) to "
                         "it\n";
    }
    // Only an image that still has debug sections warns. The warning names the first section, and
    // adds "..." when there are more. The build goes on.
    const std::vector<std::string> debug = DebugSections(request.sImage);
    if (!debug.empty())
        std::cerr << "stubpack: warning: the image " << request.sImage << " still carries debug "
                  << "information (" << debug.front() << (debug.size() > 1 ? ", ..." : "")
                  << "); every package would carry it too: build from the stripped image\n";
    std::vector<std::string> written;
    std::string error;
    // Per its declaration, a failed BuildPackage leaves nothing under the output names, so only
    // its message is printed here.
    if (!BuildPackage(request, output, written, error)) {
        std::cerr << "stubpack: " << error << "\n";
        return 1;
    }
    for (const std::string& path : written)
        std::cout << path << "\n";
    return 0;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Texts are in the ANSI code page; shown here as Latin-1.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Unscrambles a stored token for JSON. It gives the bare word null when DecodeToken fails, where
// the text view prints "(damaged)".
std::string TokenJson(const std::string& scrambled) {
    std::string token;
    return container::DecodeToken(scrambled, token) ? Json(token) : "null";
}

// Shows a packed DOS stamp as its number and the date and time it holds. Bits 25-31 count years
// after 1980, bits 21-24 the month, 16-20 the day, 11-15 the hour and 5-10 the minute. Bits 0-4
// hold halved seconds, so a field of 21 prints as 42. A stamp of 0, which the stamp functions give
// for an unknown time, prints as "0" alone.
std::string StampText(std::uint32_t stamp) {
    if (stamp == 0)
        return "0";
    // A 10-digit number, the 19-character date and time and the brackets fit well within 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%u (%04u-%02u-%02u %02u:%02u:%02u)", stamp,
                  1980 + (stamp >> 25), (stamp >> 21) & 15, (stamp >> 16) & 31, (stamp >> 11) & 31,
                  (stamp >> 5) & 63, (stamp & 31) * 2);
    return text;
}

// The id of a key line as minisign shows it, or "(damaged)".
std::string KeyIdOf(const std::string& line) {
    sign::PublicKey key;
    std::string error;
    return sign::ParsePublicKey(line, key, error) ? sign::KeyIdText(key.id) : "(damaged)";
}

// Reads a whole file in binary. Inserting a stream buffer that yields no characters sets failbit,
// so an empty file returns false just as an unreadable one does, and text is left unchanged.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    if (!(in && content << in.rdbuf()))
        return false;
    text = content.str();
    return true;
}

// Writes a file that must not exist yet; the secret key is readable by its owner only.
bool WriteNewFile(const std::string& path, const std::string& text, bool ownerOnly) {
    plat::FileHandle file = plat::create_new_file(path, ownerOnly);
    if (file == plat::kNoFile) {
        std::cerr << "stubpack: cannot create " << path << " (does it exist already?)\n";
        return false;
    }
    bool ok = plat::write_file(file, text.data(), text.size());
    // close_file is evaluated first, so it runs even when the write failed. A failed write or
    // close removes the file, so no partial key stays behind.
    ok = plat::close_file(file) && ok;
    if (!ok) {
        plat::remove_file(path, false);
        std::cerr << "stubpack: cannot write " << path << "\n";
    }
    return ok;
}

// An option takes its value only when one follows it. A trailing --public or --secret, or any
// other word, ends in "unexpected argument".
int Keygen(int argc, char** argv) {
    std::string pubPath, secPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--public" && i + 1 < argc)
            pubPath = argv[++i];
        else if (arg == "--secret" && i + 1 < argc)
            secPath = argv[++i];
        else
            return Usage("unexpected argument " + arg);
    }
    if (pubPath.empty() || secPath.empty())
        return Usage("keygen needs --public and --secret");
    sign::PublicKey pub;
    sign::SecretKey sec;
    sign::GenerateKeyPair(pub, sec);
    // The secret key is written first. If the public key then cannot be written, the secret key is
    // removed, so a failed keygen leaves neither file of the pair.
    if (!WriteNewFile(secPath, sign::SecretKeyFileText(sec), true))
        return 1;
    if (!WriteNewFile(pubPath, sign::PublicKeyFileText(pub), false)) {
        plat::remove_file(secPath, false);
        return 1;
    }
    // The printed base64 line is the form that build --update-key and verify --key accept
    // directly.
    std::cout << "key id          " << sign::KeyIdText(pub.id) << "\n"
              << "public key      " << pubPath << "\n"
              << "                " << sign::PublicKeyBase64(pub) << "\n"
              << "secret key      " << secPath << " (keep it offline)\n";
    return 0;
}

// Signs each file in turn with one secret key. The first file that fails stops the command, and
// the signatures already written for earlier files stay. Arguments not starting with '-' are
// files, and an option without its value counts as unexpected.
int Sign(int argc, char** argv) {
    std::string keyPath, passwordPath, comment;
    bool haveComment = false;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc)
            keyPath = argv[++i];
        else if (arg == "--password-file" && i + 1 < argc)
            passwordPath = argv[++i];
        else if (arg == "--comment" && i + 1 < argc) {
            comment = argv[++i];
            haveComment = true;
        } else if (!arg.empty() && arg[0] != '-')
            files.push_back(arg);
        else
            return Usage("unexpected argument " + arg);
    }
    if (keyPath.empty() || files.empty())
        return Usage("sign needs --key and at least one file");
    std::string keyText, password, error;
    if (!ReadText(keyPath, keyText)) {
        std::cerr << "stubpack: cannot read " << keyPath << "\n";
        return 1;
    }
    if (sign::SecretKeyEncrypted(keyText)) {
        if (passwordPath.empty() || !ReadText(passwordPath, password)) {
            std::cerr << "stubpack: " << keyPath << " is encrypted: give its password with "
                      << "--password-file\n";
            return 1;
        }
        // Only the password file's text up to the first CR or LF is the password, so a trailing
        // line end is not part of it.
        password = password.substr(0, password.find_first_of("\r\n"));
    }
    sign::SecretKey key;
    if (!sign::ParseSecretKey(keyText, password, key, error)) {
        std::cerr << "stubpack: " << keyPath << ": " << error << "\n";
        return 1;
    }
    for (const std::string& file : files) {
        std::string trusted = comment;
        // Without --comment each file gets its own trusted comment,
        // "timestamp:SECONDS\tfile:NAME\thashed", where NAME is the bare file name. SECONDS come
        // from SOURCE_DATE_EPOCH when it is set and valid. An unset or malformed value falls back
        // to the clock, whereas build stops on a malformed one.
        if (!haveComment) {
            std::int64_t now = -1;
            if (!SourceDateEpoch(now) || now < 0)
                now = static_cast<std::int64_t>(std::time(nullptr));
            trusted = "timestamp:" + std::to_string(now) +
                      "\tfile:" + std::filesystem::path(file).filename().string() + "\thashed";
        }
        sign::Signature sig;
        if (!sign::SignFile(file, key, trusted, sig, error)) {
            std::cerr << "stubpack: " << file << ": " << error << "\n";
            return 1;
        }
        // Beside the file, replaced whole: a reader never sees half a signature.
        const std::string target = file + ".minisig", temp = target + ".part";
        // The signature goes to FILE.minisig.part and is renamed over FILE.minisig only when the
        // stream is still good after close.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << sign::SignatureFileText(sig);
        out.close();
        std::error_code ec;
        // The comma operator lets rename fill ec before ec is tested. On any failure the .part
        // file is removed.
        if (!out || (std::filesystem::rename(temp, target, ec), ec)) {
            std::filesystem::remove(temp, ec);
            std::cerr << "stubpack: cannot write " << target << "\n";
            return 1;
        }
        std::cout << target << "\n";
    }
    return 0;
}

// Each --key becomes its base64 line, read from a file or, when the name cannot be read, taken
// from the argument itself. Every file is checked against all the keys. A failing file prints an
// error and sets the status to 1, and the remaining files are still checked.
int Verify(int argc, char** argv) {
    std::vector<std::string> keys, files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc) {
            std::string text, error;
            sign::PublicKey key;
            const std::string name = argv[++i];
            if (!ReadText(name, text))
                text = name; // the key's base64 line itself
            if (!sign::ParsePublicKey(text, key, error)) {
                std::cerr << "stubpack: " << name << ": " << error << "\n";
                return 1;
            }
            keys.push_back(sign::PublicKeyBase64(key));
        } else if (!arg.empty() && arg[0] != '-') {
            files.push_back(arg);
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    if (keys.empty() || files.empty())
        return Usage("verify needs --key and at least one file");
    int status = 0;
    for (const std::string& file : files) {
        std::string text, trusted, error;
        // The signature is looked for at FILE plus kSignatureSuffix, and having none fails only
        // this file.
        if (!ReadText(file + sign::kSignatureSuffix, text)) {
            std::cerr << "stubpack: " << file << ": no signature " << file << sign::kSignatureSuffix
                      << "\n";
            status = 1;
        } else if (sign::VerifyWithKeyLines(file, text, keys, trusted, error) !=
                   sign::Verdict::Good) {
            // Any verdict other than Good counts as a failure, with the verifier's error text.
            std::cerr << "stubpack: " << file << ": " << error << "\n";
            status = 1;
        } else {
            std::cout << file << ": good signature, trusted comment: " << trusted << "\n";
        }
    }
    return status;
}

// Shows what a package holds, as aligned text or as one JSON object. The trailer and records come
// from TGFileInfo, the file list and checksum from ReadPackageContents, and the digest from the
// whole file. The output is printed even when the contents could not be read. The exit status is
// then 1, and also 1 when the checksum fails; otherwise it is 0.
int Info(int argc, char** argv) {
    std::string path;
    bool json = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Only one path is taken. A second path or any other option is an error.
        if (arg == "--json")
            json = true;
        else if (path.empty() && !arg.empty() && arg[0] != '-')
            path = arg;
        else
            return Usage("unexpected argument " + arg);
    }
    if (path.empty())
        return Usage("info needs a package");
    std::error_code ec;
    // Directories and unreadable paths stop here, before TGFileInfo opens the file.
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::cerr << "stubpack: cannot read " << path << "\n";
        return 1;
    }
    container::TGFileInfo info(path);
    // A file without the container's magic is reported as no package, and nothing else is printed.
    if (!info.MagicOk()) {
        std::cerr << "stubpack: " << path << " is not a package\n";
        return 1;
    }
    PackageContents contents;
    // The result is only kept here. The trailer fields are shown even when the file records cannot
    // be read, and the error follows the output.
    bool read = ReadPackageContents(path, contents);
    std::vector<std::string> languages = language::LanguageNames(info.LanguageBlock());
    // The reader moves its copy of this field past the text records.
    std::uint32_t imageSize = container::ReadContainerTrailer(path).U32(container::TR_IMAGE_SIZE);

    // What a publisher enters as SizeOfUpdateFile and Sha256OfUpdateFile.
    std::string digest;
    // The size and digest cover the whole file as it lies, image included.
    FileSha256(path, digest);
    const std::uint64_t fileBytes = std::filesystem::file_size(path, ec);

    std::ostringstream out;
    // The JSON key "image_offset" carries the TR_IMAGE_SIZE value read above. The text view prints
    // that value as the image size and prints ImageOffset() on its own line.
    if (json) {
        out << "{\"file_bytes\":" << fileBytes << ",\"sha256\":" << Json(digest)
            << ",\"trailer\":{\"format\":" << info.FormatByte()
            << ",\"text_records\":" << info.TextRecords() << ",\"image_offset\":" << imageSize
            << ",\"file_count\":" << info.FileCount()
            << ",\"magic_ok\":" << (info.MagicOk() ? "true" : "false")
            << ",\"checksum\":" << info.StoredChecksum() << ",\"space\":[";
        for (int k = 0; k < container::SPACE_ENTRIES; ++k)
            out << (k ? "," : "") << info.SpaceEntry(k);
        out << "],\"options\":" << info.Options()
            << ",\"download_mode\":" << (info.DownloadMode() ? "true" : "false")
            << ",\"ask_download\":" << (info.AskDownload() ? "true" : "false")
            << ",\"write_agent\":" << (info.WriteAgent() ? "true" : "false")
            << ",\"is_agent\":" << (info.IsAgent() ? "true" : "false")
            << ",\"length\":" << info.TrailerLength() << "}"
            << ",\"container_end\":" << info.ContainerEnd()
            << ",\"pe_image\":" << (info.IsPeImage() ? "true" : "false") << ",\"header\":[";
        // Both records are listed as five items. Item 3 of each is the scrambled token, shown
        // decoded further on.
        for (int i = 0; i < 5; ++i)
            out << (i ? "," : "") << Json(info.HeaderItem(i));
        out << "],\"download\":[";
        for (int i = 0; i < 5; ++i)
            out << (i ? "," : "") << Json(info.DownloadItem(i));
        out << "],\"update_keys\":[";
        const std::vector<std::string> keys = info.UpdateKeys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            out << (i ? "," : "") << "{\"id\":" << Json(KeyIdOf(keys[i]))
                << ",\"key\":" << Json(keys[i]) << "}";
        out << "],\"package_token\":" << TokenJson(info.HeaderItem(3))
            << ",\"download_token\":" << TokenJson(info.DownloadItem(3)) << ",\"languages\":[";
        for (std::size_t i = 0; i < languages.size(); ++i)
            out << (i ? "," : "") << Json(languages[i]);
        out << "],\"files\":[";
        for (std::size_t i = 0; i < contents.files.size(); ++i) {
            const FileEntry& f = contents.files[i];
            out << (i ? "," : "") << "{\"name\":" << Json(f.sName) << ",\"stamp\":" << f.nStamp
                << ",\"size\":" << f.nSize << ",\"main\":" << (f.bMain ? "true" : "false")
                << ",\"params\":" << Json(f.sParams) << "}";
        }
        out << "],\"pieces\":" << contents.pieces.size()
            << ",\"checksum_ok\":" << (contents.bChecksumOk ? "true" : "false") << "}\n";
    } else {
        auto yes = [](bool b) { return b ? "yes" : "no"; };
        std::string token;
        out << "package         " << path << "\n"
            << "file size       " << fileBytes << " bytes\n"
            << "sha256          " << digest << "\n"
            << "format          " << info.FormatByte() << "\n"
            << "text records    " << info.TextRecords() << "\n"
            << "image size      " << imageSize << "\n"
            << "first block at  " << info.ImageOffset() << "\n"
            << "files           " << info.FileCount() << "\n"
            << "check sum       " << info.StoredChecksum() << " ("
            << (contents.bChecksumOk ? "passes" : "FAILS") << ")\n"
            << "space           ";
        for (int k = 0; k < container::SPACE_ENTRIES; ++k)
            out << (k ? " " : "") << info.SpaceEntry(k);
        // Options print in hex, then the stream goes back to decimal for the numbers after it.
        out << "\noptions         0x" << std::hex << info.Options() << std::dec
            << "\ndownload mode   " << yes(info.DownloadMode()) << "\nask download    "
            << yes(info.AskDownload()) << "\nwrite agent     " << yes(info.WriteAgent())
            << "\nagent copy      " << yes(info.IsAgent()) << "\ntrailer length  "
            << info.TrailerLength() << "\ncontainer end   " << info.ContainerEnd()
            << (info.IsPeImage() ? " (PE image)" : "") << "\nheader          ";
        // Items are framed by "|", so an empty item shows as "||".
        for (int i = 0; i < 5; ++i)
            out << "|" << info.HeaderItem(i);
        out << "|\npackage token   "
            << (container::DecodeToken(info.HeaderItem(3), token) ? token : "(damaged)");
        out << "\nupdate keys     ";
        const std::vector<std::string> keys = info.UpdateKeys();
        // With no keys a note says updates need no signature. Otherwise each line shows the key id
        // and then the base64 line, and later lines are indented under the first.
        if (keys.empty())
            out << "none (updates need no signature)";
        for (std::size_t i = 0; i < keys.size(); ++i)
            out << (i ? "\n                " : "") << KeyIdOf(keys[i]) << "  " << keys[i];
        // The text view shows the download record only when it is not empty. JSON always lists its
        // five items.
        if (!info.DownloadRecord().empty()) {
            out << "\ndownload        ";
            for (int i = 0; i < 5; ++i)
                out << "|" << info.DownloadItem(i);
            out << "|\ndownload token  "
                << (container::DecodeToken(info.DownloadItem(3), token) ? token : "(damaged)");
        }
        // The label is one space shorter, because each name is printed after a space.
        out << "\nlanguages      ";
        for (const std::string& name : languages)
            out << " " << name;
        out << "\npieces          " << contents.pieces.size() << "\n";
        for (const FileEntry& f : contents.files) {
            out << "  " << f.sName << "  " << f.nSize << " bytes  stamp " << StampText(f.nStamp);
            if (f.bMain)
                out << "  main program" << (f.sParams.empty() ? "" : ", parameters: " + f.sParams);
            out << "\n";
        }
    }
    std::cout << out.str();
    if (!read) {
        std::cerr << "stubpack: " << contents.sError << "\n";
        return 1;
    }
    // A package whose records read but whose checksum fails still exits with 1.
    return contents.bChecksumOk ? 0 : 1;
}

// Writes the INFORM file for one token and one text file, then prints its size and SHA-256 for the
// INFO file. A repeated --token or -o overwrites the earlier value, while a second text file is an
// error.
int Inform(int argc, char** argv) {
    std::string token, output, textFile;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // --token and -o share one branch; the conditional picks the string that takes the value.
        if ((arg == "--token" || arg == "-o" || arg == "--output") && i + 1 < argc)
            (arg == "--token" ? token : output) = argv[++i];
        else if (textFile.empty() && !arg.empty() && arg[0] != '-')
            textFile = arg;
        else
            return Usage("unexpected argument " + arg);
    }
    if (token.empty() || output.empty() || textFile.empty())
        return Usage("inform needs --token, -o and a text file");
    std::ifstream in(textFile, std::ios::binary);
    std::stringstream text;
    // An empty text file also fails here, since inserting an empty stream buffer sets failbit.
    if (!(in && text << in.rdbuf())) {
        std::cerr << "stubpack: cannot read " << textFile << "\n";
        return 1;
    }
    // Written beside the target and renamed, so that a failed write never
    // leaves a half file where the server serves it.
    const std::string temp = output + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << InformFileText(token, text.str());
        out.close();
        std::error_code ec;
        if (!out || (std::filesystem::rename(temp, output, ec), ec)) {
            std::filesystem::remove(temp, ec);
            std::cerr << "stubpack: cannot write " << output << "\n";
            return 1;
        }
    }
    // The digest is taken from the file as written at the output path.
    std::string digest;
    FileSha256(output, digest);
    std::cout << "inform file     " << output << "\n"
              << "file size       " << std::filesystem::file_size(output) << " bytes\n"
              << "sha256          " << digest << "\n";
    return 0;
}

} // namespace

// Dispatches on argv[1]; each command reads the rest of argv itself, starting at index 2. No
// command prints the usage alone, and an unknown command is named first; both exit with 2.
int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "build")
        return Build(argc, argv);
    if (command == "info")
        return Info(argc, argv);
    if (command == "inform")
        return Inform(argc, argv);
    if (command == "keygen")
        return Keygen(argc, argv);
    if (command == "sign")
        return Sign(argc, argv);
    if (command == "verify")
        return Verify(argc, argv);
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "stubpack " << PROJECT_VERSION_TEXT << "\n";
        return 0;
    }
    return Usage(command.empty() ? "" : "unknown command " + command);
}
