/*
 * Unpacks a package's pieces into a folder and builds the texts and the command line that the
 * surrounding run needs. Extraction::Run walks the pieces in turn and asks for each next disk.
 * Piece checks a piece's check sum and magic, then lets CheckPiece read every file block's head,
 * so that an unsafe name stops the piece before anything is written. It then skips the text-record
 * blocks and hands each file block to Block, which decodes it and appends its content to the named
 * file. The block counter runs across pieces, so the text records are the first blocks of the
 * whole run, not of each piece; from the first piece an agent copy is also written.
 */
#include "container/ExtractPackage.h"

#include "container/BlockReader.h"
#include "container/ContainerFormat.h"
#include "container/FileOutput.h"
#include "container/TGFileInfo.h"
#include "platform/files.h"
#include "platform/system.h"
#include "util/boxes.h"
#include "util/files.h"
#include "util/services.h"
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

namespace container {

namespace {

// Bytes read from a file block per call while extracting.
constexpr std::size_t kChunk = 65536;
// Heads are found within the first bytes of a block; the check reads no more.
constexpr std::size_t kHeadChunk = 1024;

std::string InFolder(const std::string& sFolder, const std::string& sName) {
    return WithBackslash(sFolder, true) + sName;
}

// The names a stream head brings: its file and, for the main program, the
// program the run will start.
bool HeadNamesArePlain(const StreamHead& head, std::string& sBad) {
    // sBad receives the name that failed, for the error text.
    if (!IsPlainFileName(head.sName)) {
        sBad = head.sName;
        return false;
    }
    if (head.bMain && !IsPlainFileName(MainProgramName(head.sEntry))) {
        sBad = head.sEntry;
        return false;
    }
    return true;
}

// Reads the stream heads of a piece's file blocks before anything of it is
// written, so that a name reaching out of the folder writes nothing at all.
ExtractStatus CheckPiece(const std::string& sPath, std::uint64_t nStart, std::uint64_t nEnd,
                         unsigned nCounter, unsigned nTextRecords, std::string& sError) {
    // nCounter is a copy of the running block counter, so text-record blocks are skipped here
    // exactly as the extraction will skip them, and the caller's count is left alone.
    BlockReader reader;
    if (!reader.Open(sPath, nStart, nEnd))
        return ExtractStatus::PACKAGE_MISSING;
    char buffer[kHeadChunk];
    while (reader.HasBlock()) {
        std::int32_t length = 0;
        if (!reader.NextBlock(length))
            break;
        if (++nCounter <= nTextRecords)
            continue;
        BlockDecoder decoder(length > 0);
        // Reading stops as soon as the head is complete, because NextBlock seeks to the next block
        // anyway. A block with an empty head carries no file and is not checked.
        bool ok = true;
        for (std::size_t got;
             ok && !decoder.HeadComplete() && (got = reader.Read(buffer, sizeof buffer)) > 0;)
            ok = decoder.Feed(buffer, got, nullptr);
        if (!ok) {
            sError = decoder.Error();
            return ExtractStatus::DAMAGED_BLOCK;
        }
        std::string bad;
        if (!decoder.Head().empty() && !HeadNamesArePlain(ParseStreamHead(decoder.Head()), bad)) {
            sError = "unsafe file name \"" + bad + "\"";
            return ExtractStatus::UNSAFE_NAME;
        }
    }
    return ExtractStatus::OK;
}

// <P> and <T> are the box's markup. A file size that cannot be read shows as 0, and the free space
// is given in whole bytes.
std::string SaveErrorReport(const std::string& sSystemText, std::uint64_t nDataSize,
                            const std::string& sPath) {
    std::int64_t size = FileSizeOrNone(sPath);
    char freeText[64];
    std::snprintf(freeText, sizeof freeText, "%.0f", plat::free_disk_space(sPath));
    return sSystemText + "<P>" + "  Data Size: <T>" + std::to_string(nDataSize) + " Bytes<P>" +
           "  File Size:  <T>" + std::to_string(size < 0 ? 0 : size) + " Bytes<P>" +
           "  Bytes Free: <T>" + freeText + " Bytes";
}

// Whether a package is a program that can serve as an agent: a Windows
// package by its name, an ELF package (which has no such name) by its start.
bool IsProgramPackage(const std::string& sName, const std::string& sPiece) {
    if (EndsWith(".exe", sName) || EndsWith(".exe.001", sName))
        return true;
    // A piece that cannot be read counts as no program.
    char magic[4] = {};
    std::ifstream in(sPiece, std::ios::binary);
    return in.read(magic, 4) && std::string(magic, 4) == "\x7F"
                                                         "ELF";
}

// One extraction run over the pieces of a package.
class Extraction {
public:
    Extraction(const ExtractRequest& request, ExtractServices& services, Boxes& boxes)
        : m_rq(request), m_sv(services), m_boxes(boxes) {}

    ExtractResult Run();

private:
    bool Piece(unsigned nPiece, const std::string& sPath, bool& bMorePieces);
    bool Block(BlockReader& reader, std::int32_t nLength);
    void SaveError(const std::string& sPath, std::uint64_t nDataSize,
                   const std::string& sSystemText);
    // Always returns false, so "going = Fail(...)" also ends the loop and "return Fail(...)" ends
    // the step.
    bool Fail(ExtractStatus status, const std::string& sError) {
        m_r.status = status;
        m_r.sError = sError;
        return false;
    }

    const ExtractRequest& m_rq;
    ExtractServices& m_sv;
    Boxes& m_boxes;
    ExtractResult m_r;
    unsigned m_nBlocks = 0;      // block counter, running across pieces
    // Stays 2 only until the first piece's trailer is read.
    unsigned m_nTextRecords = 2; // of the first piece
    // The offset just past the last text-record block, which becomes the length of the agent copy.
    std::uint64_t m_nImageAndTexts = 0;
    // This run's save errors; any of them turns an otherwise sound run into SAVE_ERROR.
    unsigned m_nSaveErrors = 0;
    std::vector<char> m_Chunk = std::vector<char>(kChunk);
};

// Goes piece by piece until one fails or says that no more follow. Each next name is derived from
// the first piece's name, and the user is asked for it when it is absent or when prompting is
// forced.
ExtractResult Extraction::Run() {
    std::uint64_t start = m_sv.Clock();
    m_r.status = ExtractStatus::OK;
    m_sv.Progress(0, 0, 0, 1);
    bool going = true;
    // An unsafe agent name stops the run before any piece is read.
    if (!m_rq.sAgentName.empty() && !IsPlainFileName(m_rq.sAgentName))
        going = Fail(ExtractStatus::UNSAFE_NAME, "unsafe agent name \"" + m_rq.sAgentName + "\"");
    std::string path = m_rq.sPackage;
    for (unsigned piece = 1; going; ++piece) {
        bool more = false;
        if (!Piece(piece, path, more) || !more)
            break;
        path = PieceFileName(m_rq.sPackage, piece + 1);
        bool prompt = m_rq.bForcePrompt || !PathExists(path);
        m_sv.PrepareNextDisk(path, prompt);
        if (prompt) {
            std::string text =
                ReplaceAllCi(m_rq.sPromptText, "<DISK_NUM>", std::to_string(piece + 1));
            // The box comes back every half second while the user goes on and the piece is still
            // absent, until an abort.
            do {
                m_r.bContinue = m_boxes.Proceed(0, text, m_rq.sPromptCaption);
                m_sv.Wait(500);
            } while (m_r.bContinue && !PathExists(path) && !m_sv.Aborted());
        }
        if (m_sv.Aborted()) {
            going = Fail(ExtractStatus::CANCELLED, "cancelled");
            break;
        }
        m_sv.Progress(1, 0, 0, 1);
        if (!m_r.bContinue)
            going = Fail(ExtractStatus::DISK_CANCELLED, "disk prompt cancelled");
    }
    // The final status is set in this order: save errors first, then a missing main program. Any
    // failure clears the entry, so nothing is started.
    if (m_r.status == ExtractStatus::OK && m_nSaveErrors > 0)
        m_r.status = ExtractStatus::SAVE_ERROR;
    if (m_r.status == ExtractStatus::OK && m_r.sEntry.empty())
        m_r.status = ExtractStatus::NO_MAIN_PROGRAM;
    if (m_r.status != ExtractStatus::OK)
        m_r.sEntry.clear();
    m_r.nMillis = m_sv.Clock() - start;
    m_sv.Print("UnCompressTime: " + std::to_string(m_r.nMillis) + " MS");
    m_sv.Print("");
    m_sv.Wait(500);
    return m_r;
}

// The check sum is tried before the magic, and the name check runs before any folder or file is
// made. The image-size field gives the offset of the first text record.
bool Extraction::Piece(unsigned nPiece, const std::string& sPath, bool& bMorePieces) {
    if (!PathExists(sPath))
        return Fail(ExtractStatus::PACKAGE_MISSING, "missing " + sPath);
    ContainerTrailer trailer = ReadContainerTrailer(sPath);
    std::uint64_t position = trailer.U32(TR_IMAGE_SIZE);
    if (nPiece == 1) {
        m_sv.Print("FileInfo.FilesCount=" + std::to_string(trailer.U32(TR_FILE_COUNT)));
        // The first piece's count governs the whole run.
        m_nTextRecords = trailer.bytes[TR_TEXT_RECORDS];
    }
    m_r.bChecksumOk =
        ChecksumPasses(trailer.U32(TR_CHECKSUM), ContainerChecksum(sPath, trailer.U32(TR_LENGTH)));
    if (!m_r.bChecksumOk)
        return Fail(ExtractStatus::BAD_CHECKSUM, "check sum failed: " + sPath);
    std::uint64_t end = trailer.ContainerEnd();
    m_sv.Print("FileLen=" + std::to_string(end));
    if (!trailer.MagicOk())
        return Fail(ExtractStatus::BAD_MAGIC, "no package in " + sPath);
    std::string error;
    ExtractStatus check = CheckPiece(sPath, position, end, m_nBlocks, m_nTextRecords, error);
    if (check != ExtractStatus::OK)
        return Fail(check, error);
    if (nPiece == 1)
        m_sv.Progress(0, static_cast<int>(trailer.U32(TR_FILE_COUNT)), 0, 1);
    // A window closed meanwhile has removed the folder: it is not made again.
    if (m_sv.Aborted())
        return Fail(ExtractStatus::CANCELLED, "cancelled");
    // An empty folder name only brings up an error box; the piece goes on.
    if (m_rq.sFolder.empty())
        m_boxes.Plain().Error(
            0, m_rq.sFolder + "<P><P>Unable to create Directory!<P><P>" + SystemErrorText(), "");
    else
        MakeFolders(m_rq.sFolder); // a failure shows as the first save error

    BlockReader reader;
    if (!reader.Open(sPath, position, end))
        return Fail(ExtractStatus::PACKAGE_MISSING, "cannot read " + sPath);
    while (reader.HasBlock()) {
        // Pump runs between blocks, and an abort seen at that point stops the piece at once.
        m_sv.Pump();
        if (m_sv.Aborted())
            return Fail(ExtractStatus::CANCELLED, "cancelled");
        std::int32_t length = 0;
        if (!reader.NextBlock(length))
            break;
        if (++m_nBlocks <= m_nTextRecords) {
            // The position is already past this block, so after the last text record it marks the
            // end of the image and texts.
            m_nImageAndTexts = reader.Position();
            continue;
        }
        if (!Block(reader, length))
            return false;
    }
    reader.Close();

    // Needs an agent name and a package that is a program. A failed copy counts as a save error of
    // its bytes plus one trailer.
    if (nPiece == 1 && !m_rq.sAgentName.empty() && IsProgramPackage(m_rq.sPackage, sPath)) {
        std::string target = InFolder(m_rq.sFolder, m_rq.sAgentName);
        if (WriteAgentCopyFromPackage(sPath, m_nImageAndTexts, target))
            m_sv.Print(std::to_string(plat::process_id()) + " New AU-Agent: " + target);
        else
            SaveError(target, m_nImageAndTexts + TRAILER_SIZE, SystemErrorText());
    }
    // Each piece's own options byte says whether another piece follows.
    bMorePieces = (trailer.bytes[TR_OPTIONS] & OPT_MORE_PIECES) != 0;
    return true;
}

// The file is opened on the first content byte, so a block that turns out unsafe or damaged before
// any content creates nothing. A failed open or write does not stop decoding, so the full content
// size is still known for the report.
bool Extraction::Block(BlockReader& reader, std::int32_t nLength) {
    BlockDecoder decoder(nLength > 0);
    OutputFile out;
    StreamHead head;
    std::string path;
    bool opened = false;
    bool written = true;
    std::string systemText; // of the first failed write, before other calls change it
    // Runs once per block. Append mode makes blocks that name the same file add to it, and a file
    // already in the folder keeps its bytes ahead of the new ones.
    auto open = [&]() {
        opened = true;
        head = ParseStreamHead(decoder.Head());
        path = InFolder(m_rq.sFolder, head.sName);
        std::string bad;
        if (!HeadNamesArePlain(head, bad)) // the file changed since its check
            return Fail(ExtractStatus::UNSAFE_NAME, "unsafe file name \"" + bad + "\"");
        // A later main-program block replaces the entry of an earlier one.
        if (head.bMain)
            m_r.sEntry = head.sEntry;
        // Progress moves only for a file that did not exist before this open.
        if (!PathExists(path))
            m_sv.Progress(1, 0, 0, 1);
        // A failed open does not fail the block: the content is decoded and dropped, and a save
        // error follows.
        written = out.Open(path, true, head.bMain);
        if (!written)
            systemText = SystemErrorText();
        return true;
    };
    bool safe = true;
    // After the first failed write the rest of the content is dropped, and the first error text is
    // kept.
    auto sink = [&](const char* p, std::size_t n) {
        if (!opened)
            safe = open();
        if (safe && written && !out.Write(p, n)) {
            written = false;
            systemText = SystemErrorText();
        }
    };
    bool ok = true;
    for (std::size_t got; ok && safe && (got = reader.Read(m_Chunk.data(), m_Chunk.size())) > 0;) {
        ok = decoder.Feed(m_Chunk.data(), got, sink);
        m_sv.Pump();
    }
    // Fail has already set UNSAFE_NAME.
    if (!safe)
        return false;
    if (ok)
        ok = decoder.Finish();
    // Output written so far stays on disk. The error names the file when its head was read.
    if (!ok) {
        out.Close();
        std::string where =
            decoder.Head().empty() ? "" : ParseStreamHead(decoder.Head()).sName + ": ";
        return Fail(ExtractStatus::DAMAGED_BLOCK, where + decoder.Error());
    }
    if (decoder.Head().empty())
        return true;        // a block that carries no file
    // A head with no content never reached the sink, so the empty file is made here.
    if (!opened && !open()) // an empty file
        return false;
    // A failed close counts only when writing had not already failed, so the first error text is
    // the one reported.
    if (out.IsOpen() && !out.Close() && written) {
        written = false;
        systemText = SystemErrorText();
    }
    if (!written)
        SaveError(path, decoder.ContentSize(), systemText);
    else if (head.nStamp != 0) {
        SetDosStamp(path, head.nStamp);
    }
    return true;
}

// Every save error is printed, but only the first one of the process shows a box. Without a shared
// counter, the run's own count decides.
void Extraction::SaveError(const std::string& sPath, std::uint64_t nDataSize,
                           const std::string& sSystemText) {
    ++m_nSaveErrors;
    unsigned processWide = m_rq.pSaveErrors ? ++*m_rq.pSaveErrors : m_nSaveErrors;
    m_sv.Print("Unable to save " + sPath);
    if (processWide == 1)
        m_boxes.Plain().Error(0,
                              sPath + "<P><P>Unable to save Extracted File!<P><P>" +
                                  SaveErrorReport(sSystemText, nDataSize, sPath),
                              "");
}

} // namespace

ExtractResult ExtractPackage(const ExtractRequest& request, ExtractServices& services,
                             Boxes& boxes) {
    return Extraction(request, services, boxes).Run();
}

// A value outside the enumeration falls back to the package-missing code.
int ExitCodeOf(ExtractStatus status) {
    switch (status) {
    case ExtractStatus::OK:
        return 0;
    case ExtractStatus::PACKAGE_MISSING:
        return PKG_EXIT_PACKAGE_MISSING;
    case ExtractStatus::BAD_CHECKSUM:
        return PKG_EXIT_BAD_CHECKSUM;
    case ExtractStatus::BAD_MAGIC:
        return PKG_EXIT_BAD_MAGIC;
    case ExtractStatus::DAMAGED_BLOCK:
        return PKG_EXIT_DAMAGED_BLOCK;
    case ExtractStatus::UNSAFE_NAME:
        return PKG_EXIT_UNSAFE_NAME;
    case ExtractStatus::SAVE_ERROR:
        return PKG_EXIT_SAVE_ERROR;
    case ExtractStatus::DISK_CANCELLED:
        return PKG_EXIT_DISK_CANCELLED;
    case ExtractStatus::NO_MAIN_PROGRAM:
        return PKG_EXIT_NO_MAIN_PROGRAM;
    case ExtractStatus::CANCELLED:
        return PKG_EXIT_CANCELLED;
    }
    return PKG_EXIT_PACKAGE_MISSING;
}

// Accepts only a name that stays inside the folder on both platforms. It refuses separators and
// the other characters Windows refuses, control characters, and names Windows would alter or treat
// as a device.
bool IsPlainFileName(const std::string& sName) {
    if (sName.empty() || sName.size() > 255 || sName == "." || sName == "..")
        return false;
    for (unsigned char c : sName)
        if (c < 0x20 || c == 0x7F ||
            std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return false;
    // Windows drops trailing dots and blanks, so the name would change.
    if (sName.back() == '.' || sName.back() == ' ')
        return false;
    // Device names stay devices whatever extension follows them.
    std::string stem = UpperCase(TrimRight(sName.substr(0, sName.find('.'))));
    // The stem is the part before the first dot, right-trimmed and upper-cased. "con.txt" and
    // "Com1 .log" are refused, while "COM0" and "COM10" are not.
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return false;
    return !(stem.size() == 4 &&
             (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
             stem[3] <= '9');
}

// Without a '*' the whole entry, trimmed, is the name.
std::string MainProgramName(const std::string& sEntry) {
    return Trim(sEntry.substr(0, sEntry.find('*')));
}

// 15728640 bytes give "15.0", 1572864 give "1.50", 524288 give "0.500", and zero or less gives
// "0.000".
std::string MbText(double nBytes) {
    double mb = nBytes <= 0 ? 0 : nBytes / 1048576.0;
    char text[64];
    std::snprintf(text, sizeof text, mb > 10 ? "%.1f" : mb >= 1 ? "%.2f" : "%.3f", mb);
    return text;
}

// Text s2 appears only with the always-notice option, and s3 replaces it when the space needed
// reaches the free space. With neither, the result is empty and no question is asked; otherwise
// s4, s5 and s6 are appended before the placeholders are filled.
std::string SpaceQuestionText(const std::string& sFolder, double nNeeded, double nFree,
                              bool bAlwaysNotice,
                              const std::function<std::string(const std::string&)>& lookup) {
    std::string text = bAlwaysNotice ? lookup("s2") : "";
    if (nNeeded >= nFree)
        text = lookup("s3");
    if (text.empty())
        return text;
    // A POSIX folder has no drive letter: the folder itself names the place.
    std::string drive = sFolder.empty()                ? ""
                        : plat::kPathSeparator == '\\' ? UpperCase(sFolder.substr(0, 1)) + ":"
                                                       : sFolder;
    // On Windows, the folder "c:\tmp" gives "C:" for <DRIVE>.
    text += lookup("s4") + lookup("s5") + lookup("s6");
    text = ReplaceAll(text, "<DRIVE>", drive);
    text = ReplaceAll(text, "<SPACE_REQ>", MbText(nNeeded));
    return ReplaceAll(text, "<SPACE_AVAIL>", MbText(nFree));
}

std::string DownloadQuestionText(const std::string& sText, std::int64_t nSize) {
    return ReplaceAll(sText, "<SIZE>", MbText(static_cast<double>(nSize)));
}

// Removes every case-insensitive occurrence of sSwitch, with its value and the blanks before it;
// PosCi gives a 1-based position, or 0 when the switch is absent. A quoted value ends at its
// closing quote, and an unquoted one runs up to a blank followed by '/', so it may hold blanks.
// Example: "a /SpanCdLvl=2 /x" becomes "a /x".
std::string RemoveSwitch(const std::string& sText, const std::string& sSwitch) {
    std::string text = sText;
    for (std::size_t at; (at = PosCi(sSwitch, text)) > 0;) {
        std::size_t from = at - 1;
        std::size_t to = from + sSwitch.size();
        if (to < text.size() && text[to] == '"') {
            std::size_t close = text.find('"', to + 1);
            to = close == std::string::npos ? text.size() : close + 1;
        } else {
            while (to < text.size() && !(std::isspace(static_cast<unsigned char>(text[to])) &&
                                         to + 1 < text.size() && text[to + 1] == '/'))
                ++to;
        }
        // The blank before the switch goes with it.
        while (from > 0 && text[from - 1] == ' ')
            --from;
        text.erase(from, to - from);
    }
    return text;
}

std::string MainCommandLine(const MainCommand& command) {
    std::string arguments = command.sArguments;
    std::size_t star = command.sEntry.find('*');
    if (star != std::string::npos) {
        std::string params = Trim(command.sEntry.substr(star + 1));
        if (!params.empty())
            arguments = Trim(arguments + " " + params);
    }
    arguments = RemoveSwitch(RemoveSwitch(arguments, "/SpanCdLvl="), "/SpanDiskFName1=");
    arguments = Trim(arguments);
    std::string line = "\"" + InFolder(command.sFolder, MainProgramName(command.sEntry)) + "\"";
    if (!arguments.empty())
        line += " " + arguments;
    line += " /TH_ID=" + command.sThreadTag;
    if (PosCi("/OriginExe=", arguments) == 0)
        line += " /OriginExe=\"" + command.sProgramPath + "\"";
    if (command.bAgent)
        line += " /AutoUpdateProg";
    return line;
}

namespace {

// Writes the first nCount bytes of sSource to sTarget in pieces, so that a
// copy of a large package never sits in memory: patch may change each piece
// (its offset in the file is given), tail follows the bytes. The copy gets
// the modification time of sTimeOf.
bool StreamCopy(const std::string& sSource, std::uint64_t nCount, const std::string& sTarget,
                const std::function<void(std::uint64_t, char*, std::size_t)>& patch,
                const std::string& tail, const std::string& sTimeOf) {
    // The target is emptied and marked executable. After a short read the copy counts as failed,
    // but the bytes that did arrive are still patched and written before the loop ends. Close
    // always runs, and the time is copied only on success.
    std::ifstream in(sSource, std::ios::binary);
    if (!in)
        return false;
    OutputFile out;
    bool ok = out.Open(sTarget, false, true);
    std::vector<char> buf(65536);
    for (std::uint64_t done = 0; ok && done < nCount;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), nCount - done));
        in.read(buf.data(), static_cast<std::streamsize>(want));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n != want)
            ok = false;
        patch(done, buf.data(), n);
        ok = out.Write(buf.data(), n) && ok;
        done += n;
    }
    ok = ok && out.Write(tail.data(), tail.size());
    ok = out.Close() && ok;
    if (ok)
        CopyModificationTime(sTimeOf, sTarget);
    return ok;
}

// Sets the byte at position of the file, when it lies in the piece at offset.
void PutByteAt(std::uint64_t position, unsigned char value, std::uint64_t offset, char* piece,
               std::size_t n) {
    // Example: position 252 in a piece at offset 0 of 65536 bytes sets piece[252]; a piece that
    // starts at 65536 is left alone.
    if (position >= offset && position < offset + n)
        piece[position - offset] = static_cast<char>(value);
}

} // namespace

// Copies the image and text records and appends the package's trailer, marked as agent, with no
// check sum and its length set to one full trailer.
bool WriteAgentCopyFromPackage(const std::string& sPackage, std::uint64_t nImageAndTexts,
                               const std::string& sTarget) {
    ContainerTrailer trailer = ReadContainerTrailer(sPackage);
    // Text-record lengths come from the file: they must lie inside it.
    if (!trailer.MagicOk() || nImageAndTexts == 0 || nImageAndTexts > trailer.nFileSize)
        return false;
    // The copy ends with its own trailer: no end pointer, no signature.
    const bool clearEndPointer = trailer.bPeImage && nImageAndTexts >= END_POINTER_LOW + 4;
    // Zeroes both 4-byte halves of the PE end pointer in whichever pieces hold them, but only when
    // the copy is long enough to hold the low half.
    auto patch = [&](std::uint64_t offset, char* piece, std::size_t n) {
        if (!clearEndPointer)
            return;
        for (std::uint64_t at : {std::uint64_t(END_POINTER_HIGH), std::uint64_t(END_POINTER_LOW)})
            for (std::uint64_t i = 0; i < 4; ++i)
                PutByteAt(at + i, 0, offset, piece, n);
    };
    trailer.bytes[TR_IS_AGENT] = 1;
    // The package's sum does not describe the copy's bytes.
    PutU32(&trailer.bytes[TR_CHECKSUM], CHECKSUM_NONE);
    PutU32(&trailer.bytes[TR_LENGTH], TRAILER_SIZE);
    const std::string tail(reinterpret_cast<const char*>(trailer.bytes.data()), TRAILER_SIZE);
    return StreamCopy(sPackage, nImageAndTexts, sTarget, patch, tail, sPackage);
}

// Copies the running program and sets the byte five before the container end to 1. Bytes after the
// end are dropped when fewer than 10000 follow and kept otherwise: a size of 1005000 with an end
// of 1000000 copies 1000000 bytes. An end beyond the file or shorter than a trailer refuses the
// copy.
bool WriteAgentCopyFromProgram(const std::string& sProgram, const std::string& sTarget) {
    ContainerTrailer trailer = ReadContainerTrailer(sProgram);
    if (!trailer.MagicOk())
        return false;
    std::uint64_t size = trailer.nFileSize;
    const std::uint64_t end = trailer.ContainerEnd();
    if (end < TRAILER_SIZE || end > size)
        return false;
    if (end < size && size - end < 10000)
        size = end;
    auto patch = [&](std::uint64_t offset, char* piece, std::size_t n) {
        PutByteAt(end - 5, 1, offset, piece, n);
    };
    return StreamCopy(sProgram, size, sTarget, patch, "", sProgram);
}

} // namespace container
