// libFuzzer target: any bytes as a package file, read with every query, and
// as a language block.
#include "container/BlockReader.h"
#include "container/TGFileInfo.h"
#include "language/LanguageTable.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchPath() {
    // The path is computed once per process. The process id keeps parallel fuzzing processes from
    // writing to the same file, and each input overwrites it.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("container-fuzz-" + std::to_string(getpid())))
            .string();
    return path;
}

void WalkBlocks(const container::TGFileInfo& info, const std::string& path) {
    container::BlockReader reader;
    // The reader covers only the span from the image offset to the container's end, as the header
    // parsed from the same input reports it.
    if (!reader.Open(path, info.ImageOffset(), info.ContainerEnd()))
        return;
    char buffer[4096];
    // At most 64 blocks are walked, which bounds the time each input can take.
    for (int blocks = 0; blocks < 64 && reader.HasBlock(); ++blocks) {
        std::int32_t length = 0;
        if (!reader.NextBlock(length))
            break;
        // As the tests build blocks, a positive length marks a zlib stream and a zero or negative
        // one marks stored bytes.
        container::BlockDecoder decoder(length > 0);
        bool ok = true;
        // Reading stops when the reader returns nothing or Feed reports an error. The decoded
        // bytes go to a sink that drops them.
        for (std::size_t got; ok && (got = reader.Read(buffer, sizeof buffer)) > 0;)
            ok = decoder.Feed(buffer, got, [](const char*, std::size_t) {});
        // Finish and the head parse run even after a failed Feed, so those paths also see broken
        // streams.
        decoder.Finish();
        container::ParseStreamHead(decoder.Head());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = ScratchPath();
    {
        // The inner scope closes the stream, and the bytes are flushed to disk before TGFileInfo
        // opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    container::TGFileInfo info(path);
    // Every query runs only to catch crashes and undefined behaviour. The results are discarded.
    for (int i = 0; i < 5; ++i) {
        info.HeaderItem(i);
        info.DownloadItem(i);
    }
    info.SettingsBaseName();
    info.DownloadSize();
    info.PackageToken();
    info.SameDownloadToken(info);
    for (int k = 0; k < container::SPACE_ENTRIES; ++k)
        info.SpaceEntry(k);
    container::ContainerChecksum(path, info.TrailerLength());
    WalkBlocks(info, path);

    // The same raw bytes are also parsed as a scrambled token and as a language table. The second
    // lookup uses the input's first eight bytes as the key.
    container::UnscrambleToken(bytes);
    language::LanguageNames(bytes);
    std::string item = language::SelectLanguage(bytes, "ENGLISH");
    language::LookupKey(item, "s1", "d");
    language::LookupKey(item, bytes.substr(0, 8), "d");
    return 0;
}
