// The test doubles of the capabilities the areas share (util's Boxes, Waits
// and Programs): each records what the logic asked of it and answers as the
// test sets it up, so that no test keeps a fake of its own.
#ifndef STUB_TESTHELPER_DOUBLES_H
#define STUB_TESTHELPER_DOUBLES_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "util/boxes.h"
#include "util/programs.h"
#include "util/waits.h"

namespace stubtest {

// Every box as "error: TEXT", "attention: TEXT" or "confirm: TEXT"; the
// questions take the queued answers, then confirmAnswer.
class RecordingBoxes : public Boxes {
public:
    std::vector<std::string> shown;
    std::deque<bool> answers;
    bool confirmAnswer = true;

    void Error(int, const std::string& text, const std::string&) override {
        shown.push_back("error: " + text);
    }
    void Attention(int, const std::string& text, const std::string&) override {
        shown.push_back("attention: " + text);
    }
    bool Confirm(int, const std::string& text, const std::string&) override {
        shown.push_back("confirm: " + text);
        if (answers.empty())
            return confirmAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool Contains(const std::string& part) const {
        return std::any_of(shown.begin(), shown.end(), [&](const std::string& box) {
            return box.find(part) != std::string::npos;
        });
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
class RecordingPrograms : public Programs {
public:
    std::vector<std::pair<std::string, bool>> starts; // command line, shown
    bool startWorks = true;
    bool running = false;
    // How it was ended: "close", "quit" or "terminate"; empty while it was not.
    std::string ended;

    bool IsRunning(const std::string&) override { return running; }
    bool Start(const std::string& commandLine, bool shown) override {
        starts.emplace_back(commandLine, shown);
        return startWorks;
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
};

} // namespace stubtest

#endif
