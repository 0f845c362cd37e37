// The test doubles of the capabilities the areas share (util's Boxes, Waits,
// Programs and Downloads): each records what the logic asked of it and
// answers as the test sets it up, so that no test keeps a fake of its own.
#ifndef STUB_TESTHELPER_DOUBLES_H
#define STUB_TESTHELPER_DOUBLES_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "util/boxes.h"
#include "util/downloads.h"
#include "util/programs.h"
#include "util/waits.h"

namespace stubtest {

// Every box as "error: TEXT", "attention: TEXT", "confirm: TEXT" (Yes/No)
// or "proceed: TEXT" (OK/Cancel), whatever its look; the questions take the
// queued answers, then confirmAnswer. onBox runs as each box opens.
class RecordingBoxes : public Boxes {
public:
    std::vector<std::string> shown;
    std::deque<bool> answers;
    bool confirmAnswer = true;
    std::function<void(const std::string& box)> onBox;

    void Error(int, const std::string& text, const std::string&) override {
        Record("error: " + text);
    }
    void Attention(int, const std::string& text, const std::string&) override {
        Record("attention: " + text);
    }
    bool Confirm(int, const std::string& text, const std::string&) override {
        Record("confirm: " + text);
        return Answer();
    }
    bool Proceed(int, const std::string& text, const std::string&) override {
        Record("proceed: " + text);
        return Answer();
    }
    Boxes& Plain() override { return *this; }

    bool Contains(const std::string& part) const {
        return std::any_of(shown.begin(), shown.end(), [&](const std::string& box) {
            return box.find(part) != std::string::npos;
        });
    }
    // The texts of the boxes of one kind ("error", "confirm", ...), in order.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> texts;
        const std::string prefix = kind + ": ";
        for (const std::string& box : shown)
            if (box.compare(0, prefix.size(), prefix) == 0)
                texts.push_back(box.substr(prefix.size()));
        return texts;
    }

private:
    void Record(const std::string& box) {
        shown.push_back(box);
        if (onBox)
            onBox(box);
    }
    bool Answer() {
        if (answers.empty())
            return confirmAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A clock that stands still until the logic waits: a wait passes at once and
// moves the clock on by its length. Base is Waits or a service interface
// derived from it (the extraction's, the start's).
template <class Base = Waits> class ManualClock : public Base {
public:
    std::uint64_t now = 0;

    void Wait(std::uint32_t ms) override { now += ms; }
    std::uint64_t Clock() override { return now; }
};

using ManualWaits = ManualClock<>;

// Programs that are never started: every start is recorded, the watched
// program runs while `running` says so and ends when asked to or terminated.
// A launched program ends with exitCode at its pollsToEnd-th poll; onStart
// runs at each start, as the started program would begin.
class RecordingPrograms : public Programs {
public:
    std::vector<std::pair<std::string, bool>> starts; // command line, shown
    bool startWorks = true;
    bool running = false;
    // How it was ended: "close", "quit" or "terminate"; empty while it was not.
    std::string ended;
    int exitCode = 0;
    int pollsToEnd = 1;
    int polls = 0;
    std::function<void(const std::string& commandLine)> onStart;

    bool IsRunning(const std::string&) override { return running; }
    bool Start(const std::string& commandLine, bool shown) override {
        Record(commandLine, shown);
        return startWorks;
    }
    std::unique_ptr<StartedProgram> Launch(const std::string& commandLine, bool shown) override {
        Record(commandLine, shown);
        if (!startWorks)
            return nullptr;
        return std::unique_ptr<StartedProgram>(new Launched(*this));
    }
    EndRequest AskToEnd(const std::string&, std::uint32_t message) override {
        ended = message == plat::MSG_CLOSE ? "close" : "quit";
        running = false;
        return EndRequest::Window;
    }
    bool Terminate(const std::string&) override {
        ended = "terminate";
        running = false;
        return true;
    }

private:
    class Launched : public StartedProgram {
    public:
        explicit Launched(RecordingPrograms& owner) : m_owner(owner) {}
        bool Ended(int& code) override {
            code = m_owner.exitCode;
            return ++m_owner.polls >= m_owner.pollsToEnd;
        }

    private:
        RecordingPrograms& m_owner;
    };

    void Record(const std::string& commandLine, bool shown) {
        starts.emplace_back(commandLine, shown);
        if (onStart)
            onStart(commandLine);
    }
};

// Downloads from a table of served files, without a network: every address
// asked for is recorded; one in `files` copies its file to the target (or
// into content), any other fails with errorText. onDownload runs as each
// download starts; false from it fails the download with the text it set.
class RecordingDownloads : public Downloads {
public:
    std::vector<std::string> urls;
    std::map<std::string, std::string> files; // address -> the file served
    std::string errorText = "not found";
    bool connected = true;
    std::string connectError;
    std::function<bool(const std::string& url, std::string& errorText)> onDownload;

    bool Download(const std::string& url, const std::string& target, std::string& error,
                  std::string& content) override {
        urls.push_back(url);
        content.clear();
        if (onDownload && !onDownload(url, error))
            return false;
        const auto served = files.find(url);
        if (served == files.end()) {
            error = errorText;
            return false;
        }
        if (!target.empty()) {
            std::filesystem::copy_file(served->second, target,
                                       std::filesystem::copy_options::overwrite_existing);
            return true;
        }
        std::ifstream in(served->second, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    std::int64_t RemoteSize(const std::string& url) override {
        const auto served = files.find(url);
        std::error_code error;
        return served == files.end()
                   ? -1
                   : static_cast<std::int64_t>(std::filesystem::file_size(served->second, error));
    }
    bool Connected(std::string& error) override {
        error = connectError;
        return connected;
    }
};

} // namespace stubtest

#endif
