#include "startup/agent_settings.h"

#include "startup/settings.h"

namespace {

class FileAgentSettings : public AgentSettings {
public:
    std::int64_t Get(AgentSetting setting) override {
        switch (setting) {
        case AgentSetting::VersionOriginal:
            return ProgramSettings().VersionOriginal();
        case AgentSetting::VersionNew:
            return ProgramSettings().VersionNew();
        case AgentSetting::ProbeSecondsInterval:
            return ProgramSettings().ProbeSecondsInterval();
        case AgentSetting::ReAskSecondsInterval:
            return ProgramSettings().ReAskSecondsInterval();
        case AgentSetting::ProbeSecondsLast:
            return ProgramSettings().ProbeSecondsLast();
        case AgentSetting::ReAskSecondsLast:
            return ProgramSettings().ReAskSecondsLast();
        }
        return 0;
    }

    void Set(AgentSetting setting, std::int64_t value) override {
        switch (setting) {
        case AgentSetting::ProbeSecondsInterval:
            ProgramSettings().SetProbeSecondsInterval(value);
            break;
        case AgentSetting::ReAskSecondsInterval:
            ProgramSettings().SetReAskSecondsInterval(value);
            break;
        case AgentSetting::ProbeSecondsLast:
            ProgramSettings().SetProbeSecondsLast(value);
            break;
        case AgentSetting::ReAskSecondsLast:
            ProgramSettings().SetReAskSecondsLast(value);
            break;
        case AgentSetting::VersionOriginal:
        case AgentSetting::VersionNew:
            break; // no command writes them
        }
    }

    void SetOverride(int nOverride, unsigned char value) override {
        ::SetOverride(nOverride, value);
    }
};

} // namespace

AgentSettings& ProcessAgentSettings() {
    static FileAgentSettings settings;
    return settings;
}
