/*
 * Lists what a package holds by walking its pieces in order. Each piece's trailer is read and its
 * checksum compared, then its blocks are decoded one by one, and each block's stream head names
 * the file its content belongs to. Entries are merged across blocks and pieces by lowercased name,
 * with their content sizes summed. An optional receiver gets each file's decoded bytes as they
 * arrive, tagged with that file's name.
 */
#include "PackageContents.h"

#include "container/BlockReader.h"
#include "container/TGFileInfo.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace container;

namespace stubpack {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool ReadPackageContents(const std::string& sPath, PackageContents& contents,
                         const ContentReceiver& receiver) {
    // Reset first so that a failed read never leaves entries from an earlier call in the result.
    contents = PackageContents();
    TGFileInfo info(sPath);
    if (!info.MagicOk()) {
        contents.sError = sPath + " is not a package";
        return false;
    }
    std::map<std::string, std::size_t> index;
    std::string piece = sPath;
    std::vector<char> buffer(65536);
    for (unsigned number = 1;; ++number) {
        ContainerTrailer trailer = number == 1 ? info.Trailer() : ReadContainerTrailer(piece);
        contents.pieces.push_back(piece);
        // A failing checksum only clears bChecksumOk; reading goes on, so the listing still comes
        // out.
        if (!ChecksumPasses(trailer.U32(TR_CHECKSUM),
                            ContainerChecksum(piece, trailer.U32(TR_LENGTH))))
            contents.bChecksumOk = false;
        if (!trailer.MagicOk()) {
            contents.sError = piece + " is not a package piece";
            return false;
        }
        BlockReader reader;
        // After the first piece, the trailer's image-size field is the start offset. The writer
        // puts 0 there for later pieces, so their blocks begin at offset 0.
        std::uint64_t start = number == 1 ? info.ImageOffset() : trailer.U32(TR_IMAGE_SIZE);
        if (!reader.Open(piece, start, trailer.ContainerEnd())) {
            contents.sError = "cannot read " + piece;
            return false;
        }
        while (reader.HasBlock()) {
            std::int32_t length = 0;
            if (!reader.NextBlock(length))
                break;
            // A positive length marks a compressed block. The writer stores blocks that do not
            // shrink with a negated length.
            BlockDecoder decoder(length > 0);
            std::string name;
            ContentSink sink;
            if (receiver)
                sink = [&](const char* p, std::size_t n) {
                    if (name.empty())
                        name = ParseStreamHead(decoder.Head()).sName;
                    receiver(name, p, n);
                };
            std::size_t got;
            bool ok = true;
            while (ok && (got = reader.Read(buffer.data(), buffer.size())) > 0)
                ok = decoder.Feed(buffer.data(), got, sink);
            if (!ok || !decoder.Finish()) {
                contents.sError = piece + ": damaged block before offset " +
                                  std::to_string(reader.Position()) + ": " + decoder.Error();
                return false;
            }
            // A block whose decoder produced no head carries no file and is skipped.
            if (decoder.Head().empty())
                continue;
            StreamHead head = ParseStreamHead(decoder.Head());
            // Keys are lowercased so that the blocks of one file match whatever their case. The
            // first block's spelling and stamp are the ones kept.
            auto found = index.find(Lower(head.sName));
            if (found == index.end()) {
                found = index.emplace(Lower(head.sName), contents.files.size()).first;
                FileEntry entry;
                entry.sName = head.sName;
                entry.nStamp = head.nStamp;
                contents.files.push_back(entry);
            }
            FileEntry& entry = contents.files[found->second];
            entry.nSize += decoder.ContentSize();
            if (head.bMain) {
                entry.bMain = true;
                entry.sParams = head.sParams;
            }
        }
        // Without the more-pieces flag, this piece is the last one.
        if (!(trailer.bytes[TR_OPTIONS] & OPT_MORE_PIECES))
            return true;
        piece = PieceFileName(sPath, number + 1);
        std::error_code ec;
        if (!std::filesystem::exists(piece, ec)) {
            contents.sError = "the next piece " + piece + " is missing";
            return false;
        }
    }
}

} // namespace stubpack
