// Scratch files for the signature tests.
#ifndef STUB_SIGN_TEST_SIGNFILES_H
#define STUB_SIGN_TEST_SIGNFILES_H

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace signtest {

// A fresh folder under the temporary folder, removed with its contents.
class Scratch {
public:
    // The folder name joins two random_device draws to make a clash with an existing folder
    // unlikely; create_directories throws if the folder cannot be made.
    Scratch() {
        std::random_device random;
        m_Path = std::filesystem::temp_directory_path() /
                 ("stub-sign-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_Path);
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails or the
        // folder is already gone.
        std::filesystem::remove_all(m_Path, ec);
    }
    // Copying is deleted because every copy's destructor would remove the same folder while the
    // others still use it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // `dir / "f"` gives the string path of a file inside the folder, which is the form Write, Read
    // and the sign functions take.
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

inline void Write(const std::string& path, const std::string& data) {
    // trunc makes each Write replace the whole file, so a shorter text leaves no old bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace signtest

#endif
