#pragma once
// The one place that asks the operating system for the things our programs
// need beyond plain files. Effects that must never happen in a test (power
// off, opening a document) are virtual so tests can record them instead.

#include <memory>
#include <string>
#include <vector>

#include "common/core/export.h"
#include "common/core/mail.h"

namespace halvora {

inline constexpr const char* kUnknownComputerName = "ERROR_TAMSEL";

// The line each program writes to stderr when it cannot tell its own folder.
inline constexpr const char* kNoProgramFolderLine =
    "cannot tell its own folder (/proc/self/exe cannot be read); texts and settings are never "
    "taken from the working folder instead, so nothing is done";

class Platform {
public:
    virtual ~Platform() = default;

    // Workstation name: at most 15 characters, "ERROR_TAMSEL" when unknown.
    virtual std::string ComputerName() = 0;
    // Folder of the running program, ending in "/"; empty when it cannot be
    // told. Never the working folder: whoever chose that folder would choose
    // the settings (who may start which backup) along with it.
    virtual std::string ProgramFolder() = 0;
    // The information beep that precedes a message.
    virtual void Beep() = 0;
    // Opens a document with the program the desktop associates with it.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Asks the system to power the computer off.
    virtual bool RequestPowerOff() = 0;
    // Starts a program detached, with an argument vector (never a shell).
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingFolder) = 0;
    // Hands a mail to the desktop's mail program for the user to send. A
    // platform without one hands nothing over.
    virtual MailHandOver SendMail(const MailMessage&) { return MailHandOver::NoMailProgram; }
};

// The computer name rule for POSIX hosts: the host name's first label,
// letters a-z upper-cased, cut to 15 characters; "ERROR_TAMSEL" when empty.
std::string ComputerNameFromHostName(const std::string& hostName);

class HALVORA_EXPORT PosixPlatform : public Platform {
public:
    std::string ComputerName() override;
    std::string ProgramFolder() override;
    void Beep() override;
    bool OpenDocument(const std::string& path) override;
    bool RequestPowerOff() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder) override;
    // Through xdg-email, with the attachment copied under its shown name.
    MailHandOver SendMail(const MailMessage& message) override;
};

// The short (8.3) form of a program path, as the logon launcher files carry
// it. POSIX file names have no short form: the path itself when something
// exists there, else empty (as the Windows call gives for a missing file).
std::string ShortPathName(const std::string& path);

// Wraps a platform and replaces its effects (power off, opening documents) by
// lines appended to a file: "open <path>", "poweroff" and, for a mail,
// "mail <address> <attachment name> <attachment path>". Used when the
// environment variable HALVORA_FAKE_EFFECTS names such a file, so end-to-end
// tests can run the real programs without any effect on the machine.
class RecordingPlatform : public Platform {
public:
    RecordingPlatform(std::unique_ptr<Platform> inner, std::string recordFile);
    std::string ComputerName() override { return inner_->ComputerName(); }
    std::string ProgramFolder() override { return inner_->ProgramFolder(); }
    void Beep() override { inner_->Beep(); }
    bool OpenDocument(const std::string& path) override;
    bool RequestPowerOff() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder) override {
        return inner_->StartProgram(program, args, workingFolder);
    }
    MailHandOver SendMail(const MailMessage& message) override;

private:
    std::unique_ptr<Platform> inner_;
    std::string recordFile_;
};

inline constexpr const char* kFakeEffectsVariable = "HALVORA_FAKE_EFFECTS";

// Wraps the given platform in a RecordingPlatform when HALVORA_FAKE_EFFECTS is set.
HALVORA_EXPORT std::unique_ptr<Platform> WithEffectsFromEnvironment(
    std::unique_ptr<Platform> platform);

}  // namespace halvora
