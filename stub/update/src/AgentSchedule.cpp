// The agent's schedule: the timer step, the test mode, the probe timing and
// the question before a probe.
#include "AgentTexts.h"
#include "dialogs/MsgBox.h"
#include "platform/files.h"
#include "update/AutoUpdate.h"
#include "util/boxes.h"
#include "util/downloads.h"
#include "util/services.h"
#include "util/waits.h"

namespace au {

UpdateAgent::UpdateAgent(AgentConfig config, AgentState& state, AgentServices services)
    : m_config(std::move(config)), m_files(m_config.folder, m_config.infoName), m_state(state),
      m_window(*services.window), m_boxes(*services.boxes), m_waits(*services.waits),
      m_programs(*services.programs), m_source(*services.source), m_installer(*services.installer) {
    // Every service pointer is dereferenced, so all must be set. The test mode is read at once so
    // the first tick already knows it.
    CheckTestMode(true);
}

std::string UpdateAgent::Text(const std::string& key) const {
    return m_files.AgentText(key);
}

void UpdateAgent::Trace(const std::string& line) {
    m_window.Trace(line);
}

void UpdateAgent::SetPhase(int phase) {
    // The phase is kept in the shared state's last result. Tick resets it to 0 both before and
    // after its work.
    m_state.nLastResult = phase;
}

void UpdateAgent::Log(const std::string& line) {
    m_window.Log(line);
}

bool UpdateAgent::CheckTestMode(bool force) {
    std::uint64_t now = m_waits.Clock();
    // The registry is reread when forced, on the first call, or when the clock has moved more than
    // 30000 since the previous call. The time is recorded on every call.
    if (force || !m_bTestModeReadOnce || now - m_nTestModeRead > 30000) {
        // Test mode needs both the flag "1" and today's day stamp, so it lapses on its own the
        // next day.
        m_bTestMode = ReadRegistryValue(kTestModeKey, "TestMode", "0") == "1" &&
                      ReadRegistryValue(kTestModeKey, "TestModeDate", "") == DayStamp();
        m_sTestUrl = ReadRegistryValue(kTestModeKey, "TestModeURL", "");
        m_bTestModeReadOnce = true;
    }
    m_nTestModeRead = now;
    return m_bTestMode;
}

int UpdateAgent::ShotTimeStatus() {
    // Passing the shared request flag by reference clears it in the state on every status check.
    return au::ShotTimeStatus(m_state.bProbePermission, m_state.bUpdateRequest,
                              m_files.ProbeSecondsInterval(), m_files.ProbeSecondsLast(),
                              NowSeconds(), m_bTestMode);
}

bool UpdateAgent::ProbeQuestion() {
    bool test = CheckTestMode(true);
    std::string source = test ? m_sTestUrl : m_config.infoUrl;
    std::string text = Text("s22");
    // s23 speaks of the connection, which a drive path does not need.
    if (!(source.size() < 2 || plat::is_drive_path(source)))
        text += Text("s23");
    text += Text("s24");
    text = OrBuiltIn(text, "Look for a new version of PROG_NAME now?");
    if (CheckTestMode(true))
        text += "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
    text = WithProgramName(text, m_files.OriginalProgramName());
    return m_boxes.Confirm(1, text, m_files.MsgBoxConfirm());
}

void UpdateAgent::Tick() {
    // The busy flag stops a tick that arrives while a probe or download is running from starting a
    // second one.
    if (m_state.bBusy)
        return;
    m_state.bBusy = true;
    if (m_state.bCommand32) {
        Trace("-------------- JustDownloadInfoFile ---------------");
        m_state.bCommand32 = false;
        JustDownloadInfoFile();
    } else {
        SetMsgBoxFont(m_files.MsgBoxFontName(), static_cast<int>(m_files.MsgBoxFontSize()),
                      static_cast<int>(m_files.MsgBoxCharSet()));
        SetPhase(0);
        if (m_state.nExitMode == 2)
            m_state.nExitMode = 1;
        if (m_state.nExitMode == 1)
            m_state.nCountdown = 0;
        // The shutdown count runs 2, 1, 0, and on the tick that finds 0 the quit is posted and the
        // count drops to -1. A negative count never posts a quit.
        if (m_state.nShutdownRequest == 0)
            m_window.PostQuit();
        if (m_state.nShutdownRequest >= 0)
            --m_state.nShutdownRequest;
        ++m_state.nCountdown;
        Trace(" AutoUpdateTimerCount=" + std::to_string(m_state.nCountdown));
        if (m_state.nCountdown >= 1) {
            CheckTestMode(false);
            int status = ShotTimeStatus();
            Trace(" ShotTimeStatus=" + std::to_string(status));
            if (status == 2)
                m_state.bProbePermission = false;
            // The user is asked first only in exit mode 1 or when OverrideOne allows it. A "no"
            // answer cancels this probe.
            if (status > 0 && (m_state.nExitMode == 1 || OverrideOne()))
                if (!ProbeQuestion())
                    status = 0;
            if (status > 0)
                PerformShot();
            // Exit mode 1 applies to one tick only.
            if (m_state.nExitMode == 1)
                m_state.nExitMode = 0;
        }
    }
    SetPhase(0);
    m_state.bBusy = false;
}

} // namespace au
